#pragma once
// What a user agent is: its browser or client, system and device families
// (AgentPatterns), and whether it is a robot: a crawler (the patterns' device
// family "Spider") or a scripted client (a family of res/scripted-clients.txt,
// built into the program).
//
// A log repeats few agents many times, so each distinct agent is classified
// once and its verdict kept; the kept verdicts are bounded in bytes, so a log
// of endlessly new agents costs time, not memory. Not thread-safe: one
// classifier per thread, sharing one AgentPatterns.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "agents/AgentPatterns.h"

namespace corvantis {

struct AgentVerdict {
    AgentFamilies families;
    bool robot = false;
    // What a report calls the agent when it is a robot: its family
    // ("Googlebot", "curl"), or "Spider" for a crawler no family names;
    // empty for a browser.
    std::string robotName;
};

class AgentClassifier {
public:
    static constexpr std::size_t kDefaultCacheBytes = std::size_t{32} << 20;

    explicit AgentClassifier(std::shared_ptr<const AgentPatterns> patterns,
                             std::size_t cacheBytes = kDefaultCacheBytes);
    // Loads the patterns from `patternsPath`; throws Error (ErrorCode::Io)
    // naming the file when it cannot be read.
    explicit AgentClassifier(const std::string& patternsPath = kDefaultAgentPatternsPath,
                             std::size_t cacheBytes = kDefaultCacheBytes);

    // The verdict on `agent`. The reference stays valid until the next call.
    const AgentVerdict& Classify(std::string_view agent);

    // The families of scripted clients, and whether `family` is one.
    const std::unordered_set<std::string>& ScriptedClients() const { return m_scripted; }
    bool IsScriptedClient(std::string_view family) const { return m_scripted.count(std::string(family)) != 0; }

    const AgentPatterns& Patterns() const { return *m_patterns; }
    // Distinct agents whose verdicts are kept, and the bytes they take.
    std::size_t CachedAgents() const { return m_current.size() + m_previous.size(); }
    std::size_t CachedBytes() const { return m_currentBytes + m_previousBytes; }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using Verdicts = std::unordered_map<std::string, AgentVerdict, KeyHash, std::equal_to<>>;

    AgentVerdict Judge(std::string_view agent);
    AgentVerdict& Keep(Verdicts::node_type node);

    std::shared_ptr<const AgentPatterns> m_patterns;
    AgentPatterns::Scratch m_scratch;
    std::unordered_set<std::string> m_scripted;
    // Two generations: a verdict not asked for since the current one began
    // is dropped when it ends, so the recently used stay.
    std::size_t m_generationBytes;
    Verdicts m_current, m_previous;
    std::size_t m_currentBytes = 0, m_previousBytes = 0;
};

}  // namespace corvantis
