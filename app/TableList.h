#pragma once
// A virtual report list over rows held by the program, shared by the visitor
// table and a visitor's visits: a click on a column heading sorts by that
// column (a second click on the same heading reverses the order, and the new
// order shows from its first row); Ctrl+A selects every row; Ctrl+C copies
// the selected rows, headings first, as tab-separated text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/listctrl.h>

namespace corvantis {

// How a column's texts compare when it is sorted.
enum class SortKey {
    Natural,  // text, runs of digits by their value (10.0.0.9 before 10.0.0.10)
    Number,   // a decimal counter; a text without one sorts first
    Instant,  // a log time stamp by its instant; any other text sorts first
};

// The order of `count` rows sorted by the texts `cell` gives; rows that
// compare equal keep their order, in either direction.
std::vector<std::uint32_t> SortedOrder(std::size_t count, const std::function<std::string_view(std::size_t)>& cell,
                                       SortKey key, bool ascending);

class TableListCtrl : public wxListCtrl {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    std::size_t RowCount() const { return m_order.size(); }

    // What a click on the heading of `column` does.
    void SortByColumn(int column);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_bAscending; }

    // The selected rows in shown order, the headings first, as tab-separated
    // lines; empty when nothing is selected.
    std::string SelectionAsTsv() const;
    // What Ctrl+C does: the selection onto the clipboard.
    bool CopySelection() const;
    void SelectAllRows();

protected:
    // The text of `column` in row `row` (an index into the owner's rows).
    virtual std::string_view Cell(std::size_t row, int column) const = 0;
    virtual SortKey KeyOf(int column) const = 0;

    // Shows `count` rows in their own order, no sort column.
    void ResetRows(std::size_t count);
    // The owner's index of the row shown at `item`.
    std::size_t RowIndex(long item) const { return m_order[static_cast<std::size_t>(item)]; }

    wxString OnGetItemText(long item, long column) const override;

private:
    void OnKeyDown(wxKeyEvent& event);

    std::vector<std::uint32_t> m_order;  // shown position -> owner's row index
    int m_sortColumn = -1;
    bool m_bAscending = true;
};

}  // namespace corvantis
