/*
 * Locates the window program relative to this executable's own path and replaces the running
 * process with it.
 */
#include "cli/WindowProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace corvantis {

// The executable's path comes from /proc/self/exe, and nullopt is returned if that cannot be read.
// The build-folder name is tried before the installed path. A candidate must be both executable
// and a regular file.
std::optional<std::string> FindWindowProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const std::filesystem::path folder = self.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / "corvantis-gui", (folder / CORVANTIS_INSTALLED_WINDOW).lexically_normal()}) {
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

int StartWindowProgram(const std::string& program, char** argv) {
    // Flushes every C stream, because execv discards any output still buffered.
    std::fflush(nullptr);
    ::execv(program.c_str(), argv);
    // Reached only when execv failed, so errno holds its reason.
    std::fprintf(stderr, "corvantis: %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace corvantis
