#pragma once
// The headless front end: `corvantis convert ...`, `corvantis analyze ...`.

namespace corvantis {

// False when the arguments ask for the window: none at all, or one regular
// file to open in it (`corvantis access.log`, as the desktop entry starts
// it). True for everything else (a command, --help, --version, a mistake):
// then the window must not be opened.
bool IsCommandLineInvocation(int argc, char** argv);

// Runs the headless command. Exit status: 0 success, 1 a file could not be
// read or written, 2 usage error.
int RunCommandLine(int argc, char** argv);

}  // namespace corvantis
