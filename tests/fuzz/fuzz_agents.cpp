// Any bytes as a user agent: the prefiltered, widened matching must give what
// trying every pattern of the installed list as written gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "agents/AgentPatterns.h"
#include "base/Error.h"

namespace {

corvantis::AgentPatterns LoadInstalled() {
    try {
        return corvantis::AgentPatterns::Load();
    } catch (const corvantis::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const corvantis::AgentPatterns patterns = LoadInstalled();
    const std::string_view agent(reinterpret_cast<const char*>(data), size);
    if (!(patterns.Match(agent) == patterns.MatchEach(agent))) __builtin_trap();
    return 0;
}
