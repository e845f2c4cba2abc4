#include "agents/AgentPatterns.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <re2/set.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "agents/LiteralFinder.h"
#include "agents/PatternWidening.h"
#include "base/Error.h"

namespace corvantis {
namespace {

// The file's three lists, in the order a match is decided, and the key of
// each list's replacement text.
enum Section : int { kFamily = 0, kOs = 1, kDevice = 2, kSections = 3 };
constexpr std::array<const char*, kSections> kListNames = {"user_agent_parsers", "os_parsers", "device_parsers"};
constexpr std::array<const char*, kSections> kReplacementKeys = {"family_replacement", "os_replacement",
                                                                 "device_replacement"};

// The memory each compiled pattern may take, program and automaton cache
// together: the list's bounded repetitions need room to compile, and the cap
// keeps a thousand caches bounded against a log of endlessly new agents.
constexpr std::int64_t kPatternMaxMemory = std::int64_t{2} << 20;
// An original runs only on agents its widened form cannot settle; its
// counting automaton needs more room to stay fast.
constexpr std::int64_t kOriginalMaxMemory = std::int64_t{8} << 20;
// The automaton of each list's screened rules meets every agent.
constexpr std::int64_t kScreenMaxMemory = std::int64_t{8} << 20;
// Literals shorter than this are not worth a prefilter entry: nearly every
// agent holds them.
constexpr int kMinAtomLength = 3;

[[noreturn]] void ThrowList(const std::string& name, const std::string& reason) {
    throw Error(ErrorCode::Io, name + ": " + reason);
}

std::string NotAList(const YAML::Exception& e) {
    std::string reason = "not a user-agent pattern list";
    if (!e.mark.is_null()) reason += ", line " + std::to_string(e.mark.line + 1);
    return reason + ": " + e.msg;
}

std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowList(path, std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowList(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) ThrowList(path, std::strerror(EISDIR));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowList(path, std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

re2::RE2::Options PatternOptions(bool ignoreCase, std::int64_t maxMemory) {
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);  // bytes, whatever the agent holds
    options.set_log_errors(false);
    options.set_case_sensitive(!ignoreCase);
    options.set_max_mem(maxMemory);
    return options;
}

std::string_view Text(const re2::StringPiece& piece) {
    return {piece.data(), piece.size()};
}

}  // namespace

struct AgentPatterns::Impl {
    struct Rule {
        int section = kFamily;
        bool hasReplacement = false;
        std::string replacement;
        int captures = 1;  // groups the result needs: 1 for "$1" or no replacement
        // When the widened form (the prefilter's pattern) differs from the
        // pattern as the list writes it: the original, the agent size up to
        // which the widened form is exact, and the checked form with the
        // bounds of its opened repetitions (see PatternWidening.h).
        std::unique_ptr<re2::RE2> original;
        std::size_t exactUpTo = 0;
        std::unique_ptr<re2::RE2> checked;
        std::vector<int> groupOf;
        std::vector<WidenedPattern::Counter> counters;
    };

    // The widened patterns of all three lists, in file order, behind the
    // prefilter of their required literals.
    re2::FilteredRE2 filter{kMinAtomLength};
    LiteralFinder literals;
    std::vector<Rule> rules;  // by pattern id
    std::size_t skipped = 0;

    // The rules no literal rules out (the prefilter passes them for every
    // agent), screened by one automaton: one pass over the agent instead of
    // one each.
    struct Screen {
        std::vector<int> ids;  // ascending; the set's pattern i is rule ids[i]
        std::unique_ptr<re2::RE2::Set> set;
    };
    std::vector<Screen> screens;
    std::vector<int> screenOf;  // by rule id: its screen, or -1

    // The prefilter's answer for a set of literals found: agents of one kind
    // share it whatever their version numbers.
    using Candidates = std::shared_ptr<const std::vector<int>>;
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    mutable std::mutex cacheMutex;
    mutable std::unordered_map<std::string, Candidates, KeyHash, std::equal_to<>> candidatesByLiterals;

    Candidates CandidatesFor(const std::vector<int>& found) const;

    bool Apply(int id, bool exactOnly, std::string_view agent, std::string& out) const;
    // Decides each list by the first of `ids` (ascending) that matches; a
    // screened rule only when `passed` (rule ids) holds it, if given.
    void Decide(const std::vector<int>& ids, const std::vector<int>* passed, bool exactOnly, std::string_view agent,
                AgentFamilies& result) const;
    void BuildScreens();
};

using Groups = std::array<re2::StringPiece, 10>;

// The first `count` groups (group 0 the whole match) of the match of `re`
// that lies exactly on `span`, a part of `agent`.
bool GroupsOn(const re2::RE2& re, std::string_view agent, re2::StringPiece span, re2::StringPiece* groups, int count) {
    const auto begin = static_cast<std::size_t>(span.data() - agent.data());
    return re.Match(re2::StringPiece(agent.data(), agent.size()), begin, begin + span.size(), re2::RE2::ANCHOR_BOTH,
                    groups, count);
}

// The match of `re` in `agent` with its first `wanted` groups. The automaton
// finds where the match lies and the slower group finder runs on that span
// only: asked for groups on a short text, the engine would otherwise try the
// group finder from every position of it.
bool MatchGroups(const re2::RE2& re, std::string_view agent, Groups& groups, int wanted) {
    const re2::StringPiece text(agent.data(), agent.size());
    if (wanted == 0) return re.Match(text, 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
    re2::StringPiece span;
    return re.Match(text, 0, text.size(), re2::RE2::UNANCHORED, &span, 1) &&
           GroupsOn(re, agent, span, groups.data(), wanted + 1);
}

// The groups of the checked form's match on `span` (where the widened form
// matched): true when every opened repetition stayed within its bound there,
// so that the match is the original's; false when only the original can tell.
bool GroupsWithinBounds(const re2::RE2& checked, const std::vector<int>& groupOf,
                        const std::vector<WidenedPattern::Counter>& counters, std::string_view agent,
                        re2::StringPiece span, Groups& groups) {
    constexpr std::size_t kMostGroups = 64;
    const auto total = static_cast<std::size_t>(checked.NumberOfCapturingGroups()) + 1;
    if (total > kMostGroups) return false;
    std::array<re2::StringPiece, kMostGroups> all{};
    if (!GroupsOn(checked, agent, span, all.data(), static_cast<int>(total))) return false;
    for (const WidenedPattern::Counter& counter : counters) {
        if (all[static_cast<std::size_t>(counter.group)].size() > counter.bound) return false;
    }
    for (std::size_t k = 0; k < groups.size() && k < groupOf.size(); ++k) {
        groups[k] = all[static_cast<std::size_t>(groupOf[k])];
    }
    return true;
}

bool AgentPatterns::Impl::Apply(int id, bool exactOnly, std::string_view agent, std::string& out) const {
    const Rule& rule = rules[static_cast<std::size_t>(id)];
    const re2::RE2& widened = filter.GetRE2(id);
    const re2::StringPiece text(agent.data(), agent.size());
    Groups groups{};
    bool matched = false;
    if (exactOnly) {
        // The literal reading: the pattern as the list writes it.
        matched = MatchGroups(rule.original ? *rule.original : widened, agent, groups, rule.captures);
    } else if (!widened.Match(text, 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0)) {
        // The widened automaton alone rejects the agent for the original too.
        return false;
    } else if (!rule.original || agent.size() <= rule.exactUpTo) {
        matched = rule.captures == 0 || MatchGroups(widened, agent, groups, rule.captures);
    } else {
        // Where the widened form matches; a match no longer than every bound
        // is the original's (see PatternWidening.h).
        re2::StringPiece span;
        widened.Match(text, 0, text.size(), re2::RE2::UNANCHORED, &span, 1);
        if (span.size() <= rule.exactUpTo) {
            matched = rule.captures == 0 || GroupsOn(widened, agent, span, groups.data(), rule.captures + 1);
        } else if (rule.checked &&
                   GroupsWithinBounds(*rule.checked, rule.groupOf, rule.counters, agent, span, groups)) {
            matched = true;
        } else {
            matched = MatchGroups(*rule.original, agent, groups, rule.captures);
        }
    }
    if (!matched) return false;

    if (!rule.hasReplacement) {
        out.assign(Text(groups[1]));
    } else if (rule.section != kDevice) {
        // Browser and system lists replace the first "$1" only.
        out = rule.replacement;
        const auto at = out.find("$1");
        if (at != std::string::npos) out.replace(at, 2, Text(groups[1]));
    } else {
        // The device list replaces $1 to $9 and trims the result.
        out.clear();
        const std::string& r = rule.replacement;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i] == '$' && i + 1 < r.size() && r[i + 1] >= '1' && r[i + 1] <= '9') {
                out.append(Text(groups[static_cast<std::size_t>(r[i + 1] - '0')]));
                ++i;
            } else {
                out.push_back(r[i]);
            }
        }
        constexpr const char* kSpace = " \t\r\n\f\v";
        const auto first = out.find_first_not_of(kSpace);
        out.erase(0, first == std::string::npos ? out.size() : first);
        out.erase(out.find_last_not_of(kSpace) + 1);
    }
    if (out.empty()) out = kOtherFamily;
    return true;
}

AgentPatterns::Impl::Candidates AgentPatterns::Impl::CandidatesFor(const std::vector<int>& found) const {
    // Keep the cache of a log of endlessly new kinds of agent bounded.
    constexpr std::size_t kMostCached = 4096;
    const std::string_view key(reinterpret_cast<const char*>(found.data()), found.size() * sizeof(int));
    {
        const std::lock_guard lock(cacheMutex);
        const auto it = candidatesByLiterals.find(key);
        if (it != candidatesByLiterals.end()) return it->second;
    }
    auto candidates = std::make_shared<std::vector<int>>();
    filter.AllPotentials(found, candidates.get());
    std::sort(candidates->begin(), candidates->end());
    const std::lock_guard lock(cacheMutex);
    if (candidatesByLiterals.size() >= kMostCached) candidatesByLiterals.clear();
    candidatesByLiterals.emplace(std::string(key), candidates);
    return candidates;
}

void AgentPatterns::Impl::Decide(const std::vector<int>& ids, const std::vector<int>* passed, bool exactOnly,
                                 std::string_view agent, AgentFamilies& result) const {
    std::array<std::string*, kSections> targets = {&result.family, &result.os, &result.device};
    std::array<bool, kSections> decided{};
    int open = kSections;
    for (const int id : ids) {
        const int section = rules[static_cast<std::size_t>(id)].section;
        if (decided[static_cast<std::size_t>(section)]) continue;
        if (passed && screenOf[static_cast<std::size_t>(id)] >= 0 &&
            std::find(passed->begin(), passed->end(), id) == passed->end())
            continue;
        if (Apply(id, exactOnly, agent, *targets[static_cast<std::size_t>(section)])) {
            decided[static_cast<std::size_t>(section)] = true;
            if (--open == 0) return;
        }
    }
}

void AgentPatterns::Impl::BuildScreens() {
    // (Screening the rules that everyday agents' literals let through as
    // well was tried: on agents of many kinds such an automaton keeps
    // building states and costs more than it saves.)
    Screen screen;
    filter.AllPotentials({}, &screen.ids);
    std::sort(screen.ids.begin(), screen.ids.end());
    screenOf.assign(rules.size(), -1);
    if (screen.ids.empty()) return;
    screen.set = std::make_unique<re2::RE2::Set>(PatternOptions(false, kScreenMaxMemory), re2::RE2::UNANCHORED);
    for (const int id : screen.ids) {
        const re2::RE2& re = filter.GetRE2(id);
        const std::string flags = re.options().case_sensitive() ? "(?:" : "(?i:";
        if (screen.set->Add(flags + re.pattern() + ")", nullptr) < 0) return;  // no screen: each rule runs
    }
    if (!screen.set->Compile()) return;
    for (const int id : screen.ids) screenOf[static_cast<std::size_t>(id)] = 0;
    screens.push_back(std::move(screen));
}

AgentPatterns::AgentPatterns(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AgentPatterns::AgentPatterns(AgentPatterns&&) noexcept = default;
AgentPatterns& AgentPatterns::operator=(AgentPatterns&&) noexcept = default;
AgentPatterns::~AgentPatterns() = default;

AgentPatterns AgentPatterns::Load(const std::string& path) {
    return FromText(ReadWholeFile(path), path);
}

AgentPatterns AgentPatterns::FromText(std::string_view yaml, const std::string& name) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(yaml));
    } catch (const YAML::Exception& e) {
        ThrowList(name, NotAList(e));
    }
    if (!root.IsMap()) ThrowList(name, "not a user-agent pattern list");

    auto impl = std::make_unique<Impl>();
    try {
        for (int section = 0; section < kSections; ++section) {
            const char* listName = kListNames[static_cast<std::size_t>(section)];
            const YAML::Node entries = root[listName];
            if (!entries || !entries.IsSequence())
                ThrowList(name, std::string("not a user-agent pattern list: no ") + listName + " list");
            for (const YAML::Node& entry : entries) {
                const YAML::Node regex = entry["regex"];
                if (!regex || !regex.IsScalar())
                    ThrowList(name, "a pattern without a regex, line " + std::to_string(entry.Mark().line + 1));
                const YAML::Node flag = entry["regex_flag"];
                const bool ignoreCase = flag && flag.IsScalar() && flag.Scalar() == "i";
                const re2::RE2::Options options = PatternOptions(ignoreCase, kPatternMaxMemory);

                Impl::Rule rule;
                rule.section = section;
                const YAML::Node replacement = entry[kReplacementKeys[static_cast<std::size_t>(section)]];
                if (replacement && replacement.IsScalar()) {
                    rule.hasReplacement = true;
                    rule.replacement = replacement.Scalar();
                    rule.captures = 0;
                    for (std::size_t i = 0; i + 1 < rule.replacement.size(); ++i) {
                        const char c = rule.replacement[i + 1];
                        if (rule.replacement[i] != '$' || c < '1' || c > '9') continue;
                        if (section == kDevice || c == '1') rule.captures = std::max(rule.captures, c - '0');
                    }
                }
                // A rule that reads no group asks only whether it matches: its
                // widened form can then prefer the shortest repetitions, whose
                // match is the likeliest to lie within the bounds.
                WidenedPattern widened = WidenBounds(regex.Scalar(), rule.captures == 0);
                if (widened.text != regex.Scalar()) {
                    rule.original =
                        std::make_unique<re2::RE2>(regex.Scalar(), PatternOptions(ignoreCase, kOriginalMaxMemory));
                    rule.exactUpTo = widened.exactUpTo;
                    // Whether a rule that reads no group matches is the
                    // automaton's question alone, faster asked of the original
                    // than read from the checked form's groups.
                    if (!widened.checked.empty() && rule.captures > 0) {
                        rule.checked = std::make_unique<re2::RE2>(widened.checked, options);
                        rule.groupOf = std::move(widened.groupOf);
                        rule.counters = std::move(widened.counters);
                    }
                }
                // A pattern the matcher cannot take (a construct without a
                // linear-time match) is left out rather than failing the list.
                int id = -1;
                if ((rule.original && !rule.original->ok()) || (rule.checked && !rule.checked->ok()) ||
                    impl->filter.Add(widened.text, options, &id) != re2::RE2::NoError) {
                    ++impl->skipped;
                    continue;
                }
                rule.captures = std::min(rule.captures, impl->filter.GetRE2(id).NumberOfCapturingGroups());
                impl->rules.push_back(std::move(rule));
            }
        }
    } catch (const YAML::Exception& e) {
        ThrowList(name, NotAList(e));
    }
    std::vector<std::string> atoms;
    impl->filter.Compile(&atoms);
    impl->literals = LiteralFinder(atoms);
    impl->BuildScreens();
    return AgentPatterns(std::move(impl));
}

struct AgentPatterns::Scratch::Buffers {
    std::vector<int> found;
    std::vector<int> hits;
    std::vector<int> passed;
};

AgentPatterns::Scratch::Scratch() : m_buffers(std::make_unique<Buffers>()) {}
AgentPatterns::Scratch::~Scratch() = default;

AgentFamilies AgentPatterns::Match(std::string_view agent) const {
    Scratch scratch;
    return Match(agent, scratch);
}

AgentFamilies AgentPatterns::Match(std::string_view agent, Scratch& scratch) const {
    Scratch::Buffers& buffers = *scratch.m_buffers;
    m_impl->literals.Find(agent, buffers.found);
    const Impl::Candidates candidates = m_impl->CandidatesFor(buffers.found);
    buffers.passed.clear();
    bool screened = true;
    for (const Impl::Screen& screen : m_impl->screens) {
        re2::RE2::Set::ErrorInfo error{};
        if (!screen.set->Match(re2::StringPiece(agent.data(), agent.size()), &buffers.hits, &error) &&
            error.kind != re2::RE2::Set::kNoError) {
            screened = false;  // the automaton ran out of memory: every rule runs
        }
        for (const int hit : buffers.hits) buffers.passed.push_back(screen.ids[static_cast<std::size_t>(hit)]);
    }
    AgentFamilies result;
    m_impl->Decide(*candidates, screened ? &buffers.passed : nullptr, false, agent, result);
    return result;
}

AgentFamilies AgentPatterns::MatchEach(std::string_view agent) const {
    std::vector<int> all(m_impl->rules.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    AgentFamilies result;
    m_impl->Decide(all, nullptr, true, agent, result);
    return result;
}

std::size_t AgentPatterns::PatternCount() const {
    return m_impl->rules.size();
}
std::size_t AgentPatterns::SkippedCount() const {
    return m_impl->skipped;
}

}  // namespace corvantis
