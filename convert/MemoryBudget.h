#pragma once
// How much memory a conversion's model may hold before it spills to disk.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantis {

// "SIZE" as bytes: a whole number, optionally followed by K, M or G (powers
// of 1024, either case, an optional trailing B or iB). Empty when the text is
// not such a size, is zero, or does not fit in 64 bits.
std::optional<std::uint64_t> ParseMemorySize(std::string_view text);

// Half of this machine's physical memory: enough for any log with room to
// spare, so no log fails for lack of memory when no budget is given.
std::uint64_t DefaultMemoryBudget();

}  // namespace corvantis
