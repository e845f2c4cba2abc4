#pragma once
// Hosts, as the document stores them, numbered 0, 1, 2, ... in the order in
// which they first appear: the number is the visitor's place in the log.
// An open-addressing table over the host texts, which live in one arena:
// a lookup costs one probe of a flat array in the common case, and a host
// costs no allocation of its own.
//
// The hash is keyed with a secret drawn for each index (each run), so a log
// cannot be crafted to make every host land in one probe sequence and turn
// the run's linear cost quadratic.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/TextArena.h"

namespace corvantis {

class HostIndex {
public:
    static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

    struct Key {
        std::uint64_t k0 = 0;
        std::uint64_t k1 = 0;
    };
    // A fresh random key.
    HostIndex();
    explicit HostIndex(Key key) : m_key(key) {}

    // The number of `host`, or kNotFound.
    std::uint32_t Find(std::string_view host) const;
    // The number of `host`, added as the next number when it is new; the
    // flag says whether it was added.
    std::pair<std::uint32_t, bool> FindOrAdd(std::string_view host);
    std::string_view Host(std::uint32_t number) const {
        const HostText& text = m_hosts[number];
        return {m_texts.At(text.ref), text.size};
    }
    std::size_t Size() const { return m_hosts.size(); }
    void Clear();
    // Bytes held from the system: the table, the host list, the texts.
    std::size_t MemoryUsed() const;

    // The keyed hash (SipHash-1-3) of `host`.
    static std::uint64_t Hash(std::string_view host, Key key) noexcept;
    // Slots a lookup of `host` looks at before it ends; for tests that show
    // colliding keys cost what they should.
    std::size_t ProbeLength(std::string_view host) const;

private:
    struct Slot {
        std::uint32_t numberPlusOne = 0;  // 0: free
        std::uint32_t hashTag = 0;        // the hash's high half
    };
    struct HostText {
        std::uint64_t ref;
        std::uint32_t size;
    };
    void Grow();

    Key m_key;
    std::vector<Slot> m_slots;  // size is zero or a power of two
    std::vector<HostText> m_hosts;
    TextArena m_texts{std::size_t{256} << 10};
};

}  // namespace corvantis
