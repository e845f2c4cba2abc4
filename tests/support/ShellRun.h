#pragma once
// Runs a shell command line in a test's scratch folder, the program under
// test as $C, and keeps its exit status and what it wrote.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "TestFiles.h"

namespace corvantis::test {

struct ShellRun {
    int status = -1;  // the exit status; -1 when a signal ended it
    std::string out;
    std::string err;
};

inline ShellRun RunShell(const TempDir& dir, const std::string& program, const std::string& shell) {
    const std::string command =
        "cd '" + dir.Path().string() + "' && C='" + program + "' && { " + shell + "; } >stdout 2>stderr";
    ShellRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir.File("stdout"));
    run.err = ReadFile(dir.File("stderr"));
    return run;
}

}  // namespace corvantis::test
