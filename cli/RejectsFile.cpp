/*
 * Builds one line of the rejects list from a rejected line's source, line number, reason text and
 * content.
 */
#include "cli/RejectsFile.h"

#include <string_view>

namespace corvantis {
namespace {

// Each C0 byte and DEL becomes \x plus two lowercase hex digits, so tab (0x09) becomes \x09. Every
// other byte, including those above 0x7f, is copied unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string RejectsFile::Format(const RejectedLine& rejected) {
    std::string line;
    AppendEscaped(line, rejected.source);
    line += ':';
    line += std::to_string(rejected.lineNumber);
    line += ": ";
    line += LineRejectionText(rejected.reason);
    line += ": ";
    AppendEscaped(line, rejected.text);
    line += '\n';
    return line;
}

}  // namespace corvantis
