#include "cli/CommandLine.h"

#include <cstdio>

namespace corvantis {

bool IsCommandLineInvocation(int argc, char** argv) {
    (void)argv;
    return argc > 1;
}

int RunCommandLine(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fputs("usage: corvantis convert SOURCE OUTPUT | corvantis analyze XMLLOG\n", stderr);
    return 2;
}

}  // namespace corvantis
