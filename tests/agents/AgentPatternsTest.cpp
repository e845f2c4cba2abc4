/*
 * Tests AgentPatterns against uap-core's own expectation files and against small lists given as
 * text. A parameterised test runs each expectation file and compares one field of Match, chosen by
 * a pointer to member. Other tests check that the installed list compiles whole, that Match agrees
 * with MatchEach on sampled and stretched agents, and the rules of reading a list, of skipping a
 * pattern the matcher cannot take and of load errors.
 */
#include "agents/AgentPatterns.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/Error.h"

namespace corvantis {

// gtest finds this by argument-dependent lookup in AgentFamilies' namespace and prints a failing
// result as {family | os | device}.
void PrintTo(const AgentFamilies& f, std::ostream* out) {
    *out << '{' << f.family << " | " << f.os << " | " << f.device << '}';
}

namespace {

// The expectation files are read from here, and HaveUapCore checks that the list itself is
// present.
const std::filesystem::path kUapCore = "/usr/share/uap-core";

bool HaveUapCore() {
    return std::filesystem::exists(kUapCore / "regexes.yaml");
}

const AgentPatterns& Installed() {
    // Loaded once on first use and shared by every parameter and test.
    static const AgentPatterns patterns = AgentPatterns::Load();
    return patterns;
}

// A file of uap-core's own expectations: each agent with the family that
// field of its classification must have ("Other" where the file has none).
struct Expectations {
    const char* file;
    // Which field of Match's result the file's "family" values are checked against.
    std::string AgentFamilies::*field;
};

void PrintTo(const Expectations& e, std::ostream* out) {
    *out << e.file;
}

class UapCoreExpectations : public ::testing::TestWithParam<Expectations> {};

TEST_P(UapCoreExpectations, Pass) {
    CORVANTIS_NEED_FIXTURES(HaveUapCore(), "uap-core is not installed");
    const Expectations& e = GetParam();
    const YAML::Node cases = YAML::LoadFile((kUapCore / e.file).string())["test_cases"];
    ASSERT_TRUE(cases.IsSequence());
    std::size_t checked = 0, wrong = 0;
    for (const YAML::Node& c : cases) {
        const std::string agent = c["user_agent_string"].as<std::string>();
        // Every file's expected value is under "family", also in the system and device files; a
        // null one means kOtherFamily.
        const std::string expected = c["family"].IsNull() ? std::string(kOtherFamily) : c["family"].as<std::string>();
        const std::string actual = Installed().Match(agent).*e.field;
        ++checked;
        // Only the first 10 mismatches are reported, but wrong counts all of them.
        if (actual != expected && ++wrong <= 10)
            ADD_FAILURE() << agent << ": \"" << actual << "\", expected \"" << expected << '"';
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
    // More than 20 cases must have been read, so an empty or misread file fails.
    EXPECT_GT(checked, 20u);
}

// The files the ua-parser libraries run, and what each of them checks.
INSTANTIATE_TEST_SUITE_P(
    Files, UapCoreExpectations,
    ::testing::Values(Expectations{"tests/test_ua.yaml", &AgentFamilies::family},
                      Expectations{"test_resources/firefox_user_agent_strings.yaml", &AgentFamilies::family},
                      Expectations{"test_resources/pgts_browser_list.yaml", &AgentFamilies::family},
                      Expectations{"test_resources/opera_mini_user_agent_strings.yaml", &AgentFamilies::family},
                      Expectations{"test_resources/podcasting_user_agent_strings.yaml", &AgentFamilies::family},
                      Expectations{"tests/test_os.yaml", &AgentFamilies::os},
                      Expectations{"test_resources/additional_os_tests.yaml", &AgentFamilies::os},
                      Expectations{"tests/test_device.yaml", &AgentFamilies::device}),
    [](const ::testing::TestParamInfo<Expectations>& param) {
        // gtest allows only letters, digits and underscores in parameter names, so other
        // characters become '_': "tests/test_ua.yaml" gives "test_ua".
        std::string name = std::filesystem::path(param.param.file).stem().string();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(AgentPatterns, CompilesEveryPatternOfTheInstalledList) {
    CORVANTIS_NEED_FIXTURES(HaveUapCore(), "uap-core is not installed");
    // None skipped and over 1,000 compiled means the whole installed list is in use.
    EXPECT_EQ(Installed().SkippedCount(), 0u);
    EXPECT_GT(Installed().PatternCount(), 1000u);
}

// The prefilter, the widened patterns and their checks must give what trying
// every pattern as written gives, above all on agents longer than the list's
// bounds, where the widened patterns alone would be wrong.
TEST(AgentPatterns, FastMatchEqualsTryingEveryPattern) {
    CORVANTIS_NEED_FIXTURES(HaveUapCore(), "uap-core is not installed");
    std::vector<std::string> agents;
    for (const char* file : {"tests/test_ua.yaml", "tests/test_os.yaml", "tests/test_device.yaml"}) {
        const YAML::Node cases = YAML::LoadFile((kUapCore / file).string())["test_cases"];
        std::size_t i = 0;
        for (const YAML::Node& c : cases) {
            // Takes cases 0, 25, 50 and so on of each file.
            if (i++ % 25 == 0) agents.push_back(c["user_agent_string"].as<std::string>());
        }
    }
    const std::vector<std::string> seeds = {
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.6099.216 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (Linux; Android 13; SM-A536B) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36",
        "archive.org_bot +http://www.archive.org/details/archive.org_bot",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Version/17.1 Safari/604.1",
        "Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)",
    };
    const std::string pad(260, 'x');
    const std::string words = " Mozilla Android crawler Safari Mobile Build ; AppleWebKit";
    for (const std::string& seed : seeds) {
        // Six variants of each seed: as is, with padding before or after, after 120 spaces,
        // followed by common agent words three times and padding, and with padding in its middle.
        agents.push_back(seed);
        agents.push_back(pad + seed);
        agents.push_back(seed + pad);
        agents.push_back(std::string(120, ' ') + seed);
        agents.push_back(seed + words + words + words + pad);
        agents.push_back(seed.substr(0, seed.size() / 2) + pad + seed.substr(seed.size() / 2));
    }
    for (const std::string& agent : agents) {
        const AgentFamilies fast = Installed().Match(agent);
        const AgentFamilies each = Installed().MatchEach(agent);
        EXPECT_EQ(fast.family, each.family) << agent;
        EXPECT_EQ(fast.os, each.os) << agent;
        EXPECT_EQ(fast.device, each.device) << agent;
    }
}

// A small list shows the rules of reading one: first match in file order,
// "$1" in family and system names, $1 to $9 and trimming in device names,
// the "i" flag, an empty result as "Other".
TEST(AgentPatterns, ReadsAListAsTheUaParserLibrariesDo) {
    // "Tool/3 Windows" takes the first pattern, so 'My $1' gives "My Tool"; "Tool Windows" has no
    // "/digits" and falls to the second, whose family is group 1. "Empty" matches with an empty
    // group, which gives "Other". For "PHONE Acme X1" the i flag lets "phone" match, ' $2-$1 $3 '
    // gives " X1-Acme  " with $3 empty, and trimming leaves "X1-Acme".
    const char* yaml = R"(
user_agent_parsers:
  - regex: '(Tool)/(\d+)'
    family_replacement: 'My $1'
  - regex: '(Tool|Other tool)'
  - regex: 'Empty()'
  - regex: '(Long\w{0,20})x'
os_parsers:
  - regex: 'Win(dows)'
    os_replacement: 'Micro$1'
device_parsers:
  - regex: 'phone (\w+) (\w+)'
    regex_flag: 'i'
    device_replacement: ' $2-$1 $3 '
)";
    const AgentPatterns patterns = AgentPatterns::FromText(yaml, "inline");
    // In "Long0123…x" thirty digits stand between Long and x, more than \w{0,20} allows, so
    // nothing matches.
    const struct {
        const char* agent;
        AgentFamilies expected;
    } cases[] = {
        {"Tool/3 Windows", {"My Tool", "Microdows", "Other"}},
        {"Tool Windows", {"Tool", "Microdows", "Other"}},
        {"Empty", {"Other", "Other", "Other"}},
        {"PHONE Acme X1", {"Other", "Other", "X1-Acme"}},
        {"Longabcx", {"Longabc", "Other", "Other"}},
        {"Long0123456789012345678901234x", {"Other", "Other", "Other"}},  // the bound of 20 holds
        {"", {"Other", "Other", "Other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent);
        EXPECT_EQ(patterns.Match(c.agent), c.expected);
        // Both the fast path and the each-pattern path must keep these rules.
        EXPECT_EQ(patterns.MatchEach(c.agent), c.expected);
    }
}

TEST(AgentPatterns, LeavesOutAPatternTheMatcherCannotTake) {
    const AgentPatterns patterns = AgentPatterns::FromText(R"(
user_agent_parsers:
  - regex: '(Look)(?=ahead)'
  - regex: '(Look)'
os_parsers: []
device_parsers: []
)",
                                                           "inline");
    // The lookahead pattern is counted as skipped, not compiled, and the next pattern still gives
    // "Look".
    EXPECT_EQ(patterns.SkippedCount(), 1u);
    EXPECT_EQ(patterns.PatternCount(), 1u);
    EXPECT_EQ(patterns.Match("Lookahead").family, "Look");
}

TEST(AgentPatterns, AListThatCannotBeReadIsAnErrorNamingTheFile) {
    test::TempDir dir;
    // An unclosed flow sequence, so the YAML itself cannot be parsed.
    test::WriteFile(dir.File("broken.yaml"), "user_agent_parsers: [\n");
    test::WriteFile(dir.File("other.yaml"), "something: else\n");
    // Parses, but user_agent_parsers is a number rather than a list.
    test::WriteFile(dir.File("nolist.yaml"), "user_agent_parsers: 3\nos_parsers: []\ndevice_parsers: []\n");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.File("missing.yaml"), "No such file or directory"},
        {dir.Path().string(), "Is a directory"},
        {dir.File("broken.yaml"), "not a user-agent pattern list"},
        {dir.File("other.yaml"), "not a user-agent pattern list: no user_agent_parsers list"},
        {dir.File("nolist.yaml"), "not a user-agent pattern list: no user_agent_parsers list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            (void)AgentPatterns::Load(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            // Every case, from a missing file to a list of the wrong shape, gives ErrorCode::Io.
            EXPECT_EQ(e.Code(), ErrorCode::Io);
            // rfind at position 0 checks that the message begins with the path and ": ".
            EXPECT_EQ(std::string(e.what()).rfind(c.path + ": ", 0), 0u) << e.what();
            // find only requires the reason somewhere in the message, so further detail after it
            // does not fail the check.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace corvantis
