/*
 * Turns a size argument such as "512M" into bytes, and picks half of physical memory as the budget
 * when no size is given.
 */
#include "convert/MemoryBudget.h"

#include <unistd.h>

namespace corvantis {

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Checked before multiplying: value * 10 + digit fits in 64 bits exactly when value <=
        // (UINT64_MAX - digit) / 10, so an oversized number fails here instead of wrapping.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Text that does not start with a digit fails here, and so does a zero size: "0K" is refused
    // just as "0" is.
    if (i == 0 || value == 0) return std::nullopt;
    std::string_view unit = text.substr(i);
    int shift = 0;
    if (!unit.empty()) {
        switch (unit.front()) {
            case 'k':
            case 'K': shift = 10; break;
            case 'm':
            case 'M': shift = 20; break;
            case 'g':
            case 'G': shift = 30; break;
            default: return std::nullopt;
        }
        unit.remove_prefix(1);
        // After the letter only B or iB may follow, in lower or upper case b, so "64MiB" and
        // "64mb" parse while "64MX" does not.
        if (unit != "" && unit != "B" && unit != "b" && unit != "iB" && unit != "ib") return std::nullopt;
    }
    // For example "3G" gives 3 << 30 = 3221225472. A value above UINT64_MAX >> shift would lose
    // its high bits in the shift, so it is refused.
    if (shift > 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

std::uint64_t DefaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // Unknown: a modest budget that still keeps most logs in memory.
    if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

}  // namespace corvantis
