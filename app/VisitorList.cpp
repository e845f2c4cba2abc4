/*
 * Supplies the visitor table's cells and sort kinds to TableListCtrl. CellText maps a column to a
 * field of a VisitorRow, and VisitorSortKey chooses how that column compares. The control and the
 * free SortedOrder overload both use this pair, so they order rows alike. SetRows replaces the
 * rows and resets the shown order, and FitHostColumn sizes the host column from a sample of the
 * longest hosts.
 */
#include "app/VisitorList.h"

#include <algorithm>

#include "app/WxText.h"

namespace corvantis {
namespace {

const std::string& CellText(const VisitorRow& row, int column) {
    switch (column) {
        case kColumnVisits: return row.visits;
        case kColumnPages: return row.pages;
        case kColumnBytes: return row.bytes;
        case kColumnFirstVisit: return row.firstVisit;
        // The host column and any unknown column index read the host.
        default: return row.host;
    }
}

SortKey VisitorSortKey(int column) {
    switch (column) {
        case kColumnVisits:
        case kColumnPages:
        case kColumnBytes: return SortKey::Number;
        case kColumnFirstVisit: return SortKey::Instant;
        default: return SortKey::Natural;
    }
}

}  // namespace

// Returns owner indices in shown order. The lambda refers to rows, which must outlive the call.
std::vector<std::uint32_t> SortedOrder(const std::vector<VisitorRow>& rows, int column, bool ascending) {
    return SortedOrder(
        rows.size(), [&](std::size_t row) -> std::string_view { return CellText(rows[row], column); },
        VisitorSortKey(column), ascending);
}

// ResetRows must follow the move, so that the shown order matches the new row count.
void VisitorListCtrl::SetRows(std::vector<VisitorRow> rows) {
    m_rows = std::move(rows);
    ResetRows(m_rows.size());
}

void VisitorListCtrl::DeleteAllRows() {
    SetRows({});
}

std::string_view VisitorListCtrl::Cell(std::size_t row, int column) const {
    return CellText(m_rows[row], column);
}

SortKey VisitorListCtrl::KeyOf(int column) const {
    return VisitorSortKey(column);
}

void VisitorListCtrl::FitHostColumn(int minimum, int maximum) {
    // Measuring every host of a large log would take long; the widest text
    // is among the longest ones.
    std::size_t longest = 0;
    for (const VisitorRow& row : m_rows) longest = std::max(longest, row.host.size());
    int widest = 0;
    int measured = 0;
    for (const VisitorRow& row : m_rows) {
        // Only hosts within two bytes of the longest are measured: with a longest of 20, lengths
        // 18 to 20 are measured. At most 64 are measured.
        if (row.host.size() + 2 < longest) continue;
        widest = std::max(widest, GetTextExtent(ToWx(row.host)).x);
        if (++measured == 64) break;
    }
    const int padding = FromDIP(16);
    // Taking the larger of the two bounds keeps clamp's limits ordered, so a maximum below the
    // minimum yields the minimum.
    SetColumnWidth(kColumnHost, std::clamp(widest + padding, minimum, std::max(minimum, maximum)));
}

}  // namespace corvantis
