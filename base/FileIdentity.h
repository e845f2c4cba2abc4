#pragma once
// Where a file lives, to tell whether two names reach the same file.

#include <sys/stat.h>

#include <cstdint>

namespace corvantis {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace corvantis
