// Adversarial text written as attribute and element text: the saved file
// must satisfy an independent parser, and read back to the converted text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xml/XmlCursor.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One case: a name for traces, the raw bytes stored, and the text expected after saving and
// loading.
struct Row {
    std::string name;
    std::string input;
    std::string expected;
};

// Formats a byte as backslash, x and two lowercase hex digits, the form the conversion uses for
// escaped bytes; 0x0d gives "\x0d". The 8-byte buffer holds the four characters and the
// terminator.
std::string Hex(unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// Windows-1252 for 0x80..0x9F, written out independently of the code under
// test; empty marks the five undefined bytes.
const char* const kWindows1252[32] = {
    "\xe2\x82\xac",
    "",
    "\xe2\x80\x9a",
    "\xc6\x92",
    "\xe2\x80\x9e",
    "\xe2\x80\xa6",
    "\xe2\x80\xa0",
    "\xe2\x80\xa1",
    "\xcb\x86",
    "\xe2\x80\xb0",
    "\xc5\xa0",
    "\xe2\x80\xb9",
    "\xc5\x92",
    "",
    "\xc5\xbd",
    "",
    "",
    "\xe2\x80\x98",
    "\xe2\x80\x99",
    "\xe2\x80\x9c",
    "\xe2\x80\x9d",
    "\xe2\x80\xa2",
    "\xe2\x80\x93",
    "\xe2\x80\x94",
    "\xcb\x9c",
    "\xe2\x84\xa2",
    "\xc5\xa1",
    "\xe2\x80\xba",
    "\xc5\x93",
    "",
    "\xc5\xbe",
    "\xc5\xb8",
};

// Each single byte between two letters, as it must read afterwards.
std::string ExpectedForByte(unsigned byte) {
    // Tab and 0x20..0x7F stay as they are. Other control bytes, line feed included, are escaped.
    // 0x80..0x9F go through the table, or are escaped where its entry is empty. 0xA0..0xFF become
    // two-byte UTF-8: 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
    if (byte == '\t' || (byte >= 0x20 && byte < 0x80)) return std::string(1, static_cast<char>(byte));
    if (byte < 0x20) return Hex(byte);
    if (byte < 0xA0) {
        const std::string mapped = kWindows1252[byte - 0x80];
        return mapped.empty() ? Hex(byte) : mapped;
    }
    // Latin-1 A0..FF: U+00A0..U+00FF in UTF-8.
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

std::vector<Row> AdversarialRows() {
    // The s suffix keeps the embedded NUL; a plain literal would end the std::string there.
    std::vector<Row> rows = {
        {"markup", "<>&\"'", "<>&\"'"},
        {"cdata_end", "]]>", "]]>"},
        {"attribute_breakout", "\" x=\"y", "\" x=\"y"},
        {"comment_and_pi_lookalikes", "<!-- --> <?pi?>", "<!-- --> <?pi?>"},
        {"entity_lookalike", "&amp; &#1; &e;", "&amp; &#1; &e;"},
        {"leading_and_trailing_blanks", "  a  ", "  a  "},
        {"regression_blanks_only_text_kept", "   ", "   "},
        {"tab_only", "\t", "\t"},
        {"tab_cr_lf", "a\tb\rc\nd", "a\tb\\x0dc\\x0ad"},
        {"noncharacter_fffe", "\xef\xbf\xbe", "\\xef\\xbf\\xbe"},
        {"surrogate_ed_a0_80", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        {"overlong_c0_af", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"above_unicode_f5", "\xf5\x80\x80\x80", "\xc3\xb5\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
        {"truncated_e2_82", "\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},
        {"latin1_cafe", "caf\xe9", "caf\xc3\xa9"},
        {"valid_utf8_mixed", "\xe2\x82\xac \xf0\x9f\x98\x80 \xc2\x85", "\xe2\x82\xac \xf0\x9f\x98\x80 \xc2\x85"},
        {"nul_inside", "a\0b"s, "a\\x00b"},
    };
    // All 256 single bytes, each placed between 'a' and 'z' so that handling at the start or end
    // of text cannot hide a case. substr(2) drops the backslash and x from the name, giving e.g.
    // byte_e9.
    for (unsigned byte = 0; byte < 256; ++byte) {
        rows.push_back(
            {"byte_" + Hex(byte).substr(2), "a"s + static_cast<char>(byte) + "z", "a" + ExpectedForByte(byte) + "z"});
    }
    return rows;
}

// system returns 0 only when the command exits with status 0; its output is discarded.
bool HaveXmllint() {
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

// Every row goes into one file, both as element text and as an attribute value. An outside parser
// must accept the file. Reloading must then give each expected text in order, with no extra row.
TEST(XmlRoundTrip, AdversarialTextSavesAsWellFormedXmlAndReadsBack) {
    if (!HaveXmllint()) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    const std::vector<Row> rows = AdversarialRows();
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.AddElement("rows"));
    ASSERT_TRUE(cursor.EnterElement());
    for (const Row& row : rows) {
        ASSERT_TRUE(cursor.AddElement("row", row.input));
        ASSERT_TRUE(cursor.SetAttributeText(cursor.GetCurrentElement(), "value", row.input));
    }
    std::string dir = (fs::path(::testing::TempDir()) / "roundtrip-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const fs::path path = fs::path(dir) / "rows.xml";
    ASSERT_TRUE(cursor.SaveToFile(path));

    // The single quotes pass the path to the shell as one argument.
    const std::string command = "xmllint --noout '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint rejected " << path;

    CXmlCursor loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path)) << loaded.GetLastError();
    ASSERT_TRUE(loaded.FindElement("rows"));
    ASSERT_TRUE(loaded.EnterElement());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(loaded.FindElement("row"));
        EXPECT_EQ(loaded.GetAttributeText("value"), row.expected);
        EXPECT_EQ(loaded.GetElementText(), row.expected);
    }
    // Rows are found one after another, so after the last one no further row may remain.
    EXPECT_FALSE(loaded.FindElement("row"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corvantis
