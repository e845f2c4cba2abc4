#pragma once
// The one conversion every string takes on its way into the DOM, and on its
// way back out. The rules, in order of precedence:
//
//  - Valid UTF-8 passes unchanged (strict decoding: no overlong forms, no
//    surrogates U+D800..U+DFFF, nothing above U+10FFFF).
//  - A byte that does not begin a valid UTF-8 sequence (a stray continuation
//    byte, an overlong lead such as C0, a lead of a surrogate or out-of-range
//    sequence, a truncated sequence) is read as one Windows-1252 character:
//    E9 becomes U+00E9, 80 becomes U+20AC. The five bytes Windows-1252 leaves
//    undefined (81 8D 8F 90 9D) become the text \xhh instead.
//  - Characters XML 1.0 cannot hold become \xhh, one group per byte, with
//    lower-case hex digits: the C0 controls 0x00-0x08 and 0x0A-0x1F (TAB is
//    the only one kept; CR and LF are escaped too, since a parser would
//    normalise them away) and the non-characters U+FFFE and U+FFFF.
//  - DEL (0x7F) and the C1 controls U+0080..U+009F are legal XML 1.0
//    characters and pass unchanged.
//
// The backslash itself is not escaped: ordinary text such as a Windows path
// must pass unchanged, so a literal "\x01" in the input and a real 0x01 byte
// read the same afterwards. The output is valid UTF-8 that XML 1.0 can hold,
// and the conversion is idempotent: converting its own output changes nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvantis {

// The declaration every saved document opens with, on a line of its own.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Length of the longest prefix of `text` that passes unchanged. Equal to
// text.size() when the whole text is already safe. Checks eight bytes at a
// time while the text is plain printable ASCII.
std::size_t XmlSafePrefixLength(std::string_view text) noexcept;

inline bool IsXmlSafeText(std::string_view text) noexcept {
    return XmlSafePrefixLength(text) == text.size();
}

// Appends the converted form of `text` to `out`.
void AppendXmlText(std::string_view text, std::string& out);

// The converted form of `text`: `text` itself when nothing changes (no copy),
// otherwise a view of `scratch`, which is overwritten.
std::string_view ToXmlText(std::string_view text, std::string& scratch);

// The converted form of `text` as a new string.
std::string ToXmlText(std::string_view text);

// True when `name` is a well-formed XML 1.0 name (Fifth Edition rules: a
// name-start character, then name characters; UTF-8). Element and attribute
// names are the system's own and are never converted, only checked.
bool IsXmlName(std::string_view name) noexcept;

}  // namespace corvantis
