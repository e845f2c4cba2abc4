// The streaming analysis against the DOM reference on the same bytes: the
// same totals, rows and visits, or the stream refuses (see AnalysisDiff.h).
#include <cstdio>

#include "../support/AnalysisDiff.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    const std::string broken = corvantis::test::CompareReaders({reinterpret_cast<const char*>(data), size});
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        __builtin_trap();
    }
    return 0;
}
