#pragma once
// Access-log lines and a readable outline of an XML log for the conversion
// tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/XmlCursor.h"

namespace corvantis::test {

// A combined-format line; `second` makes its time stamp (and so the visit it
// starts) recognisable in the outline.
inline std::string CombinedLine(std::string_view host, std::int64_t bytes, int second = 0,
                                std::string_view request = "GET /index.html HTTP/1.1") {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "31/Mar/2005:14:05:%02d +0300", second % 60);
    return std::string(host) + " - - [" + stamp + "] \"" + std::string(request) + "\" 200 " + std::to_string(bytes) +
           " \"-\" \"Mozilla/4.0\"";
}

// "totals V/P/KB; host v=.. p=.. b=.. [sec,sec]; ..." read through the cursor:
// each visit is shown by the seconds of its date.
inline std::string Outline(CXmlCursor& cursor) {
    cursor.ResetToDocument();
    if (!cursor.FindElement("dataroot")) return "no dataroot";
    std::string out = "totals " + cursor.GetAttributeText("totalvisitors") + "/" +
                      cursor.GetAttributeText("totalpages") + "/" + cursor.GetAttributeText("totalKB");
    cursor.EnterElement();
    while (cursor.FindElement("visitor")) {
        out += "; " + cursor.GetAttributeText("host") + " v=" + cursor.GetAttributeText("visits") +
               " p=" + cursor.GetAttributeText("pages") + " b=" + cursor.GetAttributeText("bytes") + " [";
        cursor.EnterElement();
        if (cursor.FindElement("visits")) {
            cursor.EnterElement();
            bool first = true;
            while (cursor.FindElement("visit")) {
                std::string date = cursor.GetAttributeText("date");
                out += (first ? "" : ",") + date.substr(18, 2);
                first = false;
            }
            cursor.LeaveElement();
        }
        cursor.LeaveElement();
        out += "]";
    }
    return out;
}

}  // namespace corvantis::test
