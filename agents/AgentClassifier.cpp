/*
 * Decides whether user agents are robots and keeps each verdict in a two-generation cache bounded
 * by estimated bytes. Classify looks an agent up in the current generation first, then in the
 * previous one. A hit in the previous generation is moved into the current one. Only a miss in
 * both calls Judge, which runs the patterns with the classifier's reusable scratch. Every stored
 * entry passes through Keep, which charges the entry's bytes. When the current generation would
 * overflow, Keep drops the previous generation and starts a new one.
 */
#include "agents/AgentClassifier.h"

#include <string_view>

namespace corvantis {
namespace resources {
// res/scripted-clients.txt, built in.
extern const unsigned char scripted_clients[];
extern const std::size_t scripted_clients_size;
}  // namespace resources

namespace {

constexpr std::string_view kCrawlerDevice = "Spider";

// Reads one family per line. Surrounding spaces and tabs and a trailing carriage return are
// trimmed, and blank lines and lines starting with '#' are skipped, so "  curl\r" yields "curl".
std::unordered_set<std::string> ReadScriptedClients() {
    const std::string_view text(reinterpret_cast<const char*>(resources::scripted_clients),
                                resources::scripted_clients_size);
    std::unordered_set<std::string> families;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty() && line.front() != '#') families.emplace(line);
    }
    return families;
}

// What a kept verdict costs beside its texts: the table node, its hash
// bucket and the allocator's share, roughly.
constexpr std::size_t kEntryOverhead = 160;

std::size_t EntryBytes(const std::string& agent, const AgentVerdict& verdict) {
    // Strings of capacity 15 or less count as taking no heap. Longer ones count their capacity
    // plus the terminator, so capacity 31 counts 32 bytes.
    auto heap = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
    return kEntryOverhead + heap(agent) + heap(verdict.families.family) + heap(verdict.families.os) +
           heap(verdict.families.device) + heap(verdict.robotName);
}

}  // namespace

// Each generation gets half the budget, so both together stay near cacheBytes. The default 32 MiB
// allows 16 MiB per generation.
AgentClassifier::AgentClassifier(std::shared_ptr<const AgentPatterns> patterns, std::size_t cacheBytes)
    : m_patterns(std::move(patterns)), m_scripted(ReadScriptedClients()), m_generationBytes(cacheBytes / 2) {}

AgentClassifier::AgentClassifier(const std::string& patternsPath, std::size_t cacheBytes)
    : AgentClassifier(std::make_shared<const AgentPatterns>(AgentPatterns::Load(patternsPath)), cacheBytes) {}

AgentVerdict AgentClassifier::Judge(std::string_view agent) {
    AgentVerdict verdict;
    verdict.families = m_patterns->Match(agent, m_scratch);
    const bool crawler = verdict.families.device == kCrawlerDevice;
    verdict.robot = crawler || m_scripted.count(verdict.families.family) != 0;
    if (verdict.robot) {
        // A crawler whose family is "Other" is named "Spider". Any other robot keeps its family,
        // so a "Googlebot" on the Spider device stays "Googlebot".
        verdict.robotName =
            crawler && verdict.families.family == kOtherFamily ? std::string(kCrawlerDevice) : verdict.families.family;
    }
    return verdict;
}

AgentVerdict& AgentClassifier::Keep(Verdicts::node_type node) {
    const std::size_t bytes = EntryBytes(node.key(), node.mapped());
    // An empty current generation takes the entry even when the entry alone exceeds the budget, so
    // after Keep the current generation always holds the new verdict.
    if (m_currentBytes + bytes > m_generationBytes && !m_current.empty()) {
        m_previous = std::move(m_current);
        m_previousBytes = m_currentBytes;
        m_current = Verdicts();
        m_currentBytes = 0;
    }
    m_currentBytes += bytes;
    return m_current.insert(std::move(node)).position->second;
}

const AgentVerdict& AgentClassifier::Classify(std::string_view agent) {
    if (const auto it = m_current.find(agent); it != m_current.end()) return it->second;
    if (const auto it = m_previous.find(agent); it != m_previous.end()) {
        auto node = m_previous.extract(it);
        m_previousBytes -= EntryBytes(node.key(), node.mapped());
        return Keep(std::move(node));
    }
    // A throwaway map builds the node, so fresh and promoted verdicts reach Keep the same way.
    Verdicts fresh;
    fresh.emplace(std::string(agent), Judge(agent));
    return Keep(fresh.extract(fresh.begin()));
}

}  // namespace corvantis
