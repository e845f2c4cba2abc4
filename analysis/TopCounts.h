#pragma once
// The most frequent texts of a stream in memory that does not grow with it:
// the entry pages, referring sites and status codes of a report.
//
// At most `capacity` counters (the Space-Saving method of Metwally, Agrawal
// and El Abbadi). While no more distinct texts have come than there are
// counters, every count is exact. After that a new text takes over the
// smallest counter and keeps its count as a possible overcount (`error`), so
// for every text held
//
//   count - error <= the text's true count <= count
//
// and every text seen more than Total() / capacity times is held. A text
// longer than `maxKeyBytes` is counted by its beginning (cut at a character
// boundary, U+2026 added), so each counter holds at most that many bytes.
//
// Memory: each counter has a place for a text of maxKeyBytes (plus the cut
// mark) from the start, whose pages are touched only once it is used, and
// about 60 bytes more; the report's lists use kDefaultTopCapacity counters
// of at most kDefaultMaxKeyBytes, so at most about 5.6 MB each, whatever the
// log. A text costs one hash, in the usual case one comparison, and a step
// of its counter among the groups of equal counts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

inline constexpr std::size_t kDefaultTopCapacity = 10000;
inline constexpr std::size_t kDefaultMaxKeyBytes = 500;

struct TopEntry {
    std::string text;
    std::uint64_t count = 0;
    std::uint64_t error = 0;  // count may be this much too high; 0 when exact

    bool operator==(const TopEntry&) const = default;
};

class TopCounts {
public:
    explicit TopCounts(std::size_t capacity = kDefaultTopCapacity, std::size_t maxKeyBytes = kDefaultMaxKeyBytes);

    void Add(std::string_view text, std::uint64_t count = 1);

    // Everything added, held or not.
    std::uint64_t Total() const { return m_total; }
    // No counter ever changed hands: every count is exact.
    bool Exact() const { return m_exact; }
    std::size_t Distinct() const { return m_lengths.size(); }  // texts held

    // The `n` largest counts, largest first; equal counts in byte order of
    // their texts.
    std::vector<TopEntry> Top(std::size_t n) const;

private:
    // Slots of one count: the places first..last of m_order.
    struct Group {
        std::uint64_t count = 0;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };

    std::string_view Key(std::string_view text);
    // The table cell holding `key`, or the empty cell where it would go.
    std::size_t Find(std::string_view key, std::uint32_t tag) const;
    void EraseCell(std::size_t cell);
    void Put(std::uint32_t place, std::uint32_t slot);
    // Takes `slot`, at `place`, out of its group (moving it to the group's end).
    std::uint32_t Detach(std::uint32_t slot);
    // Moves `slot`, at `place` and in no group, forward past the smaller
    // counts and into the group of `count`.
    void Settle(std::uint32_t slot, std::uint32_t place, std::uint64_t count);

    std::size_t m_capacity;
    std::size_t m_maxKeyBytes;
    std::string_view TextOf(std::uint32_t slot) const {
        return {m_texts.get() + std::size_t{slot} * m_stride, m_lengths[slot]};
    }

    // Each slot's text in a fixed place of its own, m_stride bytes apart, so
    // that comparing one reads one place; the pages of unused slots are never
    // touched.
    std::size_t m_stride;
    std::unique_ptr<char[]> m_texts;
    std::vector<std::uint32_t> m_lengths;  // one per slot in use
    std::vector<std::uint64_t> m_errors;
    std::vector<std::uint32_t> m_tags;  // each slot's hash
    // Open addressing with linear probing over the slots: a cell holds the
    // slot's tag (high half) and its number plus one (low half); 0 is empty.
    std::vector<std::uint64_t> m_cells;
    std::size_t m_mask = 0;
    // The slots in order of count, the smallest first, after m_unused places
    // kept for slots not yet used (count 0). With the groups of equal counts
    // this is the Stream-Summary of the method: each step of a count moves a
    // slot by one group, so a text costs the same however many are held.
    std::vector<std::uint32_t> m_order;
    std::uint32_t m_unused = 0;
    std::vector<std::uint32_t> m_placeOf;  // each slot's place in m_order
    std::vector<std::uint32_t> m_groupOf;  // each slot's group
    std::vector<Group> m_groups;
    std::vector<std::uint32_t> m_freeGroups;
    std::uint64_t m_total = 0;
    bool m_exact = true;
    std::string m_scratch;
};

}  // namespace corvantis
