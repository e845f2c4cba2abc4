#pragma once
// The visitor table: one row per visitor of an analysis, in a virtual list so
// that a log of hundreds of thousands of visitors shows at once and scrolls
// smoothly; sorting and copying as every TableListCtrl.

#include <cstdint>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "app/TableList.h"

namespace corvantis {

enum VisitorColumn : int {
    kColumnHost,
    kColumnVisits,
    kColumnPages,
    kColumnBytes,
    kColumnFirstVisit,
    kVisitorColumnCount
};

// The order in which `rows` show when sorted by `column`: hosts with their
// numbers compared as numbers (so 10.0.0.9 comes before 10.0.0.10), the three
// counters numerically, first visits by their instant. Rows that compare
// equal keep their document order, in either direction.
std::vector<std::uint32_t> SortedOrder(const std::vector<VisitorRow>& rows, int column, bool ascending);

class VisitorListCtrl final : public TableListCtrl {
public:
    VisitorListCtrl() = default;

    // Shows `rows` in document order (no sort column).
    void SetRows(std::vector<VisitorRow> rows);
    // Empties the table.
    void DeleteAllRows();
    // The row shown at `item`.
    const VisitorRow& RowAt(long item) const { return m_rows[RowIndex(item)]; }

    // Widens the host column to the widest host shown, never below `minimum`
    // nor above `maximum` pixels.
    void FitHostColumn(int minimum, int maximum);

protected:
    std::string_view Cell(std::size_t row, int column) const override;
    SortKey KeyOf(int column) const override;

private:
    std::vector<VisitorRow> m_rows;
};

}  // namespace corvantis
