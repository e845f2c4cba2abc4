/*
 * Turns log text and numbers into the forms the report writes. One escaping routine copies text
 * with the five markup characters replaced, and the number formatters build comma-grouped digits,
 * byte sizes in steps of 1024, percentages and durations of at most two units. Plural adds the
 * unit word for ByteSize and Duration.
 */
#include "report/HtmlText.h"

#include <cstdio>

namespace corvantis {
namespace {

// Adds "s" for every count but exactly 1, so 0 and negative counts are plural.
std::string Plural(std::int64_t count, std::string_view unit) {
    std::string text = std::to_string(count) + " " + std::string(unit);
    if (count != 1) text.push_back('s');
    return text;
}

}  // namespace

// `plain` marks where the current run of unchanged characters starts, so each run is appended
// whole: "a<b" appends "a", "&lt;", then "b" after the loop.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view reference;
        switch (text[i]) {
            case '&': reference = "&amp;"; break;
            case '<': reference = "&lt;"; break;
            case '>': reference = "&gt;"; break;
            case '"': reference = "&quot;"; break;
            case '\'': reference = "&#39;"; break;
            default: continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(reference);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    AppendHtmlEscaped(out, text);
    return out;
}

// A comma goes before each digit whose remaining count is a multiple of three, never right after
// the sign: -1234 gives "-1,234".
std::string GroupedNumber(std::int64_t value) {
    const std::string digits = std::to_string(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Magnitudes below 1024 stay exact; others are divided until below 1024 or at EB: 3900 bytes is
// 3.8 KB.
std::string ByteSize(std::int64_t bytes) {
    if (bytes < 1024 && bytes > -1024) return Plural(bytes, "byte");
    constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while ((value >= 1024 || value <= -1024) && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string Percentage(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return "0 %";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Takes the first unit that fits, seconds always, plus the next smaller unit if nonzero: 90061
// gives "1 day 1 hour".
std::string Duration(std::int64_t seconds) {
    const struct {
        std::int64_t seconds;
        std::string_view name;
    } units[] = {{86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
    for (std::size_t i = 0; i < std::size(units); ++i) {
        if (seconds < units[i].seconds && i + 1 < std::size(units)) continue;
        std::string text = Plural(seconds / units[i].seconds, units[i].name);
        const std::int64_t rest = seconds % units[i].seconds;
        if (i + 1 < std::size(units) && rest / units[i + 1].seconds > 0) {
            text += " " + Plural(rest / units[i + 1].seconds, units[i + 1].name);
        }
        return text;
    }
    return "0 seconds";
}

}  // namespace corvantis
