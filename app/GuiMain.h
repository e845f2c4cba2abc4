#pragma once
// The window's entry point; the only place that starts the toolkit.

namespace corvantis {

// Opens the main dialog and returns the exit status when it closes.
int RunGui(int argc, char** argv);

}  // namespace corvantis
