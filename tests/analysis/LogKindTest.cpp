// Telling an XML log from an access log by the first bytes: what the window
// does with a file given on its command line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TestFiles.h"
#include "analysis/LogKind.h"

namespace corvantis {
namespace {

TEST(LogKind, AnXmlLogBeginsWithATagAfterAByteOrderMarkAndBlanks) {
    struct Case {
        const char* head;
        bool xml;
    };
    // In these cases a head counts as XML only when, after an optional UTF-8 byte-order mark and
    // blanks, its first character is '<'; a '<' later on the line, as in the access log, does not
    // count, and blanks or a mark alone are not XML.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<dataroot/>", true},
        {"<dataroot totalvisitors=\"1\">", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", true},
        {"\n \t\r\n<dataroot/>", true},
        {"10.0.0.1 - - [31/Mar/2005:14:05:09 +0300] \"GET <a> HTTP/1.1\" 200 1", false},
        {"::1 - - [31/Mar/2005:14:05:09 +0300] \"GET / HTTP/1.1\" 200 1", false},
        {"\x1F\x8B\x08", false},  // gzip
        {"", false},
        {"   ", false},
        {"\xEF\xBB\xBF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(LooksLikeXmlLog(c.head), c.xml);
    }
}

TEST(LogKind, AFileIsToldByItsFirstBytesAndAnUnreadableOneIsNoXmlLog) {
    test::TempDir dir;
    test::WriteFile(dir.File("log.xml"), "<?xml version=\"1.0\"?>\n<dataroot/>\n");
    test::WriteFile(dir.File("access.log"), "10.0.0.1 - - [31/Mar/2005:14:05:09 +0300] \"GET / HTTP/1.1\" 200 1\n");
    // A named pipe nobody writes to: a plain blocking open would wait on it.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(FileLooksLikeXmlLog(dir.File("log.xml")));
    EXPECT_FALSE(FileLooksLikeXmlLog(dir.File("access.log")));
    EXPECT_FALSE(FileLooksLikeXmlLog(dir.File("missing")));
    // The temporary directory itself, which is no XML log.
    EXPECT_FALSE(FileLooksLikeXmlLog(dir.Path().string()));
    EXPECT_FALSE(FileLooksLikeXmlLog(dir.File("pipe")));  // returns at once, without a writer
    // Compressed files are told by what they hold.
    if (std::system("command -v gzip >/dev/null") != 0) GTEST_SKIP() << "gzip is not installed";
    for (const char* name : {"log.xml", "access.log"}) {
        const std::string packed = dir.File(std::string(name) + ".gz");
        // gzip -c writes to standard output, which is redirected into the .gz file.
        ASSERT_EQ(std::system(("gzip -c '" + dir.File(name) + "' >'" + packed + "'").c_str()), 0);
        EXPECT_EQ(FileLooksLikeXmlLog(packed), std::string(name) == "log.xml") << name;
    }
    // Giving the length keeps the embedded NUL and what follows; the bytes begin like the gzip
    // case above but do not decompress, and such a file counts as no XML log.
    test::WriteFile(dir.File("broken.gz"), std::string("\x1f\x8b\x08\0garbage", 12));
    EXPECT_FALSE(FileLooksLikeXmlLog(dir.File("broken.gz")));
}

}  // namespace
}  // namespace corvantis
