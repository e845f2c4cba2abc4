#include "xml/XmlText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace corvantis {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when all eight bytes are in 0x20..0x7F. A byte below 0x20 makes the
// subtraction set its high bit (the lowest such byte receives no borrow, so
// the test is exact); a byte of 0x80 or above has its high bit set already.
inline bool AllPrintableAscii(std::uint64_t word) noexcept {
    return ((word | (word - 0x20 * kEveryByte)) & kHighBits) == 0;
}

struct Decoded {
    std::size_t length = 0;  // 0: not a valid UTF-8 sequence
    char32_t codePoint = 0;
};

inline bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8 decoding of the sequence that begins at p[0] (p[0] >= 0x80),
// following the table of well-formed byte sequences of the Unicode standard.
Decoded DecodeMultiByte(const unsigned char* p, std::size_t available) noexcept {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) secondLow = 0xA0;   // overlong below U+0800
        if (lead == 0xED) secondHigh = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;   // overlong below U+10000
        if (lead == 0xF4) secondHigh = 0x8F;  // above U+10FFFF
    } else {
        return {};
    }
    if (available < length || p[1] < secondLow || p[1] > secondHigh) return {};
    value = (value << 6) | (p[1] & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(p[i])) return {};
        value = (value << 6) | (p[i] & 0x3F);
    }
    return {length, value};
}

inline bool IsNonCharacter(char32_t codePoint) noexcept {
    return codePoint == 0xFFFE || codePoint == 0xFFFF;
}

// Length of the character at p[0] when it passes unchanged, else 0.
inline std::size_t SafeCharLength(const unsigned char* p, std::size_t available) noexcept {
    if (p[0] < 0x80) return (p[0] >= 0x20 || p[0] == '\t') ? 1 : 0;
    const Decoded decoded = DecodeMultiByte(p, available);
    return IsNonCharacter(decoded.codePoint) ? 0 : decoded.length;
}

// Windows-1252 0x80..0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(char32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        // Windows-1252 never maps outside the Basic Multilingual Plane.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

void AppendEscapedByte(unsigned char byte, std::string& out) {
    constexpr char kHex[] = "0123456789abcdef";
    const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    out.append(escaped, sizeof escaped);
}

// One Windows-1252 byte (>= 0x80) that is not part of valid UTF-8.
void AppendWindows1252(unsigned char byte, std::string& out) {
    if (byte >= 0xA0) {
        AppendUtf8(byte, out);
        return;
    }
    const char16_t mapped = kWindows1252High[byte - 0x80];
    if (mapped == 0) {
        AppendEscapedByte(byte, out);
    } else {
        AppendUtf8(mapped, out);
    }
}

bool IsNameStartChar(char32_t c) noexcept {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) noexcept {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::size_t XmlSafePrefixLength(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    for (;;) {
        while (size - i >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (!AllPrintableAscii(word)) break;
            i += sizeof word;
        }
        if (i == size) return size;
        const std::size_t length = SafeCharLength(p + i, size - i);
        if (length == 0) return i;
        i += length;
    }
}

void AppendXmlText(std::string_view text, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t safe = XmlSafePrefixLength(text.substr(i));
        out.append(text.data() + i, safe);
        i += safe;
        if (i == size) break;
        const unsigned char byte = p[i];
        if (byte < 0x80) {
            AppendEscapedByte(byte, out);
            ++i;
            continue;
        }
        const Decoded decoded = DecodeMultiByte(p + i, size - i);
        if (decoded.length != 0) {
            // A valid sequence stops the safe prefix only when it is a
            // non-character; keep every byte of it, escaped.
            for (std::size_t k = 0; k < decoded.length; ++k) AppendEscapedByte(p[i + k], out);
            i += decoded.length;
        } else {
            AppendWindows1252(byte, out);
            ++i;
        }
    }
}

std::string_view ToXmlText(std::string_view text, std::string& scratch) {
    const std::size_t safe = XmlSafePrefixLength(text);
    if (safe == text.size()) return text;
    scratch.assign(text.data(), safe);
    AppendXmlText(text.substr(safe), scratch);
    return scratch;
}

std::string ToXmlText(std::string_view text) {
    const std::size_t safe = XmlSafePrefixLength(text);
    std::string out(text.substr(0, safe));
    if (safe != text.size()) AppendXmlText(text.substr(safe), out);
    return out;
}

bool IsXmlName(std::string_view name) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    if (size == 0) return false;
    for (std::size_t i = 0; i < size;) {
        char32_t codePoint = p[i];
        std::size_t length = 1;
        if (codePoint >= 0x80) {
            const Decoded decoded = DecodeMultiByte(p + i, size - i);
            if (decoded.length == 0) return false;
            codePoint = decoded.codePoint;
            length = decoded.length;
        }
        if (!(i == 0 ? IsNameStartChar(codePoint) : IsNameChar(codePoint))) return false;
        i += length;
    }
    return true;
}

}  // namespace corvantis
