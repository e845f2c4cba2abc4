/*
 * Shows rows held by a subclass in a virtual report list and keeps their shown order as a
 * permutation of the owner's row indices. SortedOrder builds that permutation. For counters and
 * instants it parses each cell once into a key and stable-sorts by the keys. For natural order it
 * compares the cell texts on every comparison. TableListCtrl stores the permutation in m_order,
 * and each item the list asks about, copies or selects is mapped through it. After the owner
 * replaces its rows it must call ResetRows, because m_order's size is the row count that
 * OnGetItemText and RowIndex rely on.
 */
#include "app/TableList.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "analysis/TsvText.h"
#include "app/WxText.h"
#include "convert/LogTime.h"
#include "xml/XmlLogFormat.h"

namespace corvantis {
namespace {

// Only ASCII digits count, so bytes of other scripts compare as plain bytes.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares texts chunk by chunk, runs of digits by their value.
int CompareNatural(std::string_view a, std::string_view b) {
    // The two positions advance separately, because digit runs of different lengths are consumed
    // whole.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            std::string_view runA = a.substr(i, endA - i);
            std::string_view runB = b.substr(j, endB - j);
            // Leading zeros are dropped so that run length reflects magnitude: "007" against "12"
            // becomes "7" against "12". An all-zero run becomes empty, because min clamps the npos
            // result.
            runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
            runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
            // Once the zeros are gone, a longer run is the larger number, with no parsing and no
            // overflow however long the run. "9" against "10" has lengths 1 and 2, so it gives -1.
            if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
            // For runs of equal length, the digit-by-digit order is the numeric order.
            if (const int order = runA.compare(runB); order != 0) return order;
            i = endA;
            j = endB;
        } else {
            // Other bytes compare as unsigned, so bytes above 0x7F sort after ASCII.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // One text ran out first with all earlier chunks equal, so the longer text sorts later.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // This is reached only when both texts end together. "a07" and "a7" are then equal by value,
    // and the plain comparison ("a07" before "a7") keeps the order total.
    return a.compare(b);  // same value, different zeros
}

// The counter's value as the log reads counters; no value for a text without
// digits, which then sorts before every number.
std::optional<std::int64_t> NumberKey(std::string_view text) {
    return xmllog::ParseCounter(text);
}

// A visit's date as its UTC instant, read the way the conversion reads log
// dates; no value for any other text, which then sorts before every date.
std::optional<std::int64_t> TimeKey(std::string_view text) {
    // The date and the time are split at the first blank; a text without a blank has no instant.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const LogDateTime instant = ParseLogTime(text.substr(0, blank), text.substr(blank + 1));
    if (!instant.IsValid()) return std::nullopt;
    return instant.SecondsSinceEpoch();
}

// Each row's key is made once, so a comparison only compares keys. An empty std::optional orders
// before any value, which is what puts unparsable cells first.
template <class MakeKey>
std::vector<std::uint32_t> OrderByKey(std::size_t count, const std::function<std::string_view(std::size_t)>& cell,
                                      bool ascending, MakeKey makeKey) {
    std::vector<decltype(makeKey(std::string_view{}))> keys;
    keys.reserve(count);
    for (std::size_t row = 0; row < count; ++row) keys.push_back(makeKey(cell(row)));
    // The permutation starts as 0..count-1 in 32-bit indices.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Descending swaps the operands instead of negating the test, so this stays a strict
        // ordering and stable_sort keeps equal rows in owner order in both directions.
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    return order;
}

}  // namespace

// Number and Instant precompute keys; Natural, and any other value, falls through to a sort that
// calls cell twice per comparison.
std::vector<std::uint32_t> SortedOrder(std::size_t count, const std::function<std::string_view(std::size_t)>& cell,
                                       SortKey key, bool ascending) {
    switch (key) {
        case SortKey::Number: return OrderByKey(count, cell, ascending, NumberKey);
        case SortKey::Instant: return OrderByKey(count, cell, ascending, TimeKey);
        case SortKey::Natural: break;
    }
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int result = CompareNatural(cell(a), cell(b));
        // Descending uses result > 0, not >= 0, so equal rows keep their order.
        return ascending ? result < 0 : result > 0;
    });
    return order;
}

bool TableListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    // The list is virtual: the control stores no rows and fetches each text through OnGetItemText.
    if (!wxListCtrl::Create(parent, id, pos, size,
                            wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN)) {
        return false;
    }
    // Clicking a heading and pressing a key are bound here, so Create must run before the control
    // receives events.
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { SortByColumn(event.GetColumn()); });
    Bind(wxEVT_KEY_DOWN, &TableListCtrl::OnKeyDown, this);
    return true;
}

// Restores owner order and clears the sort state, so the next click on any column sorts ascending.
void TableListCtrl::ResetRows(std::size_t count) {
    m_order.resize(count);
    std::iota(m_order.begin(), m_order.end(), 0u);
    m_sortColumn = -1;
    m_bAscending = true;
    RemoveSortIndicator();
    // The item count tells the virtual list how many rows exist; Refresh redraws them, since
    // nothing is cached.
    SetItemCount(static_cast<long>(count));
    Refresh();
}

void TableListCtrl::SortByColumn(int column) {
    // Ignores column indices outside the heading range, such as -1.
    if (column < 0 || column >= GetColumnCount()) return;
    // A click on the same column flips direction, and a click on another column starts ascending.
    // Column 2 then 2 then 0 gives ascending, descending, ascending.
    m_bAscending = column == m_sortColumn ? !m_bAscending : true;
    m_sortColumn = column;
    // Sorts the owner indices 0..n-1 afresh, not the current order, so ties fall back to owner
    // order rather than to the previous sort.
    m_order = SortedOrder(
        m_order.size(), [this, column](std::size_t row) { return Cell(row, column); }, KeyOf(column), m_bAscending);
    ShowSortIndicator(column, m_bAscending);
    // The new order starts at its first row, not at the old scroll offset.
    if (!m_order.empty()) EnsureVisible(0);
    Refresh();
}

void TableListCtrl::OnKeyDown(wxKeyEvent& event) {
    // Only Ctrl alone counts; for example, Ctrl+Shift+C passes on.
    if (event.GetModifiers() == wxMOD_CONTROL) {
        switch (event.GetKeyCode()) {
            case 'C': CopySelection(); return;
            case 'A': SelectAllRows(); return;
            default: break;
        }
    }
    // Other keys go on to the list, so keyboard navigation still works.
    event.Skip();
}

std::string TableListCtrl::SelectionAsTsv() const {
    std::string text;
    // Starting from -1 finds the first selected item. With no selection the result is empty, and
    // CopySelection treats that as nothing to copy.
    long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item < 0) return text;
    const int columns = GetColumnCount();
    for (int column = 0; column < columns; ++column) {
        if (column > 0) text.push_back('\t');
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        // Each heading's text is read through the text mask.
        GetColumn(column, heading);
        AppendTsvField(text, FromWx(heading.GetText()));
    }
    text.push_back('\n');
    // Selected items come in shown order, and each is mapped through RowIndex to the owner's row.
    for (; item >= 0; item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0) text.push_back('\t');
            // ToWx turns bytes that are not UTF-8 into Latin-1 text, so the round trip copies
            // exactly what is displayed.
            AppendTsvField(text, FromWx(ToWx(Cell(RowIndex(item), column))));  // what the cell shows, as UTF-8
        }
        text.push_back('\n');
    }
    return text;
}

bool TableListCtrl::CopySelection() const {
    const std::string text = SelectionAsTsv();
    if (text.empty()) return false;
    // The locker opens the clipboard and closes it at the end of the scope; if it cannot be
    // opened, the copy fails.
    wxClipboardLocker clipboard;
    if (!clipboard) return false;
    // The toolkit owns the data object once it is handed over.
    return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.data(), text.size())));
}

void TableListCtrl::SelectAllRows() {
    // Item -1 applies the state to every item.
    if (!m_order.empty()) SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

wxString TableListCtrl::OnGetItemText(long item, long column) const {
    // Guards against items past the current row count.
    if (item < 0 || static_cast<std::size_t>(item) >= m_order.size()) return {};
    return ToWx(Cell(RowIndex(item), static_cast<int>(column)));
}

}  // namespace corvantis
