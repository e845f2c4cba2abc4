#include "convert/RotatedLogs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace corvantis {
namespace {

struct RotationRank {
    int kind = 2;  // 0 numbered, 1 dated, 2 live
    std::uint64_t number = 0;

    // Older first.
    bool operator<(const RotationRank& other) const {
        if (kind != other.kind) return kind < other.kind;
        return kind == 0 ? number > other.number : number < other.number;
    }
};

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

RotationRank RankOf(std::string_view path) {
    std::string_view name = path.substr(path.find_last_of('/') + 1);  // npos + 1 == 0
    for (std::string_view suffix : {".gz", ".bz2", ".xz", ".zst"}) {
        if (EndsWith(name, suffix)) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    const std::size_t digits = name.size() - 1 - name.find_last_not_of("0123456789");
    if (digits == 0 || digits >= name.size() || digits > 18) return {};
    const char separator = name[name.size() - digits - 1];
    std::uint64_t number = 0;
    for (char c : name.substr(name.size() - digits)) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (separator == '.') return {0, number};
    if (separator == '-' && digits >= 8) return {1, number};  // logrotate's dateext: -YYYYMMDD[HH]
    return {};
}

}  // namespace

std::vector<std::string> OrderRotatedLogs(std::vector<std::string> paths) {
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return RankOf(a) < RankOf(b); });
    return paths;
}

}  // namespace corvantis
