#pragma once
// Files dragged from a file manager onto a control: the first one dropped is
// handed to the control's owner as a path.

#include <functional>
#include <string>

#include <wx/dnd.h>

namespace corvantis {

class FileDrop final : public wxFileDropTarget {
public:
    using Handler = std::function<void(const std::string& path)>;
    explicit FileDrop(Handler handler) : m_handler(std::move(handler)) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    Handler m_handler;
};

}  // namespace corvantis
