#pragma once
// The window is a program of its own (corvantis-gui), so that the command
// line links no toolkit and a server needs no GTK. `corvantis` without a
// command, or with one file to open, starts it in its own place.

#include <optional>
#include <string>

namespace corvantis {

// The window program beside this executable: in the same folder (a build
// folder), or where the installation puts it relative to the program folder
// (libexec/corvantis). nullopt when neither is there: the command line was
// installed alone.
std::optional<std::string> FindWindowProgram();

// Replaces this process with `program`, handing it the arguments as they
// are (argv[0] included, so the window keeps the name "corvantis"). Returns
// only when that fails: exit status 1 after saying why.
int StartWindowProgram(const std::string& program, char** argv);

}  // namespace corvantis
