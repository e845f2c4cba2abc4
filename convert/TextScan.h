#pragma once
// Internal to convert/: a cursor over bytes that reads the way the C library's
// scanf family reads, so the log formats keep their classic meaning ("%s",
// "%d", a blank that matches any white space, a literal that must be the next
// byte). Unlike scanf it stops at the end of the view only: a NUL byte is an
// ordinary non-white character, and nothing is truncated.

#include <cstdint>
#include <string_view>

namespace corvantis::scan {

// Blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class TextScanner {
public:
    explicit TextScanner(std::string_view text) : m_pos(text.data()), m_end(text.data() + text.size()) {}

    bool AtEnd() const { return m_pos == m_end; }

    // A blank in a format: any amount of white space, none included.
    void SkipWhite() {
        while (m_pos != m_end && IsWhite(*m_pos)) ++m_pos;
    }

    // An ordinary character in a format: matches only when it is the very next byte.
    bool Literal(char c) {
        if (m_pos == m_end || *m_pos != c) return false;
        ++m_pos;
        return true;
    }

    // "%s" (or "%Ns" with maxWidth N): white space skipped, then the longest
    // run of non-white bytes, at most maxWidth of them. False at the end.
    bool Word(std::string_view& word, std::size_t maxWidth = std::string_view::npos) {
        SkipWhite();
        const char* start = m_pos;
        while (m_pos != m_end && maxWidth != 0 && !IsWhite(*m_pos)) {
            ++m_pos;
            --maxWidth;
        }
        word = std::string_view(start, static_cast<std::size_t>(m_pos - start));
        return m_pos != start;
    }

    // "%d": white space skipped, an optional sign, then at least one decimal
    // digit. False when no digit follows. `fits` tells whether the value lay
    // within [minimum, maximum] (minimum < 0 < maximum); when it does not,
    // `value` is left alone and the caller decides what that means.
    bool Integer(std::int64_t& value, bool& fits, std::int64_t minimum, std::int64_t maximum) {
        SkipWhite();
        bool negative = false;
        if (m_pos != m_end && (*m_pos == '+' || *m_pos == '-')) {
            negative = *m_pos == '-';
            ++m_pos;
        }
        if (m_pos == m_end || !IsDigit(*m_pos)) return false;
        // Accumulate the magnitude with an overflow guard; leading zeros cost nothing.
        const std::uint64_t limit =
            negative ? static_cast<std::uint64_t>(-(minimum + 1)) + 1 : static_cast<std::uint64_t>(maximum);
        std::uint64_t magnitude = 0;
        bool inRange = true;
        for (; m_pos != m_end && IsDigit(*m_pos); ++m_pos) {
            const auto digit = static_cast<std::uint64_t>(*m_pos - '0');
            if (inRange && magnitude > (limit - digit) / 10) inRange = false;
            if (inRange) magnitude = magnitude * 10 + digit;
        }
        fits = inRange;
        if (fits) {
            value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        }
        return true;
    }

private:
    const char* m_pos;
    const char* m_end;
};

// The C library's atoi over a view: optional white space and sign, then the
// digits up to the first non-digit; no digits (or a value beyond int) gives 0.
inline int LeadingInt(std::string_view text) {
    TextScanner scanner(text);
    std::int64_t value = 0;
    bool fits = false;
    if (!scanner.Integer(value, fits, INT32_MIN, INT32_MAX) || !fits) return 0;
    return static_cast<int>(value);
}

}  // namespace corvantis::scan
