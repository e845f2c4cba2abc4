#pragma once
// A bar chart as inline SVG: drawn by the program, so the report needs no
// script, font or image from anywhere. Colours and type come from the page's
// style sheet (classes bar, grid, axis), so one style serves screen, dark
// mode and paper.

#include <cstdint>
#include <string>
#include <vector>

namespace corvantis {

struct ChartBar {
    std::uint64_t value = 0;
    std::string tooltip;  // shown on pointing at the bar (plain text)
    std::string tick;     // written under the bar; empty for none
    std::string subTick;  // a second line under the tick; empty for none
};

struct BarChart {
    std::string title;  // what the chart shows, for screen readers (plain text)
    std::vector<ChartBar> bars;
    int width = 720;  // in the chart's own units; it scales to the page
    int height = 220;
};

// Appends the chart as one <svg> element. Every text is escaped.
void AppendSvgBarChart(std::string& out, const BarChart& chart);

// The grid's step for values up to `max`: 1, 2 or 5 times a power of ten,
// giving at most about `lines` grid lines.
std::uint64_t GridStep(std::uint64_t max, int lines);

}  // namespace corvantis
