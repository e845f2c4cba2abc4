/*
 * Counts texts in a fixed set of slots. Add cuts each text to a key, hashes it to a 32-bit tag and
 * finds its slot through a linear-probing table of cells, then moves the slot forward in m_order
 * among groups of equal counts. Once every slot is used, a new text takes the slot at the front of
 * m_order, which has the smallest count, and keeps that count as its error. Put keeps m_order and
 * m_placeOf inverse to each other, and Detach and Settle keep each group a run of neighbouring
 * places whose counts rise toward the end. Top copies the held slots and partly sorts them.
 */
#include "analysis/TopCounts.h"

#include <algorithm>
#include <cstring>

namespace corvantis {
namespace {

constexpr std::string_view kCut = "\xe2\x80\xa6";  // U+2026, the ellipsis

// A UTF-8 byte of the form 10xxxxxx continues a character, so a cut before it would split that
// character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Eight bytes at a time, mixed at the end: enough spread for a table whose
// cells are picked by the low bits.
std::uint32_t Tag(std::string_view text) {
    // The length goes into the seed because a short tail is built by shifting: "a" and "\0a" both
    // give a tail of 0x61, and only their lengths tell them apart.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        h = (h ^ word) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    // For a length that is a multiple of eight, this reads the last word a second time.
    if (text.size() >= 8) {  // the last eight bytes, overlapping the words read
        std::memcpy(&tail, text.data() + text.size() - 8, 8);
    } else {
        for (; i < text.size(); ++i) tail = (tail << 8) | static_cast<unsigned char>(text[i]);
    }
    h = Mix(h ^ tail);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint64_t Cell(std::uint32_t tag, std::uint32_t slot) {
    // Adding one to the slot keeps a cell nonzero even for tag 0 and slot 0 (which gives 1), so 0
    // can only mean an empty cell.
    return (std::uint64_t{tag} << 32) | (std::uint64_t{slot} + 1);
}

std::uint32_t SlotOf(std::uint64_t cell) {
    return static_cast<std::uint32_t>(cell & 0xffffffffu) - 1;
}

std::uint32_t TagOf(std::uint64_t cell) {
    return static_cast<std::uint32_t>(cell >> 32);
}

}  // namespace

TopCounts::TopCounts(std::size_t capacity, std::size_t maxKeyBytes)
    : m_capacity(std::clamp<std::size_t>(capacity, 1, 1u << 24)),
      m_maxKeyBytes(std::clamp<std::size_t>(maxKeyBytes, 1, 1u << 16)) {
    std::size_t cells = 16;
    while (cells < 2 * m_capacity) cells *= 2;  // at most half full
    m_cells.assign(cells, 0);
    m_mask = cells - 1;
    m_stride = m_maxKeyBytes + kCut.size();
    // The bytes are left uninitialised, so the pages of a slot are first written when Add copies a
    // text into it.
    m_texts = std::make_unique_for_overwrite<char[]>(m_capacity * m_stride);
    m_order.assign(m_capacity, 0);
    // Places 0..m_unused-1 are reserved at the front of m_order, so the smallest real counts sit
    // just after them.
    m_unused = static_cast<std::uint32_t>(m_capacity);
}

std::string_view TopCounts::Key(std::string_view text) {
    if (text.size() <= m_maxKeyBytes) return text;
    std::size_t cut = m_maxKeyBytes;
    while (cut > 0 && IsContinuationByte(text[cut])) --cut;
    m_scratch.assign(text.substr(0, cut));
    m_scratch.append(kCut);
    // The view points into m_scratch, so it stays valid only until the next call.
    return m_scratch;
}

std::size_t TopCounts::Find(std::string_view key, std::uint32_t tag) const {
    for (std::size_t cell = tag & m_mask;; cell = (cell + 1) & m_mask) {
        const std::uint64_t value = m_cells[cell];
        if (value == 0) return cell;
        // The tag is compared first, which skips most text comparisons.
        if (TagOf(value) == tag && TextOf(SlotOf(value)) == key) return cell;
    }
}

// Linear probing's deletion: later cells of the same run move back so that
// every text stays reachable from its first cell.
void TopCounts::EraseCell(std::size_t hole) {
    for (std::size_t cell = (hole + 1) & m_mask; m_cells[cell] != 0; cell = (cell + 1) & m_mask) {
        const std::size_t home = TagOf(m_cells[cell]) & m_mask;
        // Stays when its home lies cyclically in (hole, cell].
        const bool stays = hole <= cell ? (hole < home && home <= cell) : (hole < home || home <= cell);
        if (stays) continue;
        // The entry's home lies at or before the hole, so a probe from there would stop at the
        // empty hole; it moves back to fill the hole.
        m_cells[hole] = m_cells[cell];
        hole = cell;
    }
    m_cells[hole] = 0;
}

void TopCounts::Put(std::uint32_t place, std::uint32_t slot) {
    m_order[place] = slot;
    m_placeOf[slot] = place;
}

std::uint32_t TopCounts::Detach(std::uint32_t slot) {
    // The slot swaps places with its group's last slot, so the group shrinks from its end and
    // stays contiguous. Settle then starts from that freed place.
    const std::uint32_t number = m_groupOf[slot];
    Group& group = m_groups[number];
    const std::uint32_t last = group.last;
    const std::uint32_t place = m_placeOf[slot];
    if (place != last) {
        Put(place, m_order[last]);
        Put(last, slot);
    }
    if (group.first == last) {
        m_freeGroups.push_back(number);
    } else {
        --group.last;
    }
    return last;
}

void TopCounts::Settle(std::uint32_t slot, std::uint32_t place, std::uint64_t count) {
    while (place + 1 < m_order.size()) {
        const std::uint32_t number = m_groupOf[m_order[place + 1]];
        Group& next = m_groups[number];
        // A larger count ahead means the slot has reached its place, and it starts a group of its
        // own.
        if (next.count > count) break;
        if (next.count == count) {
            next.first = place;
            m_groupOf[slot] = number;
            Put(place, slot);
            return;
        }
        // Pass the smaller group: its last slot takes `place`, and the group
        // moves back by one.
        const std::uint32_t last = next.last;
        // Example: the slot is at 4, a group of count 2 fills 5..6, a group of count 5 fills 7..9,
        // and the new count is 5. The group of count 2 moves to 4..5, the slot goes to 6, and then
        // it joins the group of count 5, which becomes 6..9.
        Put(place, m_order[last]);
        next.first = place;
        next.last = last - 1;
        place = last;
    }
    std::uint32_t number = 0;
    if (m_freeGroups.empty()) {
        number = static_cast<std::uint32_t>(m_groups.size());
        m_groups.emplace_back();
    } else {
        number = m_freeGroups.back();
        m_freeGroups.pop_back();
    }
    m_groups[number] = {count, place, place};
    m_groupOf[slot] = number;
    Put(place, slot);
}

void TopCounts::Add(std::string_view text, std::uint64_t count) {
    // Every text counts toward the total, including one that later loses its slot.
    m_total += count;
    const std::string_view key = Key(text);
    const std::uint32_t tag = Tag(key);
    const std::size_t cell = Find(key, tag);
    if (m_cells[cell] != 0) {
        const std::uint32_t slot = SlotOf(m_cells[cell]);
        const std::uint64_t now = m_groups[m_groupOf[slot]].count + count;
        Settle(slot, Detach(slot), now);
        return;
    }
    // Slots are numbered in the order of their first use, and each takes the last reserved place,
    // just before the smallest counts.
    if (m_unused > 0) {  // a counter not used yet
        const auto slot = static_cast<std::uint32_t>(m_lengths.size());
        std::memcpy(m_texts.get() + std::size_t{slot} * m_stride, key.data(), key.size());
        m_lengths.push_back(static_cast<std::uint32_t>(key.size()));
        m_errors.push_back(0);
        m_tags.push_back(tag);
        m_placeOf.push_back(0);
        m_groupOf.push_back(0);
        m_cells[cell] = Cell(tag, slot);
        Settle(slot, --m_unused, count);
        return;
    }
    // The first counter of the smallest count changes hands; its count
    // becomes the newcomer's possible overcount.
    m_exact = false;
    const std::uint32_t slot = m_order.front();
    const std::uint64_t smallest = m_groups[m_groupOf[slot]].count;
    std::size_t old = m_tags[slot] & m_mask;
    while (m_cells[old] != Cell(m_tags[slot], slot)) old = (old + 1) & m_mask;
    EraseCell(old);
    std::memcpy(m_texts.get() + std::size_t{slot} * m_stride, key.data(), key.size());
    m_lengths[slot] = static_cast<std::uint32_t>(key.size());
    // With a smallest count of 7, one new visit gives count 8 and error 7, so only the visit since
    // the takeover is certain.
    m_errors[slot] = smallest;
    m_tags[slot] = tag;
    m_cells[Find(key, tag)] = Cell(tag, slot);
    Settle(slot, Detach(slot), smallest + count);
}

std::vector<TopEntry> TopCounts::Top(std::size_t n) const {
    std::vector<TopEntry> all;
    all.reserve(m_lengths.size());
    for (std::uint32_t slot = 0; slot < m_lengths.size(); ++slot) {
        all.push_back({std::string(TextOf(slot)), m_groups[m_groupOf[slot]].count, m_errors[slot]});
    }
    const auto before = [](const TopEntry& a, const TopEntry& b) {
        // Ties are settled by text, so the result does not depend on which slots the texts happen
        // to hold.
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    };
    // A larger n returns everything held, and an n of 0 returns nothing.
    const std::size_t kept = std::min(n, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept), all.end(), before);
    all.resize(kept);
    return all;
}

}  // namespace corvantis
