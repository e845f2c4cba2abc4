/*
 * Maps host texts to dense numbers through an open-addressing table keyed by a per-index random
 * SipHash key. FindOrAdd grows the table before probing, so it is never more than half full. It
 * then appends the text to the arena and a (ref, size) entry to m_hosts. The slot stores the
 * number plus one and the hash's high half. Find and ProbeLength walk the same linear probe
 * sequence, and Grow rebuilds every slot from the stored texts.
 */
#include "convert/HostIndex.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace corvantis {
namespace {

// Callers pass 13 to 32, which keeps both shifts below 64.
inline std::uint64_t Rotate(std::uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void Round() {
        v0 += v1;
        v1 = Rotate(v1, 13);
        v1 ^= v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotate(v1, 17);
        v1 ^= v2;
        v2 = Rotate(v2, 32);
    }
    void Absorb(std::uint64_t word) {
        v3 ^= word;
        Round();
        v0 ^= word;
    }
};

inline std::uint64_t LoadLittleEndian(const unsigned char* p, std::size_t size) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return word;
}

}  // namespace

HostIndex::HostIndex() {
    std::random_device random;
    const auto draw = [&random] {
        return (static_cast<std::uint64_t>(random()) << 32) ^ static_cast<std::uint64_t>(random());
    };
    m_key = {draw(), draw()};
}

std::uint64_t HostIndex::Hash(std::string_view host, Key key) noexcept {
    // The fixed initial words are xored with the key halves in the order k0, k1, k0, k1.
    SipState s{0x736f6d6570736575ULL ^ key.k0, 0x646f72616e646f6dULL ^ key.k1, 0x6c7967656e657261ULL ^ key.k0,
               0x7465646279746573ULL ^ key.k1};
    const auto* p = reinterpret_cast<const unsigned char*>(host.data());
    const std::size_t size = host.size();
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);  // hosts are hashed on little-endian machines alike
        s.Absorb(word);
    }
    // The last word carries the length's low byte at the top and the 0 to 7 leftover bytes below
    // it. For an 11-byte host, one full word was absorbed above and this word holds 11 << 56 and
    // bytes 8 to 10.
    s.Absorb((static_cast<std::uint64_t>(size) << 56) | LoadLittleEndian(p + i, size - i));
    s.v2 ^= 0xFF;
    s.Round();
    s.Round();
    s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint32_t HostIndex::Find(std::string_view host) const {
    if (m_slots.empty()) return kNotFound;
    const std::uint64_t hash = Hash(host, m_key);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = m_slots.size() - 1;
    // A free slot ends the search; one always exists because FindOrAdd keeps the table at most
    // half full.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = m_slots[i];
        if (slot.numberPlusOne == 0) return kNotFound;
        if (slot.hashTag == tag && Host(slot.numberPlusOne - 1) == host) return slot.numberPlusOne - 1;
    }
}

std::pair<std::uint32_t, bool> HostIndex::FindOrAdd(std::string_view host) {
    // At most half full, so probes stay short and a free slot always exists.
    if ((m_hosts.size() + 1) * 2 > m_slots.size()) Grow();
    const std::uint64_t hash = Hash(host, m_key);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = m_slots.size() - 1;
    // The loop leaves i at the first free slot of the probe sequence, which is where a new host
    // goes.
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        const Slot slot = m_slots[i];
        if (slot.numberPlusOne == 0) break;
        if (slot.hashTag == tag && Host(slot.numberPlusOne - 1) == host) {
            return {slot.numberPlusOne - 1, false};
        }
    }
    // Numbers stop two below kNotFound so that neither a number nor number + 1 can reach it;
    // nothing is added when this throws.
    if (m_hosts.size() >= kNotFound - 1) throw std::length_error("too many distinct hosts");
    const auto number = static_cast<std::uint32_t>(m_hosts.size());
    m_hosts.push_back({m_texts.Append(host), static_cast<std::uint32_t>(host.size())});
    m_slots[i] = {number + 1, tag};
    return {number, true};
}

void HostIndex::Grow() {
    // Starts at 1024 slots and doubles, keeping the size a power of two for the mask. For example,
    // adding the 513th host to 1024 slots needs 1026 and grows to 2048.
    m_slots.assign(m_slots.empty() ? 1024 : m_slots.size() * 2, Slot{});
    const std::size_t mask = m_slots.size() - 1;
    // Slots keep only the hash's high half, so each host is hashed again from its text; hosts are
    // distinct, so no comparison is needed.
    for (std::uint32_t number = 0; number < m_hosts.size(); ++number) {
        const std::uint64_t hash = Hash(Host(number), m_key);
        std::size_t i = hash & mask;
        while (m_slots[i].numberPlusOne != 0) i = (i + 1) & mask;
        m_slots[i] = {number + 1, static_cast<std::uint32_t>(hash >> 32)};
    }
}

std::size_t HostIndex::ProbeLength(std::string_view host) const {
    if (m_slots.empty()) return 0;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t length = 1;
    // Counts the slot it stops on, so a host whose first slot is free costs 1; unlike Find, it
    // compares texts without tags.
    for (std::size_t i = Hash(host, m_key) & mask;; i = (i + 1) & mask, ++length) {
        const Slot slot = m_slots[i];
        if (slot.numberPlusOne == 0 || Host(slot.numberPlusOne - 1) == host) return length;
    }
}

void HostIndex::Clear() {
    m_slots.clear();
    m_hosts.clear();
    m_texts.Release();
}

std::size_t HostIndex::MemoryUsed() const {
    return m_slots.capacity() * sizeof(Slot) + m_hosts.capacity() * sizeof(HostText) + m_texts.Capacity();
}

}  // namespace corvantis
