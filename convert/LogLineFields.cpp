/*
 * Tests single tokens of an access-log line: whether a host reads as a server's NAME:PORT, whether
 * a token can be a client host, and whether a host and user pair shows a line read one field off.
 * MisreadsVirtualHost builds on IsServerAndPort.
 */
#include "convert/LogLineFields.h"

#include "convert/TextScan.h"

namespace corvantis::logline {
namespace {

constexpr bool IsAlphaNumeric(char c) {
    return scan::IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool IsServerAndPort(std::string_view token) {
    const auto colon = token.rfind(':');
    // A colon at 0 leaves no name. "host:" fails next with an empty port, and a six-digit port is
    // refused.
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view port = token.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port) {
        if (!scan::IsDigit(c)) return false;
    }
    const std::string_view name = token.substr(0, colon);
    // A bracketed address passes with its inner colons. "[]" is too short and falls to the
    // character test, where '[' fails.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') return true;
    for (const char c : name) {
        if (!IsAlphaNumeric(c) && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

bool LooksLikeClientHost(std::string_view token) {
    if (token.empty() || token == "-") return false;
    for (const char c : token) {
        if (!IsAlphaNumeric(c) && c != '.' && c != ':' && c != '-' && c != '_' && c != '%' && c != '[' && c != ']') {
            return false;
        }
    }
    return true;
}

bool MisreadsVirtualHost(std::string_view host, std::string_view user) {
    for (const char c : user) {
        if (scan::IsWhite(c)) return IsServerAndPort(host);
    }
    return false;
}

}  // namespace corvantis::logline
