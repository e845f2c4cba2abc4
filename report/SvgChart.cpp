/*
 * Renders a BarChart as one SVG string. It takes the largest bar value, asks GridStep for a round
 * step for about four lines, and rounds the axis top up to a whole number of steps, so yOf maps 0
 * to the plot's bottom and the top to kTop. Grid lines, then value labels and ticks, then one rect
 * per bar are appended in that order, each in its own group, and every caller text passes through
 * AppendHtmlEscaped.
 */
#include "report/SvgChart.h"

#include <algorithm>
#include <cstdio>

#include "report/HtmlText.h"

namespace corvantis {
namespace {

constexpr double kLeft = 52;  // room for the values of the grid
constexpr double kRight = 8;
constexpr double kTop = 10;
constexpr double kBottom = 36;  // room for two lines of ticks

// Prints one decimal and drops a trailing ".0", so 52.0 gives "52" and 12.34 gives "12.3".
std::string Coordinate(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    return out;
}

// A grid value in few characters: 2,500, 25k, 2.5M.
std::string ShortNumber(std::uint64_t value) {
    if (value < 10000) return GroupedNumber(static_cast<std::int64_t>(value));
    const struct {
        std::uint64_t size;
        const char* suffix;
    } scales[] = {{1000000000000, "T"}, {1000000000, "G"}, {1000000, "M"}, {1000, "k"}};
    // Scales run largest first, so the first one not above the value wins: 25,000 takes k and
    // prints "25k", and 2,500,000 takes M and prints "2.5M" because it is not a whole number of
    // millions.
    for (const auto& scale : scales) {
        if (value < scale.size) continue;
        char text[32];
        const double scaled = static_cast<double>(value) / static_cast<double>(scale.size);
        std::snprintf(text, sizeof text, value % scale.size == 0 ? "%.0f%s" : "%.1f%s", scaled, scale.suffix);
        return text;
    }
    return std::to_string(value);
}

void AppendText(std::string& out, double x, double y, const char* anchor, const std::string& text) {
    out += "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" text-anchor=\"" + anchor + "\">";
    AppendHtmlEscaped(out, text);
    out += "</text>";
}

}  // namespace

std::uint64_t GridStep(std::uint64_t max, int lines) {
    // Rounds max/lines up, to at least 1: max 9,300 with 4 lines gives 2,325.
    const std::uint64_t rough = std::max<std::uint64_t>(
        1, (max + static_cast<std::uint64_t>(lines) - 1) / static_cast<std::uint64_t>(std::max(lines, 1)));
    std::uint64_t power = 1;
    while (power <= rough / 10) power *= 10;
    // The first of 1, 2, 5 or 10 times power that reaches rough is the step: 1,000 and 2,000 fall
    // short of 2,325, so 5,000.
    for (const std::uint64_t factor : {1u, 2u, 5u, 10u}) {
        if (power * factor >= rough) return power * factor;
    }
    return power * 10;
}

void AppendSvgBarChart(std::string& out, const BarChart& chart) {
    const double width = chart.width;
    const double height = chart.height;
    const double plotWidth = width - kLeft - kRight;
    const double plotHeight = height - kTop - kBottom;
    std::uint64_t max = 0;
    for (const ChartBar& bar : chart.bars) max = std::max(max, bar.value);
    const std::uint64_t step = GridStep(max, 4);
    // Max is rounded up to a whole step but never below one step, so an all-zero chart still has a
    // scale and yOf never divides by zero: 9,300 with step 5,000 gives 10,000.
    const std::uint64_t top = std::max<std::uint64_t>(step, (max + step - 1) / step * step);
    // With the default 720 by 220 chart the plot is 660 by 174 units, so 0 maps to y 184 and top
    // to y 10.
    const auto yOf = [&](std::uint64_t value) {
        return kTop + plotHeight - plotHeight * static_cast<double>(value) / static_cast<double>(top);
    };

    out += "<svg class=\"chart\" viewBox=\"0 0 " + Coordinate(width) + " " + Coordinate(height) +
           "\" role=\"img\" aria-label=\"";
    AppendHtmlEscaped(out, chart.title);
    out += "\" xmlns=\"http://www.w3.org/2000/svg\">";

    out += "<g class=\"grid\">";
    for (std::uint64_t value = 0; value <= top; value += step) {
        const double y = yOf(value);
        out += "<line x1=\"" + Coordinate(kLeft) + "\" x2=\"" + Coordinate(width - kRight) + "\" y1=\"" +
               Coordinate(y) + "\" y2=\"" + Coordinate(y) + "\"/>";
    }
    out += "</g><g class=\"axis\">";
    for (std::uint64_t value = 0; value <= top; value += step) {
        AppendText(out, kLeft - 6, yOf(value) + 4, "end", ShortNumber(value));
    }
    const std::size_t count = chart.bars.size();
    const double slot = count == 0 ? plotWidth : plotWidth / static_cast<double>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ChartBar& bar = chart.bars[i];
        const double middle = kLeft + slot * (static_cast<double>(i) + 0.5);
        const double baseline = height - kBottom;
        if (!bar.tick.empty()) AppendText(out, middle, baseline + 15, "middle", bar.tick);
        if (!bar.subTick.empty()) AppendText(out, middle, baseline + 29, "middle", bar.subTick);
    }
    out += "</g><g class=\"bars\">";
    // Thin bars touch; wider ones keep a fifth of their slot as a gap, and
    // a few bars stay bars rather than blocks.
    const double barWidth = slot < 4 ? slot : std::min(slot * 0.8, 48.0);
    for (std::size_t i = 0; i < count; ++i) {
        const ChartBar& bar = chart.bars[i];
        const double x = kLeft + slot * static_cast<double>(i) + (slot - barWidth) / 2;
        // Y runs downward, so the height is the distance from y to the plot's bottom; the clamps
        // make a zero bar 0.5 units tall, starting 0.5 above the bottom.
        const double y = yOf(bar.value);
        // Every bar is there to point at, an empty one as a sliver.
        out += "<rect x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(std::min(y, kTop + plotHeight - 0.5)) +
               "\" width=\"" + Coordinate(barWidth) + "\" height=\"" +
               Coordinate(std::max(kTop + plotHeight - y, 0.5)) + "\"><title>";
        AppendHtmlEscaped(out, bar.tooltip);
        out += "</title></rect>";
    }
    out += "</g></svg>";
}

}  // namespace corvantis
