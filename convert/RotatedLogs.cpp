/*
 * Puts rotated log paths oldest first by giving each one a rank worked out from its file name. The
 * rank is numbered, then dated, then live, and numbers then order the paths within a kind.
 * OrderRotatedLogs stable-sorts by rank. LooksNewestFirst only compares paths that share a base
 * name once their suffixes are taken off.
 */
#include "convert/RotatedLogs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvantis {
namespace {

struct RotationRank {
    int kind = 2;  // 0 numbered, 1 dated, 2 live
    std::uint64_t number = 0;
    std::string_view base;  // the path without rotation and compression suffixes

    // Older first.
    bool operator<(const RotationRank& other) const {
        if (kind != other.kind) return kind < other.kind;
        // Numbered rotations grow older as their number rises, so .3 sorts before .2. Dated ones
        // grow older as their date falls. Base is never compared, so ranks of different logs
        // interleave by kind.
        return kind == 0 ? number > other.number : number < other.number;
    }
};

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

RotationRank RankOf(std::string_view path) {
    const std::size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 == 0
    for (std::string_view suffix : {".gz", ".bz2", ".xz", ".zst"}) {
        if (EndsWith(path.substr(nameStart), suffix)) {
            path.remove_suffix(suffix.size());
            break;
        }
    }
    const std::string_view name = path.substr(nameStart);
    // A name made only of digits makes find_last_not_of return npos, which makes digits equal to
    // the name's size, and that is rejected below.
    const std::size_t digits = name.size() - 1 - name.find_last_not_of("0123456789");
    // More than 18 digits could overflow the 64-bit number. Such names, and names with no trailing
    // digits, rank as live with their whole path as base.
    if (digits == 0 || digits >= name.size() || digits > 18) return {2, 0, path};
    const char separator = name[name.size() - digits - 1];
    std::uint64_t number = 0;
    for (char c : name.substr(name.size() - digits)) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // For example "/var/log/access.log.2.gz" loses ".gz", then number 2 and the '.' separator,
    // which leaves base "/var/log/access.log".
    const std::string_view base = path.substr(0, path.size() - digits - 1);
    if (separator == '.') return {0, number, base};
    // A '-' with fewer digits, as in "app-7", is ranked as live.
    if (separator == '-' && digits >= 8) return {1, number, base};  // logrotate's dateext: -YYYYMMDD[HH]
    return {2, 0, path};
}

}  // namespace

bool LooksNewestFirst(const std::vector<std::string>& paths) {
    std::vector<RotationRank> ranks;
    for (const auto& path : paths) ranks.push_back(RankOf(path));
    for (std::size_t later = 1; later < ranks.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            // For example, with ["access.log", "access.log.1"] both have base "access.log", and
            // the later one is numbered (kind 0), which sorts before live (kind 2), so the answer
            // is true.
            if (ranks[later].base == ranks[earlier].base && ranks[later] < ranks[earlier]) return true;
        }
    }
    return false;
}

std::vector<std::string> OrderRotatedLogs(std::vector<std::string> paths) {
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return RankOf(a) < RankOf(b); });
    return paths;
}

}  // namespace corvantis
