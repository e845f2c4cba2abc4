#include "convert/TimeZoneName.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace corvantis {
namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A POSIX zone's leading "std offset": a name of three or more letters, or
// of three or more letters, digits and signs in <>, then an hour offset
// with optional sign, minutes and seconds. What may follow (the daylight
// zone and its rules) does not change the standard offset.
bool StartsWithPosixZone(std::string_view text) {
    std::size_t i = 0;
    if (!text.empty() && text[0] == '<') {
        const std::size_t close = text.find('>');
        if (close == std::string_view::npos || close < 4) return false;
        for (std::size_t k = 1; k < close; ++k) {
            const char c = text[k];
            if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-') return false;
        }
        i = close + 1;
    } else {
        while (i < text.size() && IsAsciiLetter(text[i])) ++i;
        if (i < 3) return false;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && IsDigit(text[i]);
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool IsKnownTimeZone(const std::string& value, const std::string& zoneFolder) {
    if (value.empty()) return true;
    const bool fileOnly = value[0] == ':';
    const std::string name = fileOnly ? value.substr(1) : value;
    // ":" alone is the system's own zone; UTC and GMT are what the library
    // falls back to anyway.
    if (name.empty() || name == "UTC" || name == "GMT") return true;
    if (!fileOnly && StartsWithPosixZone(name)) return true;
    return IsRegularFile(name[0] == '/' ? name : zoneFolder + "/" + name);
}

std::string UnknownTimeZone() {
    const char* value = std::getenv("TZ");
    if (value == nullptr) return {};
    const char* folder = std::getenv("TZDIR");
    const std::string zoneFolder = folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo";
    return IsKnownTimeZone(value, zoneFolder) ? std::string() : std::string(value);
}

}  // namespace corvantis
