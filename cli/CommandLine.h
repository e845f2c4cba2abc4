#pragma once
// The headless front end: `corvantis convert ...`, `corvantis analyze ...`.

namespace corvantis {

// True when the arguments name a headless command (a subcommand, --help,
// --version); then the window must not be opened.
bool IsCommandLineInvocation(int argc, char** argv);

// Runs the headless command. Exit status: 0 success, 1 a file could not be
// read or written, 2 usage error.
int RunCommandLine(int argc, char** argv);

}  // namespace corvantis
