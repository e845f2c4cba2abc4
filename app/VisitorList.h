#pragma once
// The visitor table: a virtual report list over the rows of one analysis, so
// that a log of hundreds of thousands of visitors shows at once and scrolls
// smoothly. A click on a column heading sorts by that column; a second click
// on the same heading reverses the order. Ctrl+A selects every row; Ctrl+C
// copies the selected rows, headings first, as tab-separated text.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/listctrl.h>

#include "analysis/LogAnalysis.h"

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

class VisitorListCtrl final : public wxListCtrl {
public:
    VisitorListCtrl() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Shows `rows` in document order (no sort column).
    void SetRows(std::vector<VisitorRow> rows);
    // Empties the table.
    void DeleteAllRows();
    std::size_t RowCount() const { return m_rows.size(); }
    // The row shown at `item`.
    const VisitorRow& RowAt(long item) const { return m_rows[m_order[static_cast<std::size_t>(item)]]; }

    // The selected rows in shown order, the headings first, as tab-separated
    // lines; empty when nothing is selected.
    std::string SelectionAsTsv() const;
    // What Ctrl+C does: the selection onto the clipboard.
    bool CopySelection() const;
    void SelectAllRows();

    // Widens the host column to the widest host shown, never below `minimum`
    // nor above `maximum` pixels.
    void FitHostColumn(int minimum, int maximum);

    // What a click on the heading of `column` does.
    void SortByColumn(int column);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_bAscending; }

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void OnKeyDown(wxKeyEvent& event);

    std::vector<VisitorRow> m_rows;
    std::vector<std::uint32_t> m_order;  // shown position -> index into m_rows
    int m_sortColumn = -1;
    bool m_bAscending = true;
};

}  // namespace corvantis
