/*
 * Checks LiteralFinder, built from a list of literals, whose Find fills a vector with the indices
 * of the literals occurring in a text. One test uses hand-picked texts with nested literals and
 * upper case; the other compares the finder with FindEach, a per-literal search, over random
 * texts. One result vector is reused across calls, so Find must leave only the current call's
 * indices in it.
 */
#include "agents/LiteralFinder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corvantis {
namespace {

// The literal reading: every literal searched for on its own.
std::vector<int> FindEach(const std::vector<std::string>& literals, std::string text) {
    // Only ASCII A to Z are lowered, and only in the text, so an upper-case literal could never
    // match here.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::vector<int> found;
    for (std::size_t i = 0; i < literals.size(); ++i) {
        if (text.find(literals[i]) != std::string::npos) found.push_back(static_cast<int>(i));
    }
    return found;
}

TEST(LiteralFinder, FindsOverlappingNestedAndCaseFoldedLiterals) {
    const std::vector<std::string> literals = {"bot", "googlebot", "ogle", "he", "she", "hers", "a/1", "\xe9t\xe9"};
    const LiteralFinder finder(literals);
    const struct {
        const char* text;
        std::vector<int> found;
    } cases[] = {
        {"", {}},
        {"Mozilla/5.0 (compatible; Googlebot/2.1)", {0, 1, 2}},
        {"ushers", {3, 4, 5}},
        {"SHE", {3, 4}},
        {"HA/1 x", {6}},
        {"\xc9t\xe9 \xe9t\xe9", {7}},  // only ASCII letters fold
        {"b o t", {}},
    };
    // Reused across cases: after "ushers" gives {3, 4, 5}, "SHE" must give {3, 4} with the 5 gone.
    std::vector<int> found;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        finder.Find(c.text, found);
        EXPECT_EQ(found, c.found);
    }
}

TEST(LiteralFinder, AgreesWithSearchingEachLiteralOnRandomTexts) {
    std::mt19937 random(16);
    const std::string alphabet = "abcAB/. ";
    auto randomText = [&](std::size_t size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) text += alphabet[random() % alphabet.size()];
        return text;
    };
    std::vector<std::string> literals;
    for (int i = 0; i < 60; ++i) {
        // Literals of 1 to 4 characters from an eight-character alphabet, so duplicates among the
        // 60 are likely; they are lowered because only the text is folded.
        std::string literal = randomText(1 + random() % 4);
        for (char& c : literal) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        literals.push_back(literal);
    }
    const LiteralFinder finder(literals);
    std::vector<int> found;
    for (int round = 0; round < 500; ++round) {
        const std::string text = randomText(random() % 40);
        finder.Find(text, found);
        std::vector<int> expected;
        // Equal literals: the finder reports the first of them.
        for (const int i : FindEach(literals, text)) {
            // Example: if literals 3 and 9 are both "ab", only 3 is expected.
            bool first = true;
            for (int j = 0; j < i; ++j)
                first = first && literals[static_cast<std::size_t>(j)] != literals[static_cast<std::size_t>(i)];
            if (first) expected.push_back(i);
        }
        ASSERT_EQ(found, expected) << text;
    }
}

}  // namespace
}  // namespace corvantis
