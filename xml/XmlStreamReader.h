#pragma once
// A streaming read of an XML document: start and end tags are reported as the
// bytes go by, so memory holds what the caller keeps, never the document.
// The DOM (CXmlCursor) remains the way to walk a document that fits in
// memory; this is for files of any size.
//
// The parser is libxml2's push parser with its SAX2 callbacks: measured on
// the benchmark's logs it reads twice as fast as expat, and libxml2's
// xmlTextReader (which builds a node for every event) is slower than both.
//
// What is refused, on top of everything that is not well-formed XML 1.0:
// entity and attribute-list declarations, a DOCTYPE that names an external
// DTD, any entity reference other than the five predefined ones and
// character references, and encodings other than UTF-8, UTF-16, ISO-8859-1
// and ASCII (the ones the DOM reader reads the same way). An XML log has none
// of these; refusing them means no entity is ever expanded, no attribute gets
// a default or a normalised value from a DTD, and nothing outside the input
// is read.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/ByteSource.h"

namespace corvantis {

// One start tag as the reader met it. Valid only during OnStartElement.
class XmlStreamTag {
public:
    // `attributes` as libxml2 gives them: five pointers per attribute (local
    // name, prefix, namespace, value, value end).
    XmlStreamTag(const char* name, const char* prefix, const char** attributes, int attributeCount, int depth,
                 std::uint64_t tagEnd)
        : m_name(name),
          m_prefix(prefix),
          m_attributes(attributes),
          m_attributeCount(attributeCount),
          m_depth(depth),
          m_tagEnd(tagEnd) {}

    // Compared byte for byte, like CXmlCursor::FindElement.
    bool NameIs(std::string_view name) const;
    // Exactly what CXmlCursor::GetAttributeText gives for the same element:
    // the value made safe text (see XmlText.h); empty when there is none.
    std::string AttributeText(std::string_view name) const;
    int Depth() const { return m_depth; }  // 1 for the root element
    // Byte offset in the input of the '>' or "/>" that ends the start tag;
    // kUnknownOffset for input that is not UTF-8 (the parser counts the
    // bytes it converted, not the bytes it read).
    std::uint64_t TagEnd() const { return m_tagEnd; }

private:
    const char* m_name;
    const char* m_prefix;
    const char** m_attributes;
    int m_attributeCount;
    int m_depth;
    std::uint64_t m_tagEnd;
};

inline constexpr std::uint64_t kUnknownOffset = ~std::uint64_t{0};

class XmlStreamHandler {
public:
    virtual ~XmlStreamHandler() = default;
    virtual void OnStartElement(const XmlStreamTag& tag) = 0;
    // `depth` as the start tag had it; `end` is the byte offset just past the
    // element (past its end tag, or past the "/>" of an empty-element tag),
    // or kUnknownOffset as for XmlStreamTag::TagEnd.
    virtual void OnEndElement(int depth, std::uint64_t end) = 0;
    // Character data directly inside the innermost open element, in pieces
    // as the parser meets them (CDATA sections too; references decoded; UTF-8
    // whatever the input's encoding); join the pieces, then make the text
    // safe (ToXmlText) as AttributeText does. Reported only to a handler
    // that wants it: passing text costs time, and rows need none.
    virtual bool WantsText() const { return false; }
    virtual void OnText(std::string_view text) { (void)text; }
};

// Feeds bytes to the parser in pieces. Offsets count from the first
// byte fed.
class XmlStreamParser {
public:
    explicit XmlStreamParser(XmlStreamHandler& handler);
    ~XmlStreamParser();
    XmlStreamParser(const XmlStreamParser&) = delete;
    XmlStreamParser& operator=(const XmlStreamParser&) = delete;

    // The next piece of the input; `last` marks the end of it. False once
    // the input is found not to be an acceptable document (see Error()).
    bool Feed(std::string_view bytes, bool last);
    // Reads `source` to its end in large pieces. `afterPiece` (optional) is
    // called with the bytes taken from the file so far (compressed bytes for
    // a compressed one) after each piece; returning false stops the read
    // (then Cancelled()). False for a document that is refused or a stop;
    // a read error or corrupt compressed data throws as the source does.
    bool ParseAll(ByteSource& source, const std::function<bool(std::uint64_t)>& afterPiece);

    bool Cancelled() const { return m_cancelled; }
    // True when the input itself was refused as a document (not a stop).
    bool Refused() const { return !m_error.empty() && !m_cancelled; }
    // Why the input was refused: "<reason> at line L, column C" on one line
    // (libxml2 prints nothing of its own).
    const std::string& Error() const { return m_error; }

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::uint64_t m_fed = 0;
    std::string m_error;
    bool m_cancelled = false;

    bool Failed();
};

// An XML file opened for reading without ever blocking: only a regular file
// is accepted (a FIFO, a socket or a device could block forever or never
// end; a directory is not a document). The one place where this rule is
// made for XML logs; front ends rely on it. A file compressed with gzip,
// bzip2, xz or zstd is read as the XML it holds (see base/ByteSource.h):
// offsets and lengths then count its decompressed bytes.
class XmlInputFile {
public:
    explicit XmlInputFile(const std::string& path);
    ~XmlInputFile();
    XmlInputFile(const XmlInputFile&) = delete;
    XmlInputFile& operator=(const XmlInputFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // "PATH: reason" when not open, or after a failed Read.
    const std::string& Error() const { return m_error; }
    // Size of the file on disk (compressed, for a compressed file).
    std::uint64_t Size() const { return m_size; }
    bool IsCompressed() const { return m_compressed; }
    // The document's bytes from the start, for one reading to the end.
    // Throws Error(Io) as a ByteSource does.
    ByteSource& Stream();
    // `length` bytes at `offset` into `out`; false when the file is shorter
    // or cannot be read. In a compressed file the bytes before `offset` are
    // decompressed again unless the previous Read stopped at or after them,
    // so reading forward (or within the last range read) is cheap.
    bool Read(std::uint64_t offset, std::uint64_t length, std::string& out);

private:
    bool ReadDecompressed(std::uint64_t offset, std::uint64_t length, std::string& out);

    std::string m_path;
    std::string m_error;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    bool m_compressed = false;
    std::unique_ptr<ByteSource> m_stream;
    // A compressed file's forward reading for Read: the position reached,
    // and the last range returned, which a following Read may start in.
    std::uint64_t m_streamAt = 0;
    std::uint64_t m_windowAt = 0;
    std::string m_window;
};

}  // namespace corvantis
