#pragma once
// Where a file lives, to tell whether two names reach the same file.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvantis {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The file `path` reaches, links followed; none when nothing can be reached.
inline std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

inline bool IsOneOf(const FileIdentity& identity, const std::vector<FileIdentity>& files) {
    return std::find(files.begin(), files.end(), identity) != files.end();
}

}  // namespace corvantis
