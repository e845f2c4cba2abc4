#pragma once
// The user-agent list bounds its repetitions (".{0,200}", "[^;]{1,100}") to
// tame backtracking engines. For an automaton a bound is costly instead: it
// counts, so the automaton needs a state per count, and on endlessly new
// agents it keeps building states as slowly as it would simulate them.
// Opening each wide bound X{m,n} to X{m,} gives a pattern that matches
// whenever the original does, and runs as a small automaton. Its matches
// tell the original's exactly in three ways:
//  - an agent the widened pattern rejects, the original rejects too;
//  - on an agent no longer than every opened bound, the two are the same
//    pattern: each repetition takes at least one byte there, so it can never
//    pass its bound, and both find the same match with the same groups;
//  - when the widened pattern's best match repeats each opened X no more
//    often than its bound, that match is the original's best match too: the
//    original's matches are the widened one's within the bounds, preferred in
//    the same order. The checked form below captures every opened repetition
//    so that its count can be read.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace corvantis {

struct WidenedPattern {
    // The pattern with its wide bounds opened; equal to the original when it
    // has none.
    std::string text;
    // The widened pattern gives the original's match on agents of at most
    // this many bytes: the smallest bound it opened (the largest size_t when
    // it opened none, 0 when an opened repetition was of a group, whose
    // length this reading does not know).
    std::size_t exactUpTo = std::numeric_limits<std::size_t>::max();

    // The widened pattern with each opened repetition of one byte in a group
    // of its own; empty when a count cannot be read so (a repetition of a
    // group, or one inside a repeated group, which keeps its last round only).
    std::string checked;
    // Group k of the original is group groupOf[k] of the checked form (k >= 1).
    std::vector<int> groupOf;
    struct Counter {
        int group;          // in the checked form; its length in bytes is the count
        std::size_t bound;  // the original's bound
    };
    std::vector<Counter> counters;
};

// `preferFewer` makes the opened repetitions take as few rounds as they can,
// for a caller that asks only whether the pattern matches (the groups then
// change, the matching agents do not): the smallest counts are the likeliest
// to be within the bounds.
WidenedPattern WidenBounds(const std::string& pattern, bool preferFewer = false);

}  // namespace corvantis
