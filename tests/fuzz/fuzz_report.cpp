// Any bytes read as an XML log and made into the report: no crash, and no
// markup in the page but the report's own (every '<' opens one of its tags).
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "base/Error.h"
#include "report/HtmlReport.h"

// The agents' list is left out: loading it for every input would leave no
// time for the inputs (the list is tested on its own).
const std::string kNoAgentList = "/nonexistent/regexes.yaml";

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    static const std::set<std::string> kTags = {
        "!DOCTYPE", "html",    "head", "meta", "title", "style", "body", "main", "header", "footer", "h1", "h2",
        "h3",       "section", "p",    "div",  "span",  "b",     "i",    "bdi",  "dl",     "dt",     "dd", "table",
        "thead",    "tbody",   "tr",   "th",   "td",    "svg",   "g",    "line", "rect",   "text"};
    std::string page;
    try {
        page = corvantis::RenderHtmlReport(
            corvantis::ReadReportDataBytes({reinterpret_cast<const char*>(data), size}, "fuzz.xml", kNoAgentList));
    } catch (const corvantis::Error&) {
        return 0;
    }
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        std::size_t end = at + 1;
        if (end < page.size() && page[end] == '/') ++end;
        const std::size_t start = end;
        while (end < page.size() && (std::isalnum(static_cast<unsigned char>(page[end])) || page[end] == '!')) ++end;
        const std::string tag = page.substr(start, end - start);
        // Inside the style sheet a '<' cannot occur; anywhere else it opens a tag.
        if (kTags.count(tag) == 0 || end >= page.size() || (page[end] != '>' && page[end] != ' ' && page[end] != '/')) {
            std::fprintf(stderr, "markup not the report's own at %zu: %s\n", at, page.substr(at, 80).c_str());
            __builtin_trap();
        }
    }
    return 0;
}
