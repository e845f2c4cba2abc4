#include "app/FileDrop.h"

#include "app/WxText.h"

namespace corvantis {

bool FileDrop::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    if (files.empty()) return false;
    m_handler(FromWx(files[0]));  // a path field holds one file
    return true;
}

}  // namespace corvantis
