// User-agent classification speed and memory on a log of distinct agents:
// N agents, every one new (real agents with their numbers redrawn and, for
// some, a random token added: what a hostile log or a scanner sends), each
// classified once through AgentClassifier, then a log of the same size
// drawn from a few thousand agents (what a real log repeats).
//   agents_bench [--agents=N] [--seed=S] [--patterns=FILE] [--file=AGENTS]
// With --file, the agents are the lines of AGENTS instead.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "agents/AgentClassifier.h"
#include "bench/LogGenerator.h"

namespace {

// Beside the generated logs' agents: older browsers, more crawlers and clients.
constexpr std::string_view kMoreSeeds[] = {
    "Mozilla/5.0 (Linux; U; Android 4.0.3; en-us; GT-I9100 Build/IML74K) AppleWebKit/534.30 (KHTML, like Gecko) "
    "Version/4.0 Mobile Safari/534.30",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko",
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)",
    "Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.18",
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.6099.216 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
    "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
    "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)",
    "Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)",
    "Mozilla/5.0 (compatible; DotBot/1.2; +https://opensiteexplorer.org/dotbot; help@moz.com)",
    "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)",
    "Wget/1.21.3",
    "Go-http-client/1.1",
    "Java/1.8.0_392",
};

// `seed` with every run of digits redrawn.
std::string Redrawn(std::string_view seed, std::mt19937_64& random) {
    std::string agent;
    for (std::size_t i = 0; i < seed.size();) {
        // Each maximal run of digits becomes a single number from 0 to 999, and other characters
        // copy through; for example, "rv:121.0" might become "rv:58.940".
        if (seed[i] >= '0' && seed[i] <= '9') {
            while (i < seed.size() && seed[i] >= '0' && seed[i] <= '9') ++i;
            agent += std::to_string(random() % 1000);
        } else {
            agent += seed[i++];
        }
    }
    // About 3 in 10 agents also get " x" and a number below 10^9, which makes repeats between
    // agents rarer still.
    if (random() % 10 < 3) agent += " x" + std::to_string(random() % 1000000000);
    return agent;
}

// Converts a steady_clock duration to seconds as a double.
double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
// Process CPU time. The difference across a phase gives that phase's CPU cost.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
// Peak resident size so far, which Linux reports in kilobytes. Being a peak, it never decreases,
// so a later reading also covers earlier phases.
long PeakRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// Parses options and builds the agents, then times three phases in order: loading the patterns,
// classifying every agent once, and running as many lookups drawn from the first few thousand
// agents. The third phase runs after the first pass, so its agents have all been classified
// before.
int main(int argc, char** argv) {
    std::size_t count = 1000000;
    unsigned long long seed = 16;
    std::string patternsPath = corvantis::kDefaultAgentPatternsPath;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--agents=", 0) == 0) {
            // The offsets skip each prefix: "--agents=" is 9 characters, "--seed=" 7,
            // "--patterns=" 11 and "--file=" 7. strtoull returns 0 for text that isn't a number.
            count = std::strtoull(argv[i] + 9, nullptr, 10);
        } else if (arg.rfind("--seed=", 0) == 0) {
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        } else if (arg.rfind("--patterns=", 0) == 0) {
            patternsPath = argv[i] + 11;
        } else if (arg.rfind("--file=", 0) == 0) {
            file = argv[i] + 7;
        } else {
            // Any other argument prints the usage and exits with status 2.
            std::fprintf(stderr, "usage: agents_bench [--agents=N] [--seed=S] [--patterns=FILE] [--file=AGENTS]\n");
            return 2;
        }
    }

    std::vector<std::string> agents;
    if (!file.empty()) {
        std::ifstream in(file);
        // Reads at most count lines; a file that can't be opened gives no agents.
        for (std::string line; agents.size() < count && std::getline(in, line);) agents.push_back(line);
    } else {
        std::mt19937_64 random(seed);
        agents.reserve(count);
        // Seeds are the generator's 14 agents followed by kMoreSeeds. Each agent picks one seed
        // uniformly and redraws it.
        std::vector<std::string_view> seeds(corvantis::SampleAgents().begin(), corvantis::SampleAgents().end());
        seeds.insert(seeds.end(), std::begin(kMoreSeeds), std::end(kMoreSeeds));
        for (std::size_t i = 0; i < count; ++i) agents.push_back(Redrawn(seeds[random() % seeds.size()], random));
    }
    // This baseline is taken after the agent strings exist, so the later difference leaves them
    // out.
    const long baseKb = PeakRssKb();

    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    // Constructing the classifier loads the patterns, and this phase times that load.
    corvantis::AgentClassifier classifier(patternsPath);
    const double loadWall = Seconds(std::chrono::steady_clock::now() - start);
    const double loadCpu = CpuSeconds() - cpu;

    std::size_t robots = 0;
    start = std::chrono::steady_clock::now();
    cpu = CpuSeconds();
    for (const std::string& agent : agents) {
        if (classifier.Classify(agent).robot) ++robots;
    }
    const double wall = Seconds(std::chrono::steady_clock::now() - start);
    cpu = CpuSeconds() - cpu;

    // A log of the same size repeating a few thousand agents: the cache answers.
    std::mt19937_64 pick(seed + 1);
    // The repeat pool is the first 3000 agents, or all of them when there are fewer.
    const std::size_t few = std::min<std::size_t>(agents.size(), 3000);
    start = std::chrono::steady_clock::now();
    double repeatCpu = CpuSeconds();
    std::size_t repeatedRobots = 0;
    for (std::size_t i = 0; i < agents.size(); ++i) {
        // pick is its own generator seeded with seed + 1, so which agents repeat doesn't depend on
        // how many draws building the agents used.
        if (classifier.Classify(agents[pick() % few]).robot) ++repeatedRobots;
    }
    const double repeatWall = Seconds(std::chrono::steady_clock::now() - start);
    repeatCpu = CpuSeconds() - repeatCpu;

    // Both classification loops run agents.size() lookups, so both rates divide by this count.
    const double n = static_cast<double>(agents.size());
    std::printf("patterns: %zu, loaded in %.0f ms (%.0f ms CPU)\n", classifier.Patterns().PatternCount(),
                loadWall * 1000, loadCpu * 1000);
    std::printf("distinct: %zu agents in %.2f s (%.2f s CPU): %.0f agents/s, %.0f agents/s by CPU\n", agents.size(),
                wall, cpu, n / wall, n / cpu);
    std::printf("repeated: %zu lines of %zu agents in %.3f s (%.3f s CPU): %.1f M lines/s by CPU\n", agents.size(), few,
                repeatWall, repeatCpu, n / repeatCpu / 1e6);
    // The second figure subtracts the baseline peak, so it covers the classifier, its cache and
    // anything else allocated after the agents.
    std::printf("memory: peak RSS %.1f MB, %.1f MB above the agents themselves; cache %.1f MB for %zu agents\n",
                static_cast<double>(PeakRssKb()) / 1024, static_cast<double>(PeakRssKb() - baseKb) / 1024,
                static_cast<double>(classifier.CachedBytes()) / 1048576.0, classifier.CachedAgents());
    std::printf("robots: %zu of the distinct agents, %zu of the repeated lines\n", robots, repeatedRobots);
    return 0;
}
