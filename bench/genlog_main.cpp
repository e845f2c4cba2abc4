// corvantis-genlog --lines N --hosts H --seed S [--shape SHAPE] [--out FILE]
// Writes a generated access log (to standard output by default) for
// benchmarks that work on files: combined, or with --shape vhost_combined,
// nginx-empty-user or odd-users the same requests as other servers write them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bench/LogGenerator.h"

namespace {

// Every argument error ends here, so a bad command line exits with status 2, while the write and
// close failures below exit with 1.
int Usage() {
    std::fputs(
        "usage: corvantis-genlog --lines N --hosts H --seed S "
        "[--shape combined|vhost_combined|nginx-empty-user|odd-users] [--out FILE]\n",
        stderr);
    return 2;
}

// Only a whole, non-negative decimal is accepted: errno is cleared first because strtoull sets it
// only on overflow, end != text rejects an empty text, *end == '\0' rejects trailing characters
// such as "12x", and the '-' check rejects text like "-1", which strtoull would turn into a huge
// unsigned value.
bool ParseCount(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

// The deleter lets the unique_ptr below close the output file on every early return.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int main(int argc, char** argv) {
    // With no --lines nothing is written; hosts and seed default to 1000 and 1.
    unsigned long long lines = 0, hosts = 1000, seed = 1;
    const char* outPath = nullptr;
    corvantis::LogShape shape = corvantis::LogShape::Combined;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Every option takes exactly one value, so an option at the end of the command line
        // without its value is a usage error.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (option == "--lines") {
            if (!ParseCount(value, lines)) return Usage();
        } else if (option == "--hosts") {
            // Zero hosts is rejected along with unparsable text.
            if (!ParseCount(value, hosts) || hosts == 0) return Usage();
        } else if (option == "--seed") {
            if (!ParseCount(value, seed)) return Usage();
        } else if (option == "--shape") {
            const std::string_view name = value;
            if (name == "combined") {
                shape = corvantis::LogShape::Combined;
            } else if (name == "vhost_combined") {
                shape = corvantis::LogShape::VhostCombined;
            } else if (name == "nginx-empty-user") {
                shape = corvantis::LogShape::NginxEmptyUser;
            } else if (name == "odd-users") {
                shape = corvantis::LogShape::OddUsers;
            } else {
                return Usage();
            }
        } else if (option == "--out") {
            outPath = value;
        } else {
            return Usage();
        }
    }

    // Owns the file only when --out is given; standard output is written through `out` but never
    // closed here.
    std::unique_ptr<std::FILE, FileCloser> owned;
    std::FILE* out = stdout;
    if (outPath != nullptr) {
        owned.reset(std::fopen(outPath, "wb"));
        if (!owned) {
            std::fprintf(stderr, "corvantis-genlog: cannot write %s: %s\n", outPath, std::strerror(errno));
            return 1;
        }
        out = owned.get();
    }

    corvantis::LogGenerator generator(hosts, seed, shape);
    std::string line;
    for (unsigned long long i = 0; i < lines; ++i) {
        generator.NextLine(line);
        line.push_back('\n');
        // A short write stops the loop; the error is then reported through the ferror check below.
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) break;
    }
    // The flush pushes out buffered data so that a late write failure is seen before exiting with
    // status 0.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(stderr, "corvantis-genlog: write failed: %s\n", std::strerror(errno));
        return 1;
    }
    // The file is released before fclose so that the deleter does not close it a second time, and
    // a failing close is reported.
    if (owned && std::fclose(owned.release()) != 0) {
        std::fprintf(stderr, "corvantis-genlog: cannot close %s: %s\n", outPath, std::strerror(errno));
        return 1;
    }
    return 0;
}
