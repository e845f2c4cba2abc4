#pragma once
// A visitor's visits: a modal window titled with the visitor's host that
// lists each visit (date, method, request, protocol, status, referrer,
// agent), sortable by any column and copyable as the visitor table is. It
// shows what ReadVisitorVisits read, which is that visitor's element alone.

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "analysis/LogAnalysis.h"
#include "app/TableList.h"

namespace corvantis {

enum VisitColumn : int {
    kVisitDate,
    kVisitMethod,
    kVisitRequest,
    kVisitProtocol,
    kVisitStatus,
    kVisitReferrer,
    kVisitAgent,
    kVisitColumnCount
};

class VisitListCtrl final : public TableListCtrl {
public:
    void SetVisits(std::vector<VisitRecord> visits);
    const VisitRecord& VisitAt(long item) const { return m_visits[RowIndex(item)]; }

protected:
    std::string_view Cell(std::size_t row, int column) const override;
    SortKey KeyOf(int column) const override;

private:
    std::vector<VisitRecord> m_visits;
};

class VisitorWindow final : public wxDialog {
public:
    VisitorWindow(wxWindow* parent, const std::string& host, std::vector<VisitRecord> visits);

    const VisitListCtrl& GetVisitList() const { return *m_list; }

private:
    VisitListCtrl* m_list = nullptr;  // owned by the window
};

}  // namespace corvantis
