#pragma once
// Tab-separated text of an analysis, one rule for every front end that
// writes it (the command line's tsv format, the window's copied rows).

#include <string>
#include <string_view>

namespace corvantis {

// Appends `text` as one field. A field cannot hold a tab or a line end; they
// are written as the usual backslash escapes, and so is the backslash.
void AppendTsvField(std::string& out, std::string_view text);

}  // namespace corvantis
