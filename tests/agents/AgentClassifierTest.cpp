/*
 * Tests AgentClassifier in two ways. With the installed uap-core list, checked for by HaveUapCore,
 * it checks a table of real agents for the robot flag and name, and the built-in list of scripted
 * clients. With small lists given as text, it checks that a device pattern alone can name a
 * crawler, and that the kept verdicts stay within their byte budget while giving the same answers.
 * Loading from a missing path must throw an Error naming the file, the kind that VisitTally's
 * counting thread catches and reports.
 */
#include "agents/AgentClassifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "base/Error.h"

namespace corvantis {
namespace {

bool HaveUapCore() {
    // Tests that need the full list use this through CORVANTIS_NEED_FIXTURES.
    return std::filesystem::exists(kDefaultAgentPatternsPath);
}

std::shared_ptr<const AgentPatterns> Installed() {
    // Loaded once, on first use, and shared by every test that asks, so the large list is read
    // only once per run.
    static const auto patterns = std::make_shared<const AgentPatterns>(AgentPatterns::Load());
    return patterns;
}

// Real agents and the verdict on each: the name a robot goes by, or empty for
// a person's browser. A browser must never be called a robot.
struct Verdict {
    const char* agent;
    // Empty for a browser; the test reads the first character to tell robot from browser.
    const char* robot;
};
// Expected names come from the list's families, not always from the agent's text:
// facebookexternalhit is expected as FacebookBot and python-requests as Python Requests. The empty
// and "-" agents must count as browsers, and the Googlebot agent that copies a mobile Chrome
// string must still count as a robot.
const Verdict kVerdicts[] = {
    // Browsers, on every platform
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
     ""},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 "
     "Edg/120.0.0.0",
     ""},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0", ""},
    {"Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko", ""},
    {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)", ""},
    {"Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.18", ""},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 "
     "OPR/106.0.0.0",
     ""},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "YaBrowser/23.11.0.0 Safari/537.36",
     ""},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 "
     "Vivaldi/6.5.3206.48",
     ""},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
     "Safari/605.1.15",
     ""},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:121.0) Gecko/20100101 Firefox/121.0", ""},
    {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36", ""},
    {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", ""},
    {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
     ""},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
     "Mobile/15E148 Safari/604.1",
     ""},
    {"Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
     "Mobile/15E148 Safari/604.1",
     ""},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1",
     ""},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36",
     ""},
    {"Mozilla/5.0 (Linux; Android 13; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/23.0 "
     "Chrome/115.0.0.0 Mobile Safari/537.36",
     ""},
    {"Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0", ""},
    {"Mozilla/5.0 (Linux; Android 12; Pixel 6) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile "
     "Safari/537.36 [FB_IAB/FB4A;FBAV/444.0.0.34.110;]",
     ""},
    {"Mozilla/5.0 (Windows Phone 10.0; Android 6.0.1; Microsoft; Lumia 950) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/52.0.2743.116 Mobile Safari/537.36 Edge/15.15063",
     ""},
    {"Mozilla/5.0 (Linux; Android 11; KFTRWI) AppleWebKit/537.36 (KHTML, like Gecko) Silk/120.2.4 like "
     "Chrome/120.0.6099.115 Safari/537.36",
     ""},
    {"Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/4.0 "
     "Chrome/76.0.3809.146 TV Safari/537.36",
     ""},
    {"Mozilla/5.0 (PlayStation; PlayStation 5/2.26) AppleWebKit/605.1.15 (KHTML, like Gecko)", ""},
    {"Lynx/2.9.0dev.10 libwww-FM/2.14 SSL-MM/1.4.1 OpenSSL/1.1.1w", ""},
    {"", ""},
    {"-", ""},
    // Crawlers
    {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "Googlebot"},
    {"Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.6099.216 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
     "Googlebot"},
    {"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)", "bingbot"},
    {"Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)", "YandexBot"},
    {"Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)", "Baiduspider"},
    {"DuckDuckBot/1.1; (+http://duckduckgo.com/duckduckbot.html)", "DuckDuckBot"},
    {"Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)", "AhrefsBot"},
    {"Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)", "SemrushBot"},
    {"Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/)", "MJ12bot"},
    {"Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.0; +https://openai.com/gptbot)",
     "GPTBot"},
    {"CCBot/2.0 (https://commoncrawl.org/faq/)", "CCBot"},
    {"facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)", "FacebookBot"},
    {"Twitterbot/1.0", "Twitterbot"},
    {"ia_archiver (+http://www.alexa.com/site/help/webmasters; crawler@alexa.com)", "ia_archiver"},
    {"Mozilla/5.0 (compatible; UptimeRobot/2.0; http://www.uptimerobot.com/)", "UptimeRobot"},
    // Scripted clients
    {"curl/8.5.0", "curl"},
    {"Wget/1.21.3", "Wget"},
    {"python-requests/2.31.0", "Python Requests"},
    {"Python-urllib/3.11", "Python-urllib"},
    {"Go-http-client/1.1", "Go-http-client"},
    {"libwww-perl/6.72", "libwww-perl"},
    {"Apache-HttpClient/4.5.14 (Java/17.0.9)", "Apache-HttpClient"},
    {"okhttp/4.12.0", "okhttp"},
    {"Java/1.8.0_392", "Java"},
    {"Scrapy/2.11.0 (+https://scrapy.org)", "Scrapy"},
    {"Debian APT-HTTP/1.3 (2.6.1)", "Debian APT-HTTP"},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
     "HeadlessChrome/120.0.6099.109 Safari/537.36",
     "HeadlessChrome"},
};

TEST(AgentClassifier, TellsRobotsFromBrowsers) {
    CORVANTIS_NEED_FIXTURES(HaveUapCore(), "uap-core is not installed");
    AgentClassifier classifier(Installed());
    for (const Verdict& v : kVerdicts) {
        // SCOPED_TRACE adds the agent to any failure inside the loop.
        SCOPED_TRACE(v.agent);
        // Classify returns a reference to a kept verdict.
        const AgentVerdict& verdict = classifier.Classify(v.agent);
        EXPECT_EQ(verdict.robot, *v.robot != '\0');
        EXPECT_EQ(verdict.robotName, v.robot);
    }
    // Keeps the table from shrinking below 40 cases.
    EXPECT_GE(std::size(kVerdicts), 40u);
}

TEST(AgentClassifier, ReadsTheBuiltInListOfScriptedClients) {
    CORVANTIS_NEED_FIXTURES(HaveUapCore(), "uap-core is not installed");
    const AgentClassifier classifier(Installed());
    // IsScriptedClient takes family names as Classify gives them, such as "Python Requests"; a
    // comment line of the list and the empty name must not match.
    EXPECT_TRUE(classifier.IsScriptedClient("curl"));
    EXPECT_TRUE(classifier.IsScriptedClient("Python Requests"));
    EXPECT_FALSE(classifier.IsScriptedClient("Chrome"));
    EXPECT_FALSE(classifier.IsScriptedClient("# Command-line and download tools"));
    EXPECT_FALSE(classifier.IsScriptedClient(""));
}

TEST(AgentClassifier, NamesACrawlerWithoutAFamilySpider) {
    // The list has only a device pattern; its replacement is the name "somecrawler" must get, with
    // no family or system to go by.
    const auto patterns = std::make_shared<const AgentPatterns>(AgentPatterns::FromText(R"(
user_agent_parsers: []
os_parsers: []
device_parsers:
  - regex: 'crawl'
    device_replacement: 'Spider'
)",
                                                                                        "inline"));
    AgentClassifier classifier(patterns);
    EXPECT_EQ(classifier.Classify("somecrawler").robotName, "Spider");
    // An agent that matches no pattern is a browser.
    EXPECT_FALSE(classifier.Classify("someone").robot);
}

// A log of endlessly new agents: the kept verdicts stay within their bytes,
// and a verdict asked for again after it was dropped is the same.
TEST(AgentClassifier, KeepsItsVerdictsWithinTheirBytes) {
    const auto patterns = std::make_shared<const AgentPatterns>(AgentPatterns::FromText(R"(
user_agent_parsers:
  - regex: '(curl)/'
os_parsers: []
device_parsers: []
)",
                                                                                        "inline"));
    // A 64 KiB budget; 20,000 agents of about 50 bytes each, around 1 MB in all, force the cache
    // to drop old verdicts many times.
    constexpr std::size_t kBytes = 64 * 1024;
    AgentClassifier classifier(patterns, kBytes);
    std::size_t most = 0;
    for (int i = 0; i < 20000; ++i) {
        // Odd numbers give curl agents, which the list calls robots; even numbers give browser
        // agents, which it does not.
        const std::string agent = (i % 2 ? "curl/" : "browser/") + std::to_string(i) + std::string(40, 'v');
        EXPECT_EQ(classifier.Classify(agent).robot, i % 2 == 1);
        // Tracks the largest cache size seen during the run, not just the size at the end.
        most = std::max(most, classifier.CachedBytes());
    }
    // The cache may pass its budget by at most 1 KiB.
    EXPECT_LE(most, kBytes + 1024);
    // Fewer than all agents kept shows dropping; more than 100 shows the cache still holds many.
    EXPECT_LT(classifier.CachedAgents(), 20000u);
    EXPECT_GT(classifier.CachedAgents(), 100u);
    // This is the agent of i = 1, classified first and long since dropped; classifying it again
    // must give the same verdict.
    EXPECT_TRUE(classifier.Classify("curl/1" + std::string(40, 'v')).robot);
    // Two calls for one kept agent must return the same object.
    EXPECT_EQ(&classifier.Classify("curl/7"), &classifier.Classify("curl/7"));
}

TEST(AgentClassifier, AMissingListIsAnErrorNamingTheFile) {
    test::TempDir dir;
    const std::string path = dir.File("regexes.yaml");
    try {
        // The path names a file never written in the empty directory.
        AgentClassifier classifier(path);
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        // The message is the path, a colon and the system's reason.
        EXPECT_EQ(std::string(e.what()), path + ": No such file or directory");
    }
}

}  // namespace
}  // namespace corvantis
