#pragma once
// Finds which of many literals occur in a text, in one pass over the text
// whatever their number: an Aho-Corasick automaton whose transitions are one
// table, over the classes of bytes the literals use. Letters compare without
// regard to ASCII case; the literals are given in lower case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

class LiteralFinder {
public:
    LiteralFinder() = default;
    // `literals` in lower case; their indices are what Find reports.
    explicit LiteralFinder(const std::vector<std::string>& literals);

    // Sets `found` to the indices of the literals that occur in `text`,
    // ascending, each once.
    void Find(std::string_view text, std::vector<int>& found) const;

    std::size_t StateCount() const { return m_literalAt.size(); }
    std::size_t MemoryBytes() const;

private:
    std::uint8_t m_classOf[256] = {};         // byte, folded to lower case -> class
    std::uint32_t m_classes = 1;              // class 0: bytes no literal uses
    std::vector<std::uint32_t> m_next;        // state * m_classes + class -> state
    std::vector<std::int32_t> m_literalAt;    // literal ending at the state, or -1
    std::vector<std::int32_t> m_nextOutput;   // nearest proper suffix state that ends a literal, or -1
    std::vector<std::int32_t> m_firstOutput;  // the state itself when it ends a literal, else m_nextOutput
};

}  // namespace corvantis
