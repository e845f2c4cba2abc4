/*
 * Tests for CXmlCursor, a DOM cursor that walks a document one level at a time, holding on each
 * level a current element and, for the element it stands on, a remembered child position that
 * EnterElement resumes from. The XmlCursorTest fixture loads inline text and moves with
 * FindElement, EnterElement, LeaveElement and the three resets. The free-standing tests build
 * documents with AddElement and the attribute setters, and compare the result with the text Body
 * returns. Further cases check which calls throw Error and which return false, how read-back text
 * is turned into valid UTF-8, and what a failed load leaves behind.
 */
#include "xml/XmlCursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/xml/XmlTestUtil.h"

namespace corvantis {
namespace {

using testing::Body;
using testing::CurrentId;

// A cursor over one inline document.
class XmlCursorTest : public ::testing::Test {
protected:
    // A failed load records the failure with the parser's message but ends only this helper, not
    // the calling test, because gtest's ASSERT returns from the function it is written in.
    void Load(std::string_view xml) { ASSERT_TRUE(m_cursor.SetDocumentText(xml)) << m_cursor.GetLastError(); }
    // Stands on the root element and goes inside it.
    void EnterRoot() {
        // With no name, FindElement matches any element; at document level the only element is the
        // root.
        ASSERT_TRUE(m_cursor.FindElement());
        ASSERT_TRUE(m_cursor.EnterElement());
    }
    // Each successful FindElement continues after the previous match, so the ids come out in
    // document order; after the final failing call the cursor stays on the last match.
    std::vector<std::string> FindAll(std::string_view name) {
        std::vector<std::string> ids;
        while (m_cursor.FindElement(name)) ids.push_back(CurrentId(m_cursor));
        return ids;
    }

    CXmlCursor m_cursor;
};

// Declaration, comment and processing instruction before the root, and text, comment, processing
// instruction and CDATA inside it, all have to be passed over, leaving a and b as the only
// elements found.
TEST_F(XmlCursorTest, FindElementSkipsTextCommentsAndProcessingInstructions) {
    Load(
        "<?xml version=\"1.0\"?><!-- c --><?app x?><r id=\"r\">text<!-- c --><?app y?>"
        "<![CDATA[z]]><a id=\"a\"/>more<b id=\"b\"/></r>");
    ASSERT_TRUE(m_cursor.FindElement("r"));
    EXPECT_EQ(CurrentId(m_cursor), "r");
    ASSERT_TRUE(m_cursor.EnterElement());
    // `{}` gives an empty name, which matches any element, as the next test shows with "".
    EXPECT_EQ(FindAll({}), (std::vector<std::string>{"a", "b"}));
}

TEST_F(XmlCursorTest, EmptyNameMatchesAnyElementInOrder) {
    Load("<r><a id=\"1\"/><b id=\"2\"/><a id=\"3\"/></r>");
    EnterRoot();
    EXPECT_EQ(FindAll(""), (std::vector<std::string>{"1", "2", "3"}));
}

// The prefix in v:visitor is part of the name: only the whole text "v:visitor" matches, and
// "visito" or "visitors" match neither element.
TEST_F(XmlCursorTest, FindElementIsCaseSensitiveAndComparesWholeNames) {
    Load("<r><visitor id=\"1\"/><v:visitor id=\"2\"/></r>");
    EnterRoot();
    EXPECT_FALSE(m_cursor.FindElement("Visitor"));
    EXPECT_FALSE(m_cursor.FindElement("visito"));
    EXPECT_FALSE(m_cursor.FindElement("visitors"));
    ASSERT_TRUE(m_cursor.FindElement("v:visitor"));
    EXPECT_EQ(CurrentId(m_cursor), "2");
}

// A search never wraps to the level start. After x is found, w lies behind the cursor, so
// FindElement("w") fails and the cursor stays on x.
TEST_F(XmlCursorTest, FailedFindLeavesTheCursorOnTheLastMatch) {
    Load("<r><v id=\"1\"/><w id=\"w\"/><v id=\"2\"/><x id=\"x\"/></r>");
    EnterRoot();
    EXPECT_EQ(FindAll("v"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(CurrentId(m_cursor), "2");
    // The next search goes on after it, not from the start.
    ASSERT_TRUE(m_cursor.FindElement("x"));
    EXPECT_FALSE(m_cursor.FindElement("w"));
    EXPECT_EQ(CurrentId(m_cursor), "x");
}

// With no match yet, a failed find leaves no current element, so reading an attribute throws; the
// next search still begins at the level start.
TEST_F(XmlCursorTest, FailedFindBeforeAnyMatchKeepsTheLevelStart) {
    Load("<r><a id=\"a\"/></r>");
    EnterRoot();
    EXPECT_FALSE(m_cursor.FindElement("missing"));
    EXPECT_THROW(m_cursor.GetAttributeText("id"), Error);  // still no current element
    ASSERT_TRUE(m_cursor.FindElement("a"));
}

// LeaveElement moves up to the parent and keeps the child the cursor stood on as the parent's
// remembered child, which a later EnterElement resumes on.
TEST_F(XmlCursorTest, LeaveThenEnterReturnsToTheSameElement) {
    Load("<r><a id=\"a\"><x id=\"x\"/><y id=\"y\"/></a><b id=\"b\"/></r>");
    EnterRoot();
    ASSERT_TRUE(m_cursor.FindElement("a"));
    ASSERT_TRUE(m_cursor.EnterElement());
    ASSERT_TRUE(m_cursor.FindElement("x"));
    ASSERT_TRUE(m_cursor.LeaveElement());
    EXPECT_EQ(CurrentId(m_cursor), "a");
    // Back inside, the cursor resumes on x and goes on with y.
    ASSERT_TRUE(m_cursor.EnterElement());
    EXPECT_EQ(CurrentId(m_cursor), "x");
    ASSERT_TRUE(m_cursor.FindElement());
    EXPECT_EQ(CurrentId(m_cursor), "y");
    ASSERT_TRUE(m_cursor.LeaveElement());
    // After leaving, the level continues after a.
    ASSERT_TRUE(m_cursor.FindElement());
    EXPECT_EQ(CurrentId(m_cursor), "b");
}

// Entering an element for the first time leaves no current element inside it until FindElement
// finds one, so GetAttributeText throws.
TEST_F(XmlCursorTest, EnterWithoutRememberedChildStartsAtTheFirstChild) {
    Load("<r><a id=\"a\"><x id=\"x\"/></a></r>");
    EnterRoot();
    ASSERT_TRUE(m_cursor.FindElement("a"));
    ASSERT_TRUE(m_cursor.EnterElement());
    EXPECT_THROW(m_cursor.GetAttributeText("id"), Error);
    ASSERT_TRUE(m_cursor.FindElement());
    EXPECT_EQ(CurrentId(m_cursor), "x");
    // Nothing inside x: entering works, the level is empty.
    ASSERT_TRUE(m_cursor.EnterElement());
    EXPECT_FALSE(m_cursor.FindElement());
}

// Leaving fails both at document level and on the root, because the root has no element parent;
// the cursor stays where it was.
TEST_F(XmlCursorTest, LeaveReturnsFalseAtDocumentLevelAndOnTheRoot) {
    Load("<r id=\"r\"/>");
    EXPECT_FALSE(m_cursor.LeaveElement());
    ASSERT_TRUE(m_cursor.FindElement("r"));
    EXPECT_FALSE(m_cursor.LeaveElement());
    EXPECT_EQ(CurrentId(m_cursor), "r");
}

// Before any find there is no current element to enter; the failure leaves the cursor at document
// level.
TEST_F(XmlCursorTest, EnterWithoutCurrentElementReturnsFalse) {
    Load("<r/>");
    EXPECT_FALSE(m_cursor.EnterElement());
    ASSERT_TRUE(m_cursor.FindElement("r"));  // still at document level
}

// ResetChildPosition forgets the remembered child, ResetCurrentPosition returns to the start of
// the current level, and ResetToDocument goes back to document level.
TEST_F(XmlCursorTest, ResetsClearThePositionsTheyName) {
    Load("<r id=\"r\"><a id=\"a\"><x id=\"x\"/></a><b id=\"b\"/></r>");
    EnterRoot();
    ASSERT_TRUE(m_cursor.FindElement("a"));
    ASSERT_TRUE(m_cursor.EnterElement());
    ASSERT_TRUE(m_cursor.FindElement("x"));
    ASSERT_TRUE(m_cursor.LeaveElement());  // on a, remembering x
    m_cursor.ResetChildPosition();
    ASSERT_TRUE(m_cursor.EnterElement());
    EXPECT_THROW(m_cursor.GetAttributeText("id"), Error);
    // After ResetChildPosition, entering a finds no current element; resetting the level start
    // then lets FindElement find x first.
    m_cursor.ResetCurrentPosition();  // inside a, at its start
    ASSERT_TRUE(m_cursor.FindElement());
    EXPECT_EQ(CurrentId(m_cursor), "x");
    m_cursor.ResetToDocument();
    ASSERT_TRUE(m_cursor.FindElement());
    EXPECT_EQ(CurrentId(m_cursor), "r");
}

// Where AddElement puts the new element, for each combination of bBefore and
// bAsChild and each position the cursor can stand on.
struct AddRow {
    // Shown by SCOPED_TRACE so a failing row names itself.
    const char* name;
    const char* document;
    // Moves the cursor with ASSERT helpers; a failed step returns only from the helper, so the row
    // still goes on to AddElement.
    std::function<void(CXmlCursor&)> position;
    // True puts the new element before its reference instead of after it.
    bool bBefore;
    // True places the new element inside the current element, next to its remembered child or at
    // an end when there is none.
    bool bAsChild;
    // The value AddElement must return for this row.
    bool added;
    // The Body expected after the call; for a refused add this is the untouched document.
    const char* expected;
};

// Enters the root and stands on its first child called `name`.
void OnRootChild(CXmlCursor& cursor, std::string_view name) {
    ASSERT_TRUE(cursor.FindElement());
    ASSERT_TRUE(cursor.EnterElement());
    ASSERT_TRUE(cursor.FindElement(name));
}

// Leaves the cursor inside the root with no current element.
void InsideRoot(CXmlCursor& cursor) {
    ASSERT_TRUE(cursor.FindElement());
    ASSERT_TRUE(cursor.EnterElement());
}

// On a, remembering its child x.
void OnARememberingX(CXmlCursor& cursor) {
    // Entering a, finding x and leaving again makes x the child position of a.
    OnRootChild(cursor, "a");
    ASSERT_TRUE(cursor.EnterElement());
    ASSERT_TRUE(cursor.FindElement("x"));
    ASSERT_TRUE(cursor.LeaveElement());
}

// With a current element, the new element goes right next to it; with none, "after" appends at the
// level end and "before" puts it first, ahead of any text; bAsChild with no current element
// returns false and changes nothing.
const AddRow kAddRows[] = {
    {"after_found_goes_right_after_it_not_at_the_end", "<r><a/><b/></r>", [](CXmlCursor& c) { OnRootChild(c, "a"); },
     false, false, true, "<r><a/><n/><b/></r>"},
    {"after_last_appends", "<r><a/><b/></r>", [](CXmlCursor& c) { OnRootChild(c, "b"); }, false, false, true,
     "<r><a/><b/><n/></r>"},
    {"before_found", "<r><a/><b/></r>", [](CXmlCursor& c) { OnRootChild(c, "b"); }, true, false, true,
     "<r><a/><n/><b/></r>"},
    {"level_start_appends_last", "<r><a/><b/></r>", InsideRoot, false, false, true, "<r><a/><b/><n/></r>"},
    {"level_start_before_goes_first", "<r>t<a/><b/></r>", InsideRoot, true, false, true, "<r><n/>t<a/><b/></r>"},
    {"never_visited_inside_appends_last", "<r><a><x/><y/></a></r>",
     [](CXmlCursor& c) {
         // Entering a without finding a child leaves its level with no current element, so the add
         // appends after y.
         OnRootChild(c, "a");
         ASSERT_TRUE(c.EnterElement());
     },
     false, false, true, "<r><a><x/><y/><n/></a></r>"},
    {"empty_level_appends", "<r/>", InsideRoot, false, false, true, "<r><n/></r>"},
    {"empty_level_before_appends", "<r/>", InsideRoot, true, false, true, "<r><n/></r>"},
    {"as_child_without_current_is_false", "<r><a/></r>", InsideRoot, false, true, false, "<r><a/></r>"},
    {"as_child_of_empty_element", "<r><a/><b/></r>", [](CXmlCursor& c) { OnRootChild(c, "a"); }, false, true, true,
     "<r><a><n/></a><b/></r>"},
    {"as_child_without_child_position_appends_last", "<r><a><x/><y/></a></r>",
     [](CXmlCursor& c) { OnRootChild(c, "a"); }, false, true, true, "<r><a><x/><y/><n/></a></r>"},
    {"as_child_before_without_child_position_goes_first", "<r><a><x/><y/></a></r>",
     [](CXmlCursor& c) { OnRootChild(c, "a"); }, true, true, true, "<r><a><n/><x/><y/></a></r>"},
    {"as_child_after_remembered_child", "<r><a><x/><y/></a></r>", OnARememberingX, false, true, true,
     "<r><a><x/><n/><y/></a></r>"},
    {"as_child_before_remembered_child", "<r><a><x/><y/></a></r>", OnARememberingX, true, true, true,
     "<r><a><n/><x/><y/></a></r>"},
    {"not_as_child_clears_the_remembered_child", "<r><a><x/><y/></a></r>", OnARememberingX, false, false, true,
     "<r><a><x/><y/></a><n/></r>"},
};

TEST(XmlCursorAdd, PlacesTheNewElementByItsFlags) {
    // Each row gets a fresh cursor so no position carries over from the previous row.
    for (const AddRow& row : kAddRows) {
        SCOPED_TRACE(row.name);
        CXmlCursor cursor;
        ASSERT_TRUE(cursor.SetDocumentText(row.document));
        row.position(cursor);
        // The second argument is the text; `{}` adds none.
        EXPECT_EQ(cursor.AddElement("n", {}, row.bBefore, row.bAsChild), row.added);
        EXPECT_EQ(Body(cursor), row.expected);
    }
}

// An add beside the current element makes the new element current, so the next add goes after it;
// an add as child leaves b current and makes the new child b's child position.
TEST(XmlCursorAdd, NewElementBecomesTheCurrentElementOrTheChildPosition) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.SetDocumentText("<r><a/><b/></r>"));
    InsideRoot(cursor);
    ASSERT_TRUE(cursor.FindElement("a"));
    ASSERT_TRUE(cursor.AddElement("n1"));
    ASSERT_TRUE(cursor.AddElement("n2"));  // after n1: n1 is current
    // The search goes on after n2, so it finds b.
    ASSERT_TRUE(cursor.FindElement());     // continues after n2
    ASSERT_TRUE(cursor.AddElement("c1", {}, false, true));
    ASSERT_TRUE(cursor.AddElement("c2", {}, false, true));  // after c1: c1 is the child position
    EXPECT_EQ(Body(cursor), "<r><a/><n1/><n2/><b><c1/><c2/></b></r>");
    // Entering b resumes on c2, the last child added, so c3 lands after it.
    ASSERT_TRUE(cursor.EnterElement());  // resumes on c2
    ASSERT_TRUE(cursor.AddElement("c3"));
    EXPECT_EQ(Body(cursor), "<r><a/><n1/><n2/><b><c1/><c2/><c3/></b></r>");
}

TEST(XmlCursorAdd, TextGivesOneTextChildAndEmptyTextNone) {
    CXmlCursor cursor;
    // On an empty document AddElement creates the root at document level.
    ASSERT_TRUE(cursor.AddElement("r"));
    ASSERT_TRUE(cursor.EnterElement());
    // Empty text adds no text child, so e saves as <e/> and reads back empty.
    ASSERT_TRUE(cursor.AddElement("e", ""));
    EXPECT_EQ(cursor.GetElementText(), "");
    ASSERT_TRUE(cursor.AddElement("l", "x"));
    EXPECT_EQ(cursor.GetElementText(), "x");
    ASSERT_TRUE(cursor.AddElement("e", "two words"));
    ASSERT_TRUE(cursor.AddElement("m", "<&>"));
    // Markup characters in the text are escaped when saved.
    EXPECT_EQ(Body(cursor), "<r><e/><l>x</l><e>two words</e><m>&lt;&amp;&gt;</m></r>");
}

TEST(XmlCursorAdd, ChildBeforeTheTextOfAnElementWithText) {
    CXmlCursor cursor;
    // e holds only text, so with bBefore and bAsChild n goes before the text; m then follows n
    // because n became the child position.
    ASSERT_TRUE(cursor.AddElement("e", "text"));
    ASSERT_TRUE(cursor.AddElement("n", {}, true, true));
    ASSERT_TRUE(cursor.AddElement("m", {}, false, true));  // after n, still before the text
    EXPECT_EQ(Body(cursor), "<e><n/><m/>text</e>");
    EXPECT_EQ(cursor.GetElementText(), "text");
}

// Past a few dozen distinct names the cursor stops sharing name copies; both
// kinds of element must read and save alike.
TEST(XmlCursorAdd, ManyDistinctNamesAllKeepTheirNamesAndTexts) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.AddElement("r"));
    ASSERT_TRUE(cursor.EnterElement());
    std::string expected = "<r>";
    for (int i = 0; i < 100; ++i) {
        const std::string name = "e" + std::to_string(i);
        // Every third element has empty text, so both saved forms are checked: i = 3 gives <e3
        // a3="3"/>, i = 4 gives <e4 a4="4">t4</e4>.
        const std::string text = i % 3 == 0 ? "" : "t" + std::to_string(i);
        ASSERT_TRUE(cursor.AddElement(name, text));
        // The attribute goes on the element just added, which is current.
        ASSERT_TRUE(cursor.SetAttributeInt(cursor.GetCurrentElement(), "a" + std::to_string(i), i));
        expected += "<" + name + " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        expected += text.empty() ? "/>" : ">" + text + "</" + name + ">";
    }
    expected += "</r>";
    EXPECT_EQ(Body(cursor), expected);
    // Reading back starts at document level; each named search in the loop continues after the
    // previous match, which works because the names were added in the same order.
    cursor.ResetToDocument();
    ASSERT_TRUE(cursor.FindElement("r"));
    ASSERT_TRUE(cursor.EnterElement());
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(cursor.FindElement("e" + std::to_string(i)));
        EXPECT_EQ(cursor.GetAttributeText("a" + std::to_string(i)), std::to_string(i));
    }
}

// Built documents keep name prototypes out of sight: the root is the only
// element at document level, and the saved form holds the tree alone.
TEST(XmlCursorAdd, BuiltDocumentShowsOnlyItsOwnElements) {
    CXmlCursor cursor;
    // bBefore on an empty document still creates the root.
    ASSERT_TRUE(cursor.AddElement("r", {}, true));
    ASSERT_TRUE(cursor.SetAttributeText(cursor.GetCurrentElement(), "a", "1"));
    ASSERT_TRUE(cursor.AddElement("e", "t", false, true));
    cursor.ResetToDocument();
    ASSERT_TRUE(cursor.FindElement());
    EXPECT_EQ(cursor.GetAttributeText("a"), "1");
    // After the root, document level holds nothing else, so any-name and named searches both fail.
    EXPECT_FALSE(cursor.FindElement());
    EXPECT_FALSE(cursor.FindElement("r"));
    EXPECT_EQ(Body(cursor), "<r a=\"1\"><e>t</e></r>");
}

TEST(XmlCursorAdd, SecondRootElementIsRefused) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.AddElement("r"));
    // A second root is refused by throwing Error with ErrorCode::Dom, not by returning false.
    try {
        cursor.AddElement("s");
        FAIL() << "a second root was added";
    } catch (const Error& error) {
        EXPECT_EQ(error.Code(), ErrorCode::Dom);
    }
    cursor.ResetToDocument();
    EXPECT_THROW(cursor.AddElement("s", {}, true), Error);
    // Neither attempt changed the document.
    EXPECT_EQ(Body(cursor), "<r/>");
}

TEST(XmlCursorAdd, InvalidNamesAreRefused) {
    // Refused names: empty, leading digit, space, '>', '/', and one holding a lone byte that is
    // not valid UTF-8.
    for (const std::string_view name : {"", "1a", "a b", "a>", "a/", "caf\xe9"}) {
        SCOPED_TRACE(std::string(name));
        CXmlCursor cursor;
        ASSERT_TRUE(cursor.AddElement("r"));
        try {
            cursor.AddElement(name, {}, false, true);
            FAIL() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.Code(), ErrorCode::Dom);
        }
        // The same names are refused as attribute names, and the document stays as it was.
        EXPECT_THROW(cursor.SetAttributeText(cursor.GetCurrentElement(), name, "v"), Error);
        EXPECT_EQ(Body(cursor), "<r/>");
    }
}

TEST_F(XmlCursorTest, SetAttributeTextReplacesInPlace) {
    Load("<r/>");
    ASSERT_TRUE(m_cursor.FindElement("r"));
    const XmlElement root = m_cursor.GetCurrentElement();
    // Replacing an attribute keeps it in its place: a stays before b even after a longer value,
    // and an empty value still saves as b="".
    ASSERT_TRUE(m_cursor.SetAttributeText(root, "a", "1"));
    ASSERT_TRUE(m_cursor.SetAttributeText(root, "b", "2"));
    ASSERT_TRUE(m_cursor.SetAttributeText(root, "a", "longer value"));
    ASSERT_TRUE(m_cursor.SetAttributeText(root, "b", ""));
    EXPECT_EQ(m_cursor.GetAttributeText("a"), "longer value");
    EXPECT_EQ(Body(m_cursor), "<r a=\"longer value\" b=\"\"/>");
}

TEST_F(XmlCursorTest, SetAttributeIntWritesPlainDecimal) {
    // Values at and beyond the 32-bit limits and at both 64-bit extremes must come back as their
    // full decimal text; each row overwrites the same attribute n.
    const struct {
        std::int64_t value;
        const char* text;
    } rows[] = {
        {0, "0"},
        {-5, "-5"},
        {7, "7"},
        {2147483647, "2147483647"},
        {2147483648LL, "2147483648"},
        {-2147483649LL, "-2147483649"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    Load("<r/>");
    ASSERT_TRUE(m_cursor.FindElement("r"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_TRUE(m_cursor.SetAttributeInt(m_cursor.GetCurrentElement(), "n", row.value));
        EXPECT_EQ(m_cursor.GetAttributeText("n"), row.text);
    }
}

// A missing attribute reads as an empty string, not an error; names are case-sensitive, so "A" is
// missing too.
TEST_F(XmlCursorTest, MissingAttributeReadsEmpty) {
    Load("<r a=\"1\"/>");
    ASSERT_TRUE(m_cursor.FindElement("r"));
    EXPECT_EQ(m_cursor.GetAttributeText("b"), "");
    EXPECT_EQ(m_cursor.GetAttributeText("A"), "");
    EXPECT_EQ(m_cursor.GetNodeAttributeText(m_cursor.GetCurrentElement(), "b"), "");
}

// A lone Latin-1 byte comes back as its two-byte UTF-8 form, a control character comes back as the
// four characters \x01, a tab is kept, and text that is already valid UTF-8 is unchanged.
TEST_F(XmlCursorTest, TextReadBackIsAlwaysValidUtf8) {
    // Bytes a file can hold that are not valid UTF-8 or not XML characters.
    Load("<r latin=\"caf\xe9\" ctl=\"a&#1;b\" tab=\"a&#9;b\" ok=\"\xc3\xa9\">x&#27;y</r>");
    ASSERT_TRUE(m_cursor.FindElement("r"));
    EXPECT_EQ(m_cursor.GetAttributeText("latin"), "caf\xc3\xa9");
    EXPECT_EQ(m_cursor.GetAttributeText("ctl"), "a\\x01b");
    EXPECT_EQ(m_cursor.GetAttributeText("tab"), "a\tb");
    EXPECT_EQ(m_cursor.GetAttributeText("ok"), "\xc3\xa9");
    EXPECT_EQ(m_cursor.GetElementText(), "x\\x1by");
}

TEST_F(XmlCursorTest, MissingPositionsRaisePointerErrors) {
    Load("<r/>");
    // Each call must throw Error with ErrorCode::Pointer and a non-empty message.
    const auto expectPointer = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Error& error) {
            EXPECT_EQ(error.Code(), ErrorCode::Pointer);
            EXPECT_STRNE(error.what(), "");
        }
    };
    expectPointer([&] { m_cursor.GetAttributeText("a"); });
    expectPointer([&] { m_cursor.GetElementText(); });
    // A default XmlElement names no element.
    expectPointer([&] { m_cursor.GetNodeAttributeText(XmlElement{}, "a"); });
    // These return false instead.
    EXPECT_FALSE(m_cursor.SetAttributeText(XmlElement{}, "a", "1"));
    EXPECT_FALSE(m_cursor.SetAttributeInt(XmlElement{}, "a", 1));
    EXPECT_FALSE(m_cursor.EnterElement());
    EXPECT_FALSE(m_cursor.AddElement("n", {}, false, true));
    EXPECT_EQ(Body(m_cursor), "<r/>");
}

// MoveToElement also sets the level: after moving to b, FindElement continues to c and
// LeaveElement climbs to r, which has no id.
TEST_F(XmlCursorTest, MoveToElementStandsOnAnElementOfThisDocument) {
    Load("<r><a id=\"a\"/><b id=\"b\"/><c id=\"c\"/></r>");
    EnterRoot();
    ASSERT_TRUE(m_cursor.FindElement("b"));
    const XmlElement b = m_cursor.GetCurrentElement();
    m_cursor.ResetToDocument();
    ASSERT_TRUE(m_cursor.MoveToElement(b));
    EXPECT_EQ(CurrentId(m_cursor), "b");
    ASSERT_TRUE(m_cursor.FindElement());
    EXPECT_EQ(CurrentId(m_cursor), "c");
    ASSERT_TRUE(m_cursor.LeaveElement());
    EXPECT_EQ(m_cursor.GetAttributeText("id"), "");  // on r

    CXmlCursor other;
    ASSERT_TRUE(other.SetDocumentText("<r id=\"other\"/>"));
    ASSERT_TRUE(other.FindElement());
    // A handle from another document, or an empty one, is refused.
    EXPECT_FALSE(m_cursor.MoveToElement(other.GetCurrentElement()));
    EXPECT_FALSE(m_cursor.MoveToElement(XmlElement{}));
}

// Empty text loads as an empty document, and the same names can then be used to build again;
// CreateDocument empties the document in the same way.
TEST(XmlCursorDocument, EmptyTextGivesAnEmptyDocument) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.AddElement("r", "t"));
    ASSERT_TRUE(cursor.SetAttributeText(cursor.GetCurrentElement(), "a", "1"));
    EXPECT_TRUE(cursor.SetDocumentText(""));
    EXPECT_EQ(Body(cursor), "");
    EXPECT_FALSE(cursor.FindElement());
    // Built again from nothing, with the same names.
    ASSERT_TRUE(cursor.AddElement("r", "u"));
    ASSERT_TRUE(cursor.SetAttributeText(cursor.GetCurrentElement(), "a", "2"));
    EXPECT_EQ(Body(cursor), "<r a=\"2\">u</r>");
    EXPECT_TRUE(cursor.CreateDocument());
    EXPECT_EQ(Body(cursor), "");
    EXPECT_FALSE(cursor.FindElement());
}

// Declaration-only text fails with an error message that has no trailing newline, and the cursor
// is left with an empty document that AddElement can build on.
TEST(XmlCursorDocument, DeclarationOnlyFailsAndLeavesAnEmptyDocumentToBuildOn) {
    CXmlCursor cursor;
    EXPECT_FALSE(cursor.SetDocumentText("<?xml version=\"1.0\"?>\r\n"));
    EXPECT_NE(cursor.GetLastError(), "");
    EXPECT_FALSE(cursor.GetLastError().ends_with('\n'));
    EXPECT_EQ(Body(cursor), "");
    ASSERT_TRUE(cursor.AddElement("dataroot"));
    EXPECT_EQ(Body(cursor), "<dataroot/>");
}

TEST(XmlCursorDocument, TextThatIsNotOneDocumentFails) {
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"truncated_inside_element", "<r><a>"},
        {"truncated_tag", "<r"},
        {"mismatched_end", "<r></a>"},
        {"extra_end", "<r></r></a>"},
        {"second_root", "<r/><s/>"},
        {"cdata_outside_root", "<r/><![CDATA[x]]>"},
        {"bad_attribute", "<r a=1/>"},
        {"no_element", "just text"},
        {"whitespace_only", " \r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CXmlCursor cursor;
        // The cursor starts on a loaded element, so each row checks that a failed load drops the
        // old document and goes back to document level.
        ASSERT_TRUE(cursor.SetDocumentText("<old/>"));
        ASSERT_TRUE(cursor.FindElement());
        EXPECT_FALSE(cursor.SetDocumentText(row.text));
        EXPECT_NE(cursor.GetLastError(), "");
        EXPECT_EQ(Body(cursor), "");
        EXPECT_FALSE(cursor.FindElement());  // at document level, nothing there
    }
}

// The entity is not expanded: both the attribute and the text keep "&e;" as literal text.
TEST(XmlCursorDocument, NoExternalEntityIsRead) {
    CXmlCursor cursor;
    ASSERT_TRUE(
        cursor.SetDocumentText("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r a=\"&e;\">&e;</r>"));
    ASSERT_TRUE(cursor.FindElement("r"));
    EXPECT_EQ(cursor.GetAttributeText("a"), "&e;");
    EXPECT_EQ(cursor.GetElementText(), "&e;");
}

// Saving again drops the declaration and the whitespace-only text between elements, keeps the
// comment, and holds the ISO-8859-1 attribute as UTF-8.
TEST(XmlCursorDocument, ParsedDocumentSavesAgainAsParsed) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.SetDocumentText(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- c --><r a=\"caf\xe9\">\n  <b/>\n</r>"));
    EXPECT_EQ(Body(cursor), "<!-- c --><r a=\"caf\xc3\xa9\"><b/></r>");
}

}  // namespace
}  // namespace corvantis
