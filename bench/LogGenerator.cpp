/*
 * Builds reproducible access-log lines from one SplitMix64 state. The constructor draws a pool of
 * hosts, each with an address, an optional user and an agent index, and then opens three visits.
 * NextLine picks one open visit at random, writes that host's fields, moves a shared clock forward
 * and draws the request, status and referrer. When a visit's line budget runs out, NextLine opens
 * a new visit on a host chosen with a skew toward low indices. All randomness comes from m_state,
 * so the order of draws fixes the whole output for a seed: adding, removing or reordering any draw
 * changes every later line.
 */
#include "bench/LogGenerator.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace corvantis {

namespace {

// Indices 0–9 are browser agents, 10–11 crawlers and 12–13 scripted clients. The constructor's
// agent draw maps onto these index ranges, so entries must stay grouped this way and the count
// must stay 14.
constexpr std::array<std::string_view, 14> kAgents = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 "
    "Safari/537.36 Edg/119.0.2151.97",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
    "Safari/605.1.15",
    "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:120.0) Gecko/20100101 Firefox/120.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.1.2 Mobile/15E148 Safari/604.1",
    "Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.43 "
    "Mobile Safari/537.36",
    "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Mobile "
    "Safari/537.36",
    "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
    "Mobile/15E148 Safari/604.1",
    "Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/118.0.5993.88 "
    "Safari/537.36",
    "Mozilla/5.0 (compatible; ExampleBot/2.1; +http://www.example.com/bot.html)",
    "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; SearchCrawler/1.0; "
    "+http://search.example.org/crawler) Chrome/116.0.1938.76 Safari/537.36",
    "curl/8.4.0",
    "python-requests/2.31.0",
};

// Names for the roughly 4 in 100 hosts that carry a user; every other host logs "-".
constexpr std::array<std::string_view, 10> kUsers = {"alice", "bob",   "carol", "dave", "erin",
                                                     "frank", "grace", "heidi", "ivan", "judy"};

constexpr std::array<std::string_view, 12> kSections = {"blog",  "products", "news",   "docs",  "shop",    "forum",
                                                        "about", "support",  "events", "media", "careers", "help"};

// Slugs shared by page paths, API search queries, static file stems and referrer paths.
constexpr std::array<std::string_view, 16> kWords = {"getting-started",
                                                     "release-notes",
                                                     "summer-sale",
                                                     "how-to-install",
                                                     "pricing",
                                                     "contact",
                                                     "faq",
                                                     "annual-report",
                                                     "team",
                                                     "roadmap",
                                                     "download",
                                                     "security-update",
                                                     "user-guide",
                                                     "tips-and-tricks",
                                                     "changelog",
                                                     "customer-stories"};

// Extensions for the static-asset branch, whose 200 responses get their own size range.
constexpr std::array<std::string_view, 6> kAssets = {".css", ".js", ".png", ".jpg", ".svg", ".woff2"};

// Already joined with '+', so they go into a query string without escaping.
constexpr std::array<std::string_view, 5> kSearchTerms = {"log+analysis", "access+log+viewer", "apache+combined+format",
                                                          "visitor+statistics", "web+server+report"};

// Writes decimal digits without a temporary string. Digits come out least significant first into
// the buffer and are then copied in reverse. The do-while makes a value of 0 yield "0". 24 chars
// covers the 20 digits of the largest uint64_t. Example: 407 fills the buffer with "704" and
// appends "407".
void AppendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (length > 0) out.push_back(digits[--length]);
}

// Zero-pads to exactly two digits. It is correct only for 0–99, which covers the day, hour, minute
// and second fields it is given.
void AppendTwoDigits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// Lowercase hex with no leading zeros, built in reverse like AppendNumber; 16 chars fits any
// 64-bit value. Example: 0x1a2b appends "1a2b", and 0 appends "0".
void AppendHex(std::string& out, std::uint64_t value) {
    constexpr std::string_view kHex = "0123456789abcdef";
    char digits[16];
    int length = 0;
    do {
        digits[length++] = kHex[value & 15];
        value >>= 4;
    } while (value != 0);
    while (length > 0) out.push_back(digits[--length]);
}

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const std::string_view> SampleAgents() {
    return kAgents;
}

// The host count is clamped to at least one, so an argument of 0 still yields one host and every
// later Below(m_hosts.size()) has a nonzero bound. All hosts are drawn before any visit starts.
LogGenerator::LogGenerator(std::size_t hosts, std::uint64_t seed, LogShape shape)
    : m_shape(shape), m_state(seed), m_time(1677628800 + 3600) /* 01/Mar/2023:01:00:00 +0100 */ {
    m_hosts.reserve(std::max<std::size_t>(hosts, 1));
    for (std::size_t i = 0; i < std::max<std::size_t>(hosts, 1); ++i) {
        Host host;
        host.address = MakeAddress();
        // Chance(4) is true for draws 0–3 of 100, so about 4% of hosts get a named user.
        host.user = Chance(4) ? std::string(kUsers[Below(kUsers.size())]) : "-";
        // Browsers for most hosts, some crawlers, a few scripts.
        const auto roll = Below(100);
        // Rolls 0–87 map to a browser index 0–9, rolls 88–95 to a crawler index 10–11, and rolls
        // 96–99 to a script index 12–13, matching the grouping of kAgents.
        host.agent = roll < 88 ? Below(10) : roll < 96 ? 10 + Below(2) : 12 + Below(2);
        m_hosts.push_back(std::move(host));
    }
    // Exactly three visits stay open for the whole run, so at any moment lines interleave from at
    // most three hosts. resize zeroes them, and StartVisit then gives each one a host and a
    // budget.
    m_visits.resize(3);
    for (Visit& visit : m_visits) StartVisit(visit);
}

// SplitMix64: small, fast and the same everywhere, unlike the standard
// library's distributions.
std::uint64_t LogGenerator::Next() {
    // Adds a fixed increment to the state and scrambles the sum, so the state alone determines the
    // sequence and each call moves it forward by one step.
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Maps a 64-bit draw into [0, bound) by taking the high 64 bits of the 128-bit product, with no
// division. Example: a draw of 2^63 with bound 100 gives 50. A bound of 0 always gives 0.
std::size_t LogGenerator::Below(std::size_t bound) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(Next()) * bound) >> 64);
}

// True with probability percent/100; for example, Chance(40) is true for draws 0–39.
bool LogGenerator::Chance(int percent) {
    return Below(100) < static_cast<std::size_t>(percent);
}

// About 85% of addresses are IPv4, 8% are IPv6 under 2001:db8: and 7% are host names. Each branch
// uses a different number of draws, so the branch taken shifts every draw after it.
std::string LogGenerator::MakeAddress() {
    std::string address;
    const auto roll = Below(100);
    if (roll < 85) {
        std::size_t first = 0;
        do {
            // The first octet is 1–223, and 10 and 127 are drawn again, so addresses never start
            // with the private 10 or loopback 127 networks.
            first = 1 + Below(223);
        } while (first == 10 || first == 127);
        AppendNumber(address, first);
        for (int i = 0; i < 3; ++i) {
            address.push_back('.');
            AppendNumber(address, Below(256));
        }
    } else if (roll < 93) {
        address = "2001:db8:";
        // Two random 16-bit groups follow the prefix, then a final group of 1–ffff, so the last
        // group is never zero. Example: draws 0x12, 0xabc and 0x40 give 2001:db8:12:abc::41.
        AppendHex(address, Below(0x10000));
        address.push_back(':');
        AppendHex(address, Below(0x10000));
        address += "::";
        AppendHex(address, 1 + Below(0xffff));
    } else {
        // About 40% of named hosts look like crawl-a-b-c-d.bot.example.com; the rest look like
        // host-a-b-c-d.dsl.example.net.
        const bool crawler = Chance(40);
        address = crawler ? "crawl-" : "host-";
        for (int i = 0; i < 4; ++i) {
            if (i > 0) address.push_back('-');
            AppendNumber(address, Below(256));
        }
        address += crawler ? ".bot.example.com" : ".dsl.example.net";
    }
    return address;
}

void LogGenerator::StartVisit(Visit& visit) {
    // A few busy hosts and a long tail: squaring a uniform draw skews it low.
    const std::size_t draw = Below(m_hosts.size());
    // Computes draw²/n in 128 bits so the square can't overflow; the result is always below n.
    // Example with 5000 hosts: draws 0–70 all land on host 0 (71² is 5041), and a draw of 2500
    // lands on host 1250.
    visit.host = static_cast<std::size_t>(static_cast<unsigned __int128>(draw) * draw / m_hosts.size());
    // A third of visits get a budget of one line; the rest get 1–12 lines, because Below(12) gives
    // 0–11 and one is added. NextLine counts remaining down and reopens the visit when it reaches
    // 0.
    visit.remaining = 1 + static_cast<int>(Below(3) == 0 ? 0 : Below(12));
}

// Moves the shared clock forward by 0–2 seconds per line, so timestamps never go backwards, even
// across interleaved visits. m_time already holds the log's local time, so gmtime_r breaks it down
// unchanged, and the machine's time-zone setting has no effect on the output.
void LogGenerator::AppendTimeStamp(std::string& line) {
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    m_time += static_cast<std::int64_t>(Below(3));
    const std::time_t when = static_cast<std::time_t>(m_time);
    std::tm fields{};
    gmtime_r(&when, &fields);
    line.push_back('[');
    AppendTwoDigits(line, fields.tm_mday);
    line.push_back('/');
    // tm_mon runs from 0 to 11, so it indexes the month names directly.
    line += kMonths[static_cast<std::size_t>(fields.tm_mon)];
    line.push_back('/');
    // tm_year counts years since 1900.
    AppendNumber(line, static_cast<std::uint64_t>(fields.tm_year + 1900));
    line.push_back(':');
    AppendTwoDigits(line, fields.tm_hour);
    line.push_back(':');
    AppendTwoDigits(line, fields.tm_min);
    line.push_back(':');
    AppendTwoDigits(line, fields.tm_sec);
    line += " +0100]";
}

// Writes the quoted request line, then the status and size fields. The method is GET 88% of the
// time, POST 8%, HEAD 3% and OPTIONS 1%.
void LogGenerator::AppendRequestAndStatus(std::string& line) {
    const auto methodRoll = Below(100);
    line += methodRoll < 88 ? "\"GET " : methodRoll < 96 ? "\"POST " : methodRoll < 99 ? "\"HEAD " : "\"OPTIONS ";

    // The section is drawn once per request, before the path kind is known, even for the root and
    // asset kinds that don't use it.
    const std::string_view section = kSections[Below(kSections.size())];
    const auto kind = Below(100);
    bool asset = false;
    // Path kinds by roll: 0–7 root, 8–44 section page, 45–59 PHP query, 60–66 API search, 67–99
    // static asset.
    if (kind < 8) {
        line.push_back('/');
    } else if (kind < 45) {
        line.push_back('/');
        line += section;
        line.push_back('/');
        line += kWords[Below(kWords.size())];
        if (Chance(15)) {
            line += "?utm_source=newsletter&utm_campaign=";
            // Campaign ids run from 2023000 to 2023999.
            AppendNumber(line, 2023000 + Below(1000));
        }
    } else if (kind < 60) {
        line += "/index.php?page=";
        line += section;
        line += "&id=";
        AppendNumber(line, Below(100000));
    } else if (kind < 67) {
        line += "/api/v2/";
        line += section;
        line += "/search?q=";
        line += kWords[Below(kWords.size())];
        line += "&limit=20&offset=";
        // The offset is a multiple of 20 from 0 to 380, matching limit=20 paging.
        AppendNumber(line, Below(20) * 20);
    } else {
        asset = true;
        line += "/static/";
        line += kWords[Below(kWords.size())];
        line.push_back('.');
        // Adding 0x100000 to a 20-bit draw makes the fingerprint always six hex digits; for
        // example, 0x3f becomes "10003f". This draw calls Next directly.
        AppendHex(line, 0x100000 + (Next() & 0xfffff));
        line += kAssets[Below(kAssets.size())];
    }

    const auto protocolRoll = Below(100);
    // HTTP/1.1 78% of the time, HTTP/2.0 17% and HTTP/1.0 5%. Each literal also closes the
    // request's quote.
    line += protocolRoll < 78 ? " HTTP/1.1\" " : protocolRoll < 95 ? " HTTP/2.0\" " : " HTTP/1.0\" ";

    // Out of 1000 draws: 800 give 200, 100 give 304 with size "-", 50 give 404, 35 give 301 or
    // 302, 10 give 206 and 5 give 500.
    const auto statusRoll = Below(1000);
    if (statusRoll < 800) {
        line += "200 ";
        // Assets get 800–90799 bytes; other 200 responses get 2000–61999 bytes.
        AppendNumber(line, asset ? 800 + Below(90000) : 2000 + Below(60000));
    } else if (statusRoll < 900) {
        line += "304 -";
    } else if (statusRoll < 950) {
        line += "404 ";
        AppendNumber(line, 196 + Below(300));
    } else if (statusRoll < 985) {
        line += Chance(50) ? "301 " : "302 ";
        AppendNumber(line, 230 + Below(100));
    } else if (statusRoll < 995) {
        line += "206 ";
        AppendNumber(line, 1 + Below(5000000));
    } else {
        line += "500 ";
        AppendNumber(line, 500 + Below(200));
    }
}

// Writes "-" 45% of the time and a same-site section 45% of the time (half of those with a slug);
// the remaining 10% is a search query. Every branch writes both quotes.
void LogGenerator::AppendReferrer(std::string& line) {
    const auto roll = Below(100);
    if (roll < 45) {
        line += "\"-\"";
    } else if (roll < 90) {
        line += "\"https://www.example.com/";
        line += kSections[Below(kSections.size())];
        if (Chance(50)) {
            line.push_back('/');
            line += kWords[Below(kWords.size())];
        }
        line.push_back('"');
    } else {
        line += "\"https://search.example.org/search?q=";
        line += kSearchTerms[Below(kSearchTerms.size())];
        line += "&hl=en\"";
    }
}

// Picks one of the three open visits at random and writes the fields in combined order. The shape
// changes only the vhost prefix and the user field, and neither draws, so every shape makes the
// same draws and the same requests for a seed.
void LogGenerator::NextLine(std::string& line) {
    Visit& visit = m_visits[Below(m_visits.size())];
    const Host& host = m_hosts[visit.host];
    line.clear();
    if (m_shape == LogShape::VhostCombined)
        line += host.address.size() % 2 ? "www.example.org:80 " : "www.example.org:443 ";
    line += host.address;
    line += " - ";
    // With OddUsers, a named user is bracketed when the address length is odd and gets " doe"
    // appended when it is even. With NginxEmptyUser and no user, nothing is written, which leaves
    // "-  [". Otherwise the user or "-" is written.
    if (host.user != "-" && m_shape == LogShape::OddUsers) {
        line += host.address.size() % 2 ? "[" + host.user + "]" : host.user + " doe";
    } else if (host.user != "-" || m_shape != LogShape::NginxEmptyUser) {
        line += host.user;
    }
    line.push_back(' ');
    AppendTimeStamp(line);
    line.push_back(' ');
    AppendRequestAndStatus(line);
    line.push_back(' ');
    AppendReferrer(line);
    line += " \"";
    line += kAgents[host.agent];
    line.push_back('"');
    // The budget drops after the line is written. A visit with budget 1 therefore gives exactly
    // one line before StartVisit gives it a new host and budget.
    if (--visit.remaining <= 0) StartVisit(visit);
}

// Reuses one line buffer and reserves 240 bytes per line to limit growth. With lines at 0, the
// generator is still built and an empty string is returned.
std::string GenerateLog(std::size_t lines, std::size_t hosts, std::uint64_t seed, LogShape shape) {
    LogGenerator generator(hosts, seed, shape);
    std::string log;
    std::string line;
    log.reserve(lines * 240);
    for (std::size_t i = 0; i < lines; ++i) {
        generator.NextLine(line);
        log += line;
        log.push_back('\n');
    }
    return log;
}

}  // namespace corvantis
