/*
 * Builds the window listing one visitor's visits. VisitListCtrl holds the VisitRecords and answers
 * TableListCtrl's Cell and KeyOf for the seven visit columns. The constructor creates the list,
 * appends a column for each heading, hands over the visits and lays the list out above a Close
 * button. Create runs before AppendColumn and SetVisits, which need the native control.
 */
#include "app/VisitorWindow.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>

#include "app/WxText.h"

namespace corvantis {
namespace {

// Starting widths in dialog units; the user can drag them wider.
constexpr int kVisitColumnWidths[kVisitColumnCount] = {100, 34, 150, 50, 30, 110, 160};

}  // namespace

// The visits are moved in and shown in record order, with no sort column.
void VisitListCtrl::SetVisits(std::vector<VisitRecord> visits) {
    m_visits = std::move(visits);
    ResetRows(m_visits.size());
}

std::string_view VisitListCtrl::Cell(std::size_t row, int column) const {
    const VisitRecord& visit = m_visits[row];
    switch (column) {
        case kVisitMethod: return visit.cmd;
        case kVisitRequest: return visit.request;
        case kVisitProtocol: return visit.httpver;
        case kVisitStatus: return visit.httpcode;
        case kVisitReferrer: return visit.referrer;
        case kVisitAgent: return visit.agent;
        // The date column and any unknown column index give the date.
        default: return visit.date;
    }
}

SortKey VisitListCtrl::KeyOf(int column) const {
    switch (column) {
        // Dates sort by instant, the status as a number, and every other column as natural text.
        case kVisitDate: return SortKey::Instant;
        case kVisitStatus: return SortKey::Number;
        default: return SortKey::Natural;
    }
}

VisitorWindow::VisitorWindow(wxWindow* parent, const std::string& host, std::vector<VisitRecord> visits)
    : wxDialog(parent, wxID_ANY, ToWx(host), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
    // The parent's font also governs dialog-unit conversions, so sizes follow it.
    if (parent) SetFont(parent->GetFont());
    m_list = new VisitListCtrl;
    // The initial size is in dialog units, so it scales with the font.
    m_list->Create(this, wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(520, 220)));
    for (int column = 0; column < kVisitColumnCount; ++column) {
        const wxString heading = ToWx(kVisitColumnHeadings[static_cast<std::size_t>(column)]);
        // Each column gets at least its starting width, and enough width for its heading plus 16
        // DIP of padding.
        const int width = std::max(ConvertDialogToPixels(wxSize(kVisitColumnWidths[column], 0)).x,
                                   m_list->GetTextExtent(heading).x + FromDIP(16));
        m_list->AppendColumn(heading, wxLIST_FORMAT_LEFT, width);
    }
    m_list->SetVisits(std::move(visits));

    auto* close = new wxButton(this, wxID_CLOSE);
    // Close and Escape both end the modal loop with wxID_CLOSE.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    SetEscapeId(wxID_CLOSE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(7)));
    sizer->Add(close, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(7)));
    // The dialog is fitted to the list's initial size plus the button and borders.
    SetSizerAndFit(sizer);
    m_list->SetFocus();
    // Focusing the first row lets arrow keys start at the top; this is skipped for an empty list,
    // which has no item 0.
    if (m_list->RowCount() > 0) m_list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    CentreOnParent();
}

}  // namespace corvantis
