#pragma once
// The user-agent patterns the field maintains: uap-core's regexes.yaml, three
// ordered lists of regular expressions that name an agent's browser or client
// family, its operating-system family and its device family. In each list the
// first pattern that matches wins, as in the ua-parser libraries that share
// the file; an agent no pattern names is "Other".
//
// An agent meets only the patterns that can match it: every pattern's required
// literals are known after loading, one pass over the agent finds which of them
// it holds, and only patterns whose literals are present (or that require none)
// are run. The patterns run on bytes, so an agent need not be valid UTF-8.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace corvantis {

// Where Debian's uap-core package puts the list.
inline constexpr const char* kDefaultAgentPatternsPath = "/usr/share/uap-core/regexes.yaml";

// The family an agent gets when no pattern of a list matches it.
inline constexpr std::string_view kOtherFamily = "Other";

struct AgentFamilies {
    std::string family{kOtherFamily};  // browser or client: "Chrome", "Googlebot", "curl"
    std::string os{kOtherFamily};      // "Windows", "Mac OS X", "Android"
    std::string device{kOtherFamily};  // "iPhone", "Mac", "Spider"

    bool operator==(const AgentFamilies&) const = default;
};

class AgentPatterns {
public:
    // Reads and compiles the list at `path`. Throws Error (ErrorCode::Io) whose
    // text names the file and the reason when it cannot be read or is not such
    // a list.
    static AgentPatterns Load(const std::string& path = kDefaultAgentPatternsPath);
    // The same from the list's text; `name` names it in errors.
    static AgentPatterns FromText(std::string_view yaml, const std::string& name);

    AgentPatterns(AgentPatterns&&) noexcept;
    AgentPatterns& operator=(AgentPatterns&&) noexcept;
    ~AgentPatterns();

    // Working memory of Match, for a caller that matches many agents: with
    // it, matching one allocates next to nothing. One per thread.
    class Scratch;

    // The three families of `agent`. Safe to call from several threads.
    AgentFamilies Match(std::string_view agent) const;
    AgentFamilies Match(std::string_view agent, Scratch& scratch) const;
    // The same by trying every pattern in order, without the prefilter: the
    // literal reading of the list, kept to check Match against.
    AgentFamilies MatchEach(std::string_view agent) const;

    // Patterns in use, and patterns of the file left out because the matcher
    // cannot compile them (a construct without a linear-time match).
    std::size_t PatternCount() const;
    std::size_t SkippedCount() const;

private:
    struct Impl;
    friend class Scratch;
    explicit AgentPatterns(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

class AgentPatterns::Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

private:
    friend class AgentPatterns;
    struct Buffers;
    std::unique_ptr<Buffers> m_buffers;
};

}  // namespace corvantis
