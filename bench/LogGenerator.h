#pragma once
// A seeded generator of realistic Apache combined access-log lines for
// benchmarks: the same seed gives the same log on every platform.
//
// Hosts are mostly IPv4 addresses, some IPv6 addresses and host names, with a
// few busy hosts and a long tail. Requests come in visits of several lines from
// one host, a few visits interleaved, so consecutive lines from the same host
// are common. Lines average about 235 bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

// How the lines are written; the requests are the same for one seed.
enum class LogShape {
    Combined,        // the combined format
    VhostCombined,   // each line after the virtual host and port "www.example.org:80 "
    NginxEmptyUser,  // nginx with an empty user field: "-  [" where combined has "- - ["
    OddUsers,        // combined whose named users hold a blank ("alice doe") or brackets ("[bob]")
};

class LogGenerator {
public:
    LogGenerator(std::size_t hosts, std::uint64_t seed, LogShape shape = LogShape::Combined);

    // Replaces `line` with the next line, without line end.
    void NextLine(std::string& line);

private:
    struct Host {
        std::string address;
        std::string user;  // "-" for most
        std::size_t agent;
    };
    struct Visit {
        std::size_t host = 0;
        int remaining = 0;
    };

    std::uint64_t Next();
    std::size_t Below(std::size_t bound);
    bool Chance(int percent);
    std::string MakeAddress();
    void StartVisit(Visit& visit);
    void AppendTimeStamp(std::string& line);
    void AppendRequestAndStatus(std::string& line);
    void AppendReferrer(std::string& line);

    LogShape m_shape;
    std::uint64_t m_state;
    std::vector<Host> m_hosts;
    std::vector<Visit> m_visits;
    std::int64_t m_time;  // seconds since 1970, the log's local time
};

// The user agents the generated lines carry: browsers, crawlers, scripted clients.
std::span<const std::string_view> SampleAgents();

// `lines` lines over `hosts` hosts, each line ended by "\n".
std::string GenerateLog(std::size_t lines, std::size_t hosts, std::uint64_t seed, LogShape shape = LogShape::Combined);

}  // namespace corvantis
