/*
 * Checks the conversion applied to text before it is written as XML. Valid UTF-8 and tab are kept,
 * and other control bytes and noncharacters become backslash-x hex. Bytes that do not start a
 * valid UTF-8 sequence are read one at a time as single-byte characters. IsXmlSafeText and
 * XmlSafePrefixLength report whether, and from where, conversion would change anything. When
 * nothing changes, the two-argument ToXmlText returns a view of the input and leaves the scratch
 * string untouched.
 */
#include "xml/XmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvantis {
namespace {

using namespace std::string_literals;

struct ConversionRow {
    const char* name;
    std::string input;
    std::string expected;
};

// A backslash in the input gets no special treatment. Only the first byte of a bad sequence is
// taken alone, and decoding resumes at the next byte. In the f4_90 row, 0xF4 becomes C3 B4, 0x90
// is escaped because its table entry is undefined, and each 0x80 is mapped on its own.
const ConversionRow kConversionRows[] = {
    {"empty", "", ""},
    {"ascii", "GET /index.html HTTP/1.1", "GET /index.html HTTP/1.1"},
    {"tab_kept", "a\tb", "a\tb"},
    {"del_kept",
     "a\x7f"
     "b",
     "a\x7f"
     "b"},
    {"nul_escaped", "a\0b"s, "a\\x00b"},
    {"cr_lf_escaped", "a\r\nb", "a\\x0d\\x0ab"},
    {"escape_at_end", "x\x1f", "x\\x1f"},
    {"backslash_unchanged", "C:\\x01\\dir", "C:\\x01\\dir"},
    {"markup_characters_unchanged", "<>&\"']]>", "<>&\"']]>"},
    {"two_byte_utf8", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"four_byte_utf8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"c1_control_as_utf8_kept", "\xc2\x85", "\xc2\x85"},
    {"highest_code_point_kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"ufffd_kept", "\xef\xbf\xbd", "\xef\xbf\xbd"},
    {"noncharacter_fffe_escaped",
     "a\xef\xbf\xbe"
     "b",
     "a\\xef\\xbf\\xbeb"},
    {"noncharacter_ffff_escaped", "\xef\xbf\xbf", "\\xef\\xbf\\xbf"},
    {"latin1_e9_as_windows1252", "caf\xe9", "caf\xc3\xa9"},
    {"latin1_before_ascii", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
    {"euro_sign_80", "\x80", "\xe2\x82\xac"},
    {"windows1252_9f", "\x9f", "\xc5\xb8"},
    {"undefined_81_escaped", "\x81", "\\x81"},
    {"undefined_8d_8f_90_9d_escaped", "\x8d\x8f\x90\x9d", "\\x8d\\x8f\\x90\\x9d"},
    {"nbsp_a0", "\xa0", "\xc2\xa0"},
    {"overlong_c0_af", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
    {"overlong_e0_80_80", "\xe0\x80\x80", "\xc3\xa0\xe2\x82\xac\xe2\x82\xac"},
    {"surrogate_ed_a0_80", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
    {"above_10ffff_f4_90", "\xf4\x90\x80\x80", "\xc3\xb4\\x90\xe2\x82\xac\xe2\x82\xac"},
    {"lead_f5", "\xf5\x80\x80\x80", "\xc3\xb5\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
    {"truncated_e2_82", "\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},
    {"truncated_then_ascii", "\xe2\x82z", "\xc3\xa2\xe2\x80\x9az"},
    {"stray_continuation",
     "a\xbf"
     "b",
     "a\xc2\xbf"
     "b"},
    {"lead_ff", "\xff", "\xc3\xbf"},
    {"valid_after_invalid", "\xe9\xc3\xa9", "\xc3\xa9\xc3\xa9"},
};

// Both overloads must agree. Text counts as safe exactly when conversion leaves it unchanged.
// Every output must itself be safe, so converting twice equals converting once.
TEST(XmlText, ConvertsEachByteSequenceByTheRules) {
    for (const ConversionRow& row : kConversionRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToXmlText(row.input), row.expected);
        std::string scratch;
        EXPECT_EQ(ToXmlText(row.input, scratch), row.expected);
        EXPECT_EQ(IsXmlSafeText(row.input), row.input == row.expected);
        // Converting the output again changes nothing.
        EXPECT_TRUE(IsXmlSafeText(row.expected));
    }
}

// The view points at the input's own bytes, for long ASCII and for mixed valid UTF-8 with a tab.
TEST(XmlText, SafeTextIsReturnedWithoutCopy) {
    const std::string inputs[] = {
        std::string(1000, 'a'),
        "Mozilla/5.0 (X11; Linux x86_64) caf\xc3\xa9 \xe2\x82\xac tab\there",
    };
    for (const std::string& input : inputs) {
        std::string scratch;
        const std::string_view out = ToXmlText(input, scratch);
        EXPECT_EQ(out.data(), input.data());
        EXPECT_EQ(out.size(), input.size());
        EXPECT_TRUE(scratch.empty());
    }
}

// The fast path reads eight bytes at a time; a byte to convert must be found
// at every offset within and across words, and in the tail.
TEST(XmlText, FindsTheFirstByteToConvertAtEveryOffset) {
    // Lengths 1..24 cover zero to three whole 8-byte words plus tails. The bad bytes are a control
    // byte, a lone continuation byte, a lead byte with no continuation, and a line feed.
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char bad : {'\x01', '\x80', '\xe9', '\n'}) {
                std::string input(length, 'q');
                input[at] = bad;
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " byte "
                                                << static_cast<int>(static_cast<unsigned char>(bad)));
                EXPECT_EQ(XmlSafePrefixLength(input), at);
                const std::string converted = ToXmlText(input);
                EXPECT_EQ(converted.substr(0, at), input.substr(0, at));
                // The length-at-1 'q's after the bad byte convert unchanged, so the output ends
                // with them whatever the bad byte grew into.
                EXPECT_EQ(converted.substr(converted.size() - (length - at - 1)), input.substr(at + 1));
            }
        }
    }
}

// Names are checked as decoded UTF-8, so a raw 0xE9 is refused while its two-byte form is
// accepted. Digits, hyphen and period may follow but not start a name. The last row is a valid
// two-byte character that is still refused in first place.
TEST(XmlText, RecognisesXmlNames) {
    const struct {
        std::string_view name;
        bool valid;
    } rows[] = {
        {"visitor", true},
        {"totalKB", true},
        {"_x", true},
        {"a:b", true},
        {"x-1.y", true},
        {"caf\xc3\xa9", true},
        {"\xc3\xa9t\xc3\xa9", true},
        {"", false},
        {"1a", false},
        {"-a", false},
        {".a", false},
        {"a b", false},
        {"a>", false},
        {"a\"", false},
        {"a=", false},
        {"caf\xe9", false},
        {"a\xef\xbf\xbe", false},
        {"\xc2\xb7"
         "a",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(IsXmlName(row.name), row.valid);
    }
}

}  // namespace
}  // namespace corvantis
