/*
 * Rewrites a regular expression so that each bounded repetition whose upper bound exceeds
 * kWideBound becomes open-ended. It builds two strings side by side: `out`, the widened pattern,
 * and `checked`, the same pattern with each opened repetition wrapped in a new capturing group.
 * One left-to-right scan tracks the last atom a quantifier could apply to, with its start in both
 * strings and whether it is a group holding an opened repetition. A stack of open groups lets an
 * opened bound mark every enclosing group. After the scan, NumberGroups maps the original's groups
 * into the checked form and records each counter's group; when some count could not be read from a
 * capture, the checked form and counters are dropped.
 */
#include "agents/PatternWidening.h"

#include <algorithm>
#include <cstdlib>

namespace corvantis {
namespace {

// Bounds up to this are left alone: they cost the automaton little.
constexpr std::size_t kWideBound = 8;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A repetition count "{m}", "{m,}" or "{m,n}" starting at pattern[at] == '{':
// where it ends (the index of '}'), or 0 when the brace is a plain character.
struct Braces {
    // Zero means "not a repetition": a real '}' always lies after the '{' at `at`, so it can never
    // be at index 0.
    std::size_t end = 0;
    // Kept as text so the opened form can copy the lower bound back verbatim.
    std::string min;
    std::size_t max = 0;  // 0 when open or exact
    bool hasMax = false;
};
// Needs at least one digit before ',' or '}', so "{,5}" and "{}" read as plain braces. Example:
// "{2,10}" at 0 gives min "2", max 10, hasMax true, end 5; "{3}" and "{3,}" leave hasMax false, so
// they are never widened.
Braces ReadBraces(const std::string& pattern, std::size_t at) {
    Braces b;
    std::size_t k = at + 1;
    const std::size_t minStart = k;
    while (k < pattern.size() && IsDigit(pattern[k])) ++k;
    if (k == minStart || k >= pattern.size()) return {};
    b.min = pattern.substr(minStart, k - minStart);
    if (pattern[k] == ',') {
        const std::size_t maxStart = ++k;
        while (k < pattern.size() && IsDigit(pattern[k])) ++k;
        if (k > maxStart) {
            // More than nine digits makes the brace plain; nine digits keep the value below 10^9,
            // within what strtoul returns.
            if (k - maxStart > 9) return {};
            b.max = std::strtoul(pattern.substr(maxStart, k - maxStart).c_str(), nullptr, 10);
            b.hasMax = true;
        }
    }
    if (k >= pattern.size() || pattern[k] != '}') return {};
    b.end = k;
    return b;
}

// The index of the "]" that closes the class opening at pattern[at] == '['.
std::size_t ClassEnd(const std::string& pattern, std::size_t at) {
    std::size_t k = at + 1;
    // The '^' of a negated class and a ']' right after it are members, not the end. Example:
    // "[]a]" at 0 skips index 1 and returns 3.
    if (k < pattern.size() && pattern[k] == '^') ++k;
    if (k < pattern.size() && pattern[k] == ']') ++k;  // a "]" first is a member
    for (; k < pattern.size(); ++k) {
        // A backslash skips the next character, so "\]" does not close the class.
        if (pattern[k] == '\\') {
            ++k;
        } else if (pattern[k] == ']') {
            return k;
        }
    }
    return pattern.size() - 1;  // unclosed: the engine refuses the pattern anyway
}

// Numbers the capturing groups of `text` in order: the ones opened at
// `counterAt` are counters, the others the original's groups.
void NumberGroups(const std::string& text, const std::vector<std::size_t>& counterAt, WidenedPattern& result) {
    // Slot 0 stands for the whole match and maps to 0, so groupOf[k] lines up with original group
    // k.
    result.groupOf.assign(1, 0);
    int number = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\') {
            ++k;
        } else if (text[k] == '[') {
            k = ClassEnd(text, k);
        } else if (text[k] == '(' && (k + 1 >= text.size() || text[k + 1] != '?')) {
            ++number;
            const auto counter = std::find(counterAt.begin(), counterAt.end(), k);
            if (counter == counterAt.end()) {
                result.groupOf.push_back(number);
            } else {
                // counterAt and counters were pushed together, so the same index names the same
                // counter.
                result.counters[static_cast<std::size_t>(counter - counterAt.begin())].group = number;
            }
        }
    }
}

}  // namespace

WidenedPattern WidenBounds(const std::string& pattern, bool preferFewer) {
    WidenedPattern result;
    std::string& out = result.text;
    std::string checked;
    bool checkable = true;

    // Where each open group's '(' sits in both strings; hasCounter is set once a bound inside it
    // is opened.
    struct Group {
        std::size_t outStart, checkedStart;
        bool hasCounter = false;
    };
    std::vector<Group> open;
    std::vector<std::size_t> counterAt;  // where each counter's group opens in `checked`

    // The last thing a repetition would apply to.
    bool haveAtom = false;
    bool atomIsGroup = false;
    bool atomHasCounter = false;
    std::size_t atomOut = 0, atomChecked = 0;
    auto startAtom = [&](bool isGroup, bool hasCounter, std::size_t inOut, std::size_t inChecked) {
        haveAtom = true;
        atomIsGroup = isGroup;
        atomHasCounter = hasCounter;
        atomOut = inOut;
        atomChecked = inChecked;
    };
    // Copies the same source range into both strings, so they differ only by the parentheses
    // inserted around counters.
    auto copy = [&](std::size_t from, std::size_t to) {
        out.append(pattern, from, to - from);
        checked.append(pattern, from, to - from);
    };

    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // An escape and its next character form one atom; a trailing lone backslash falls through
        // to the plain-character case.
        if (c == '\\' && i + 1 < pattern.size()) {
            startAtom(false, false, out.size(), checked.size());
            copy(i, i + 2);
            ++i;
        } else if (c == '[') {
            const std::size_t end = ClassEnd(pattern, i);
            startAtom(false, false, out.size(), checked.size());
            copy(i, end + 1);
            i = end;
        } else if (c == '(') {
            // Nothing inside the new group yet for a quantifier to apply to.
            open.push_back({out.size(), checked.size()});
            copy(i, i + 1);
            haveAtom = false;
        } else if (c == ')' && !open.empty()) {
            const Group group = open.back();
            open.pop_back();
            copy(i, i + 1);
            // The whole group, from its '(', becomes the atom a following quantifier repeats.
            startAtom(true, group.hasCounter, group.outStart, group.checkedStart);
        } else if (c == '{' && haveAtom && ReadBraces(pattern, i).end != 0) {
            const Braces braces = ReadBraces(pattern, i);
            // A lazy '?' after '}' belongs to the repetition and is consumed with it.
            const bool lazy = braces.end + 1 < pattern.size() && pattern[braces.end + 1] == '?';
            const std::size_t next = braces.end + (lazy ? 2 : 1);
            // Example: "a{1,200}" gives out "a{1,}", checked "(a{1,})", a counter with bound 200,
            // and exactUpTo at most 200.
            if (braces.hasMax && braces.max > kWideBound) {
                const std::string opened = "{" + braces.min + ",}";
                out += opened;
                if (lazy || preferFewer) out += '?';
                if (atomIsGroup) {
                    // The length of one round of a group is unknown, so no agent length is proven
                    // exact and no count can be read.
                    result.exactUpTo = 0;
                    checkable = false;
                } else {
                    result.exactUpTo = std::min(result.exactUpTo, braces.max);
                }
                // Inserting '(' at atomChecked shifts every recorded counter position at or after
                // it by one.
                for (std::size_t& at : counterAt) {
                    if (at >= atomChecked) ++at;
                }
                checked.insert(checked.begin() + static_cast<std::ptrdiff_t>(atomChecked), '(');
                counterAt.push_back(atomChecked);
                result.counters.push_back({0, braces.max});
                checked += opened;
                if (lazy || preferFewer) checked += '?';
                checked += ')';
                // Every enclosing group now holds a counter, so repeating any of them later makes
                // its counts unreadable.
                for (Group& group : open) group.hasCounter = true;
            } else {
                // A repeated group keeps only its last round in its captures.
                if (atomIsGroup && atomHasCounter) checkable = false;
                copy(i, next);
            }
            // A quantifier consumes the atom: in "a{2}{3}" the second brace is copied as plain
            // text.
            haveAtom = false;
            i = next - 1;
        } else if (c == '*' || c == '+') {
            // '?' is not included: it gives at most one round, so no earlier round is lost.
            if (haveAtom && atomIsGroup && atomHasCounter) checkable = false;
            copy(i, i + 1);
            haveAtom = false;
        } else if (c == '?' || c == '|' || c == '^' || c == '$') {
            copy(i, i + 1);
            haveAtom = false;
        } else {
            startAtom(false, false, out.size(), checked.size());
            copy(i, i + 1);
        }
    }

    // The checked form is kept only when some bound was opened and every count stays readable;
    // otherwise `checked` and groupOf stay empty.
    if (checkable && !result.counters.empty()) {
        result.checked = std::move(checked);
        NumberGroups(result.checked, counterAt, result);
    } else {
        result.counters.clear();
    }
    return result;
}

}  // namespace corvantis
