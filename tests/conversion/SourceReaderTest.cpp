/*
 * Tests SourceReader, which yields a source's lines one at a time, from a plain file, a compressed
 * file or a FIFO. Lines end at LF or CR LF, a byte-order mark is dropped only at the very start,
 * and a line longer than kMaxLineLength is reported once as TooLong, with its remaining pieces
 * flagged TooLongRest. Failures are thrown as Error with code Io and a message that starts with
 * the path. PeekHead shows the start of a source without taking it from the lines read afterwards.
 * Most tests go through LinesOf, which turns each line's status into a list with a single marker
 * for each overlong line.
 */
#include "convert/SourceReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "Compress.h"
#include "TestFiles.h"
#include "base/Error.h"

namespace corvantis {
namespace {

using test::TempDir;

// A short wait for a pipe's writer keeps the tests of absent writers quick.
constexpr std::chrono::milliseconds kTestPipeWait{300};

constexpr std::size_t kMax = SourceReader::kMaxLineLength;
const std::string kTooLong = "<too long>";

// The lines, a line over the limit as kTooLong (the rest of it is skipped).
std::vector<std::string> LinesOf(const std::string& path) {
    // The short pipe wait makes a FIFO without a writer fail fast instead of holding up the test
    // run.
    SourceReader reader(path, kTestPipeWait);
    std::vector<std::string> lines;
    std::string_view line;
    // ReadLine returns false once the source is exhausted. Status then tells how to take the line
    // just read.
    while (reader.ReadLine(line)) {
        switch (reader.Status()) {
            case SourceReader::LineStatus::Ok: lines.emplace_back(line); break;
            case SourceReader::LineStatus::TooLong: lines.push_back(kTooLong); break;
            // Further pieces of an overlong line are dropped, so a 3 MiB line still gives exactly
            // one marker.
            case SourceReader::LineStatus::TooLongRest: break;
        }
    }
    return lines;
}

std::vector<std::string> LinesOfBytes(const std::string& bytes) {
    TempDir dir;
    test::WriteFile(dir.File("in"), bytes);
    return LinesOf(dir.File("in"));
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(SourceReader, SplitsLines) {
    // With (1 << 20) - 1 bytes before it in the last case, the CR is byte 1048575 and the LF is
    // byte 1048576, so a 1 MiB read ends between them.
    const std::string big(3 * 1024 * 1024 + 17, 'x');  // longer than the read buffer
    const std::string longest(kMax, 'x');
    // A line of exactly kMax bytes is kept whole, while one byte more turns it into a marker and
    // the rest is skipped up to the next line end, so "z" still follows. A CR counts as a line end
    // only when an LF follows it.
    const SplitCase cases[] = {
        {"empty file", "", {}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"last line without end", "a\nb", {"a", "b"}},
        {"empty lines kept", "\n\na\n\n", {"", "", "a", ""}},
        {"lone CR is content", "a\rb\n", {"a\rb"}},
        {"CR at the very end kept", "a\r", {"a\r"}},
        {"NUL bytes kept", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
        {"BOM skipped at the start",
         "\xEF\xBB\xBF"
         "a\n",
         {"a"}},
        {"BOM alone", "\xEF\xBB\xBF", {}},
        {"BOM only at the very start",
         "a\n\xEF\xBB\xBF"
         "b\n",
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
        {"partial BOM is content",
         "\xEF\xBB"
         "a\n",
         {"\xEF\xBB"
          "a"}},
        {"longest line across buffer refills", "a\n" + longest + "\r\nz", {"a", longest, "z"}},
        {"one byte over the limit", "a\n" + longest + "x\nz", {"a", kTooLong, "z"}},
        {"line of several buffers", big + "\r\nz\n", {kTooLong, "z"}},
        {"over the limit at the end without a line end", "a\n" + longest + "xx", {"a", kTooLong}},
        {"CR LF split across buffers",
         std::string((1 << 20) - 1, 'y') + "\r\nq\n",
         {std::string((1 << 20) - 1, 'y'), "q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinesOfBytes(c.bytes), c.lines);
    }
}

TEST(SourceReader, ReportsSizeAndConsumedBytes) {
    TempDir dir;
    test::WriteFile(dir.File("in"), "abc\r\ndef\n");
    SourceReader reader(dir.File("in"));
    // FileSize is the size on disk: "abc\r\n" plus "def\n" is 5 + 4 = 9 bytes.
    EXPECT_EQ(reader.FileSize(), 9u);
    EXPECT_FALSE(reader.IsCompressed());
    std::string_view line;
    while (reader.ReadLine(line)) {
    }
    // After the last line, Consumed has counted every byte, line ends included.
    EXPECT_EQ(reader.Consumed(), 9u);
}

TEST(SourceReader, ReadsCompressedSources) {
    std::string text;
    // Five thousand CR LF lines plus a final "last" with no line end give 5001 lines.
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\r\n";
    text += "last";
    // The plain-file read is the reference, so each compressed form must decode to exactly the
    // same lines.
    const std::vector<std::string> expected = LinesOfBytes(text);
    ASSERT_EQ(expected.size(), 5001u);

    // Splitting at byte 12345 cuts mid-line, so the reader must join a line across two gzip
    // members.
    const std::string half1 = text.substr(0, 12345), half2 = text.substr(12345);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"gzip", test::Gzip(text)},
        {"gzip of several members", test::Gzip(half1) + test::Gzip(half2)},
        {"gzip with zero padding", test::Gzip(text) + std::string(100, '\0')},
        {"gzip of a BOM-prefixed text", test::Gzip("\xEF\xBB\xBF" + text)},
        {"bzip2", test::Compress(text, test::Filter::Bzip2)},
        {"xz", test::Compress(text, test::Filter::Xz)},
        {"zstd", test::Compress(text, test::Filter::Zstd)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::WriteFile(dir.File("in"), c.bytes);
        SourceReader reader(dir.File("in"));
        EXPECT_TRUE(reader.IsCompressed());
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.ReadLine(line)) lines.emplace_back(line);
        EXPECT_EQ(lines, expected);
        // For compressed sources, Consumed counts the compressed bytes read from disk, not the
        // decoded ones.
        EXPECT_EQ(reader.Consumed(), c.bytes.size());
    }
}

TEST(SourceReader, EmptyGzipMemberGivesNoLines) {
    // A gzip member of empty text decodes to nothing, which gives no lines and no error.
    EXPECT_TRUE(LinesOfBytes(test::Gzip("")).empty());
}

// Returns the text of the Error that reading throws, after checking its code is Io. It returns "no
// error" when nothing is thrown, so a comparison that fails shows why.
std::string ErrorOf(const std::string& path) {
    try {
        LinesOf(path);
    } catch (const Error& e) {
        EXPECT_EQ(e.Code(), ErrorCode::Io);
        return e.what();
    }
    return "no error";
}

TEST(SourceReader, BadCompressedDataIsAnErrorNamingTheFile) {
    const std::string good = test::Gzip(std::string(100000, 'a') + "\n");
    std::string corrupt = good;
    // The gzip trailer is a 4-byte CRC32 followed by a 4-byte length, so byte size - 6 lies in the
    // CRC. The data still inflates, but the checksum does not match.
    corrupt[corrupt.size() - 6] ^= 0x55;  // inside the CRC of the trailer
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated gzip", good.substr(0, good.size() / 2), "unexpected end of gzip data"},
        {"corrupt gzip", corrupt, "invalid gzip data"},
        {"garbage after a member", good + "garbage", "invalid gzip data"},
        {"truncated xz", test::Compress(std::string(100000, 'b'), test::Filter::Xz).substr(0, 40),
         "invalid compressed data"},
        {"garbage after bzip2", test::Compress("a\n", test::Filter::Bzip2) + "garbage", "invalid compressed data"},
        {"garbage after xz", test::Compress("a\n", test::Filter::Xz) + "garbage", "invalid compressed data"},
        {"garbage after zstd", test::Compress("a\n", test::Filter::Zstd) + "garbage", "invalid compressed data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Every case is named .gz, xz, bzip2 and zstd included, yet each gets its own format's
        // message, so the format is told from the bytes, not the name.
        test::WriteFile(dir.File("in.gz"), c.bytes);
        const std::string message = ErrorOf(dir.File("in.gz"));
        // rfind with a start position of 0 is a starts-with test: the message must begin with the
        // path and ": ".
        EXPECT_EQ(message.rfind(dir.File("in.gz") + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

TEST(SourceReader, UnreadableSourcesAreRefusedWithTheReason) {
    TempDir dir;
    // The FIFO has no writer in this test, so opening it for reading must time out with its own
    // message.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder"));
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"missing file", dir.File("missing"), dir.File("missing") + ": No such file or directory"},
        {"directory", dir.File("folder"), dir.File("folder") + ": Is a directory"},
        // A FIFO without a writer must neither block the run nor read as empty.
        {"FIFO nobody writes", dir.File("fifo"),
         dir.File("fifo") + ": no program opened the pipe for writing within 0.3 s"},
        {"character device", "/dev/zero", "/dev/zero: not a regular file or a pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages are compared whole, so each reason, including the system's error text, must
        // match exactly.
        EXPECT_EQ(ErrorOf(c.path), c.message);
    }
}

// A writer to a FIFO in the ways programs and shells write: late, slow to
// start writing, writing compressed data, or leaving without writing.
TEST(SourceReader, ReadsAPipeOnceItsWriterAppears) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::milliseconds beforeOpen;
        std::chrono::milliseconds beforeWrite;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // "writer silent at first" waits 600 ms, longer than the 300 ms pipe wait. Its writer has
    // already opened the pipe, though, so the reader keeps waiting for data. A writer that opens
    // and closes with nothing written gives no lines rather than an error.
    const Case cases[] = {
        {"writer at once", 0ms, 0ms, "a\nb\n", {"a", "b"}},
        {"writer opens late", 150ms, 0ms, "a\nb", {"a", "b"}},
        // Open but silent for longer than the wait: present, so waited for.
        {"writer silent at first", 0ms, 600ms, "a\n", {"a"}},
        {"writer leaves without writing", 50ms, 0ms, "", {}},
        {"compressed through the pipe", 0ms, 0ms, test::Gzip("x\ny\n"), {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string fifo = dir.File("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            std::this_thread::sleep_for(c.beforeOpen);
            const int fd = ::open(fifo.c_str(), O_WRONLY);  // blocks until the reader opened
            // If the open fails, the thread just ends, and the reader's error is reported as a
            // test failure below.
            if (fd < 0) return;
            std::this_thread::sleep_for(c.beforeWrite);
            if (!c.bytes.empty() && ::write(fd, c.bytes.data(), c.bytes.size()) < 0) ADD_FAILURE() << "write";
            ::close(fd);
        });
        std::vector<std::string> lines;
        try {
            lines = LinesOf(fifo);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
        // The writer is joined before comparing, so no thread outlives the FIFO's directory.
        writer.join();
        EXPECT_EQ(lines, c.lines);
    }
}

// A look at a source's start takes nothing from it: the lines are read from
// the first all the same, from files, compressed files and pipes.
TEST(SourceReader, PeekingAtTheHeadLosesNoBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t maxLines;
        std::size_t maxBytes;
        std::string head;  // what the look sees
        bool complete;
    };
    const Case cases[] = {
        {"a short file, all of it", "a\nb\nc", 1000, 1 << 20, "a\nb\nc", true},
        {"no more than the bytes asked for", "abcdef\nghi\n", 1000, 4, "abcd", false},
        {"a byte-order mark is no part of it",
         "\xEF\xBB\xBF"
         "a\nb\n",
         1000, 1 << 20, "a\nb\n", true},
        {"decompressed", test::Gzip("x\ny\n"), 1000, 1 << 20, "x\ny\n", true},
        {"an empty file", "", 1000, 1 << 20, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::WriteFile(dir.File("in"), c.bytes);
        SourceReader reader(dir.File("in"));
        // The flag starts opposite to the expected value, so the check proves PeekHead actually
        // set it.
        bool complete = !c.complete;
        // PeekHead returns at most maxLines lines and maxBytes bytes of decoded text without the
        // byte-order mark. The flag says whether that is the whole source.
        EXPECT_EQ(reader.PeekHead(c.maxLines, c.maxBytes, complete), c.head);
        EXPECT_EQ(complete, c.complete);
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.ReadLine(line)) lines.emplace_back(line);
        // Reading afterwards must give the same lines as a fresh read, so the peeked bytes are
        // kept for ReadLine.
        EXPECT_EQ(lines, LinesOfBytes(c.bytes));
    }

    // A pipe: the look waits for the lines asked for, not for the writer to end.
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        // "two" is split across writes 100 ms apart, so the look has to wait for the second write
        // to finish its second line.
        for (const char* chunk : {"one\ntw", "o\n", "three\n"}) {
            if (::write(fd, chunk, std::strlen(chunk)) < 0) ADD_FAILURE() << "write";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    });
    {
        SourceReader reader(fifo, kTestPipeWait);
        bool complete = true;
        EXPECT_EQ(reader.PeekHead(2, 1 << 20, complete), "one\ntwo\n");
        EXPECT_FALSE(complete);
        // Releasing the writer only after the look lets it close the pipe, so ReadLine can reach
        // "three" and then the end.
        finished = true;
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.ReadLine(line)) lines.emplace_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    }
    writer.join();
}

TEST(SourceReader, PermissionDeniedIsRefused) {
    // Root is not held back by file permission bits, so the denial cannot be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not apply";
    TempDir dir;
    test::WriteFile(dir.File("secret"), "a\n");
    ::chmod(dir.File("secret").c_str(), 0);
    EXPECT_EQ(ErrorOf(dir.File("secret")), dir.File("secret") + ": Permission denied");
}

}  // namespace
}  // namespace corvantis
