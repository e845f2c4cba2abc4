/*
 * Each character is escaped on its own and the backslash is doubled, so a literal backslash-t
 * stays distinct from an escaped tab.
 */
#include "analysis/TsvText.h"

namespace corvantis {

void AppendTsvField(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\\': out.append("\\\\"); break;
            default: out.push_back(c);
        }
    }
}

}  // namespace corvantis
