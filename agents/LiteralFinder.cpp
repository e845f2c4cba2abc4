/*
 * Finds, in one pass and ignoring ASCII case, which of a fixed list of literals occur in a text,
 * using an Aho-Corasick automaton. The constructor folds bytes into classes and builds a trie of
 * the literals. It then fills a dense transition table breadth first from failure links, chaining
 * each state to the literal-ending states that are its suffixes. Find takes one table step per
 * byte and reports every literal on the current state's chain. It returns their indices sorted and
 * unique.
 */
#include "agents/LiteralFinder.h"

#include <algorithm>
#include <deque>
#include <map>

namespace corvantis {
namespace {

unsigned char Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

LiteralFinder::LiteralFinder(const std::vector<std::string>& literals) {
    // Byte classes: every byte a literal uses gets its own class, upper-case
    // letters share their lower-case letter's.
    for (const std::string& literal : literals) {
        for (const char c : literal) {
            const unsigned char b = Lower(static_cast<unsigned char>(c));
            if (m_classOf[b] == 0) m_classOf[b] = static_cast<std::uint8_t>(m_classes++);
        }
    }
    // Find indexes this table with raw bytes, so upper-case letters must map to their lower-case
    // class here.
    for (unsigned b = 'A'; b <= 'Z'; ++b) m_classOf[b] = m_classOf[b - 'A' + 'a'];

    // The trie, its edges kept sparse while it grows.
    std::vector<std::map<std::uint32_t, std::uint32_t>> edges(1);
    m_literalAt.assign(1, -1);
    for (std::size_t index = 0; index < literals.size(); ++index) {
        std::uint32_t state = 0;
        for (const char c : literals[index]) {
            const std::uint32_t cls = m_classOf[Lower(static_cast<unsigned char>(c))];
            auto it = edges[state].find(cls);
            if (it == edges[state].end()) {
                const auto added = static_cast<std::uint32_t>(edges.size());
                edges[state].emplace(cls, added);
                edges.emplace_back();
                m_literalAt.push_back(-1);
                state = added;
            } else {
                state = it->second;
            }
        }
        // Literals that are equal apart from case share a state, and only the first one's index is
        // ever reported.
        if (m_literalAt[state] < 0) m_literalAt[state] = static_cast<std::int32_t>(index);
    }

    // Breadth first: each state's failure state is known before its children's,
    // so every missing edge can be filled from the failure state's row.
    const std::size_t states = edges.size();
    m_next.assign(states * m_classes, 0);
    m_nextOutput.assign(states, -1);
    std::vector<std::uint32_t> failure(states, 0);
    std::deque<std::uint32_t> queue;
    for (const auto& [cls, child] : edges[0]) {
        m_next[cls] = child;
        queue.push_back(child);
    }
    while (!queue.empty()) {
        const std::uint32_t state = queue.front();
        queue.pop_front();
        const std::uint32_t fail = failure[state];
        // This is the chain to the next literal-ending suffix. With literals "abc" and "bc", state
        // "abc" fails to "bc", which ends a literal, so "abc" links there.
        m_nextOutput[state] = m_literalAt[fail] >= 0 ? static_cast<std::int32_t>(fail) : m_nextOutput[fail];
        std::uint32_t* row = &m_next[state * m_classes];
        const std::uint32_t* failRow = &m_next[fail * m_classes];
        std::copy(failRow, failRow + m_classes, row);
        for (const auto& [cls, child] : edges[state]) {
            // The failure state is shallower and so already complete, so its row gives the child's
            // failure directly.
            failure[child] = failRow[cls];
            row[cls] = child;
            queue.push_back(child);
        }
    }
    m_firstOutput.resize(states);
    for (std::size_t state = 0; state < states; ++state) {
        m_firstOutput[state] = m_literalAt[state] >= 0 ? static_cast<std::int32_t>(state) : m_nextOutput[state];
    }
}

void LiteralFinder::Find(std::string_view text, std::vector<int>& found) const {
    found.clear();
    // An empty table reports nothing rather than stepping through it.
    if (m_next.empty()) return;
    const std::uint32_t* next = m_next.data();
    const std::int32_t* firstOutput = m_firstOutput.data();
    std::uint32_t state = 0;
    for (const char c : text) {
        state = next[state * m_classes + m_classOf[static_cast<unsigned char>(c)]];
        for (auto output = firstOutput[state]; output >= 0; output = m_nextOutput[static_cast<std::size_t>(output)]) {
            found.push_back(m_literalAt[static_cast<std::size_t>(output)]);
        }
    }
    // Because the result is sorted and unique, equal sets of literals give equal vectors, whose
    // bytes CandidatesFor uses as its cache key.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
}

std::size_t LiteralFinder::MemoryBytes() const {
    return sizeof(*this) + m_next.size() * sizeof(std::uint32_t) +
           (m_literalAt.size() + m_nextOutput.size() + m_firstOutput.size()) * sizeof(std::int32_t);
}

}  // namespace corvantis
