/*
 * Parses an XML log as a stream with libxml2's SAX2 push parser, and reads byte ranges of its
 * input file again later. XmlStreamParser passes each element start, end and, on request, text to
 * an XmlStreamHandler together with its depth and, for unconverted input, its byte offset. It
 * refuses declarations, entities and unexpected encodings, and turns the first error into one line
 * with its position. XmlInputFile opens a regular file, detects compression from its first bytes,
 * and offers a sequential ByteSource for ParseAll. It serves ranges by offset with pread or, for
 * compressed files, by replaying the decompressed stream.
 */
#include "xml/XmlStreamReader.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "base/Error.h"
#include "xml/XmlText.h"

namespace corvantis {
namespace {

// Large enough that the per-call overhead vanishes.
constexpr int kPieceSize = 1 << 18;

std::string SystemReason(int err) {
    return std::generic_category().message(err);
}

// Byte compare of a NUL-terminated name with `name`.
bool Equals(const char* text, std::string_view name) {
    for (const char c : name) {
        // A NUL inside name can never match, and text must end exactly where name does: "visits"
        // does not equal "visit".
        if (*text != c || c == '\0') return false;
        ++text;
    }
    return *text == '\0';
}

const char* Text(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// Encodings the DOM reader decodes the same way: anything else it reads as
// UTF-8, so a document declared in it would read differently.
bool IsReadAlike(const char* encoder) {
    // The encoder's name must match exactly, including case.
    for (const char* name : {"UTF-16LE", "UTF-16BE", "UTF-16", "ISO-8859-1", "ASCII", "US-ASCII"}) {
        if (std::strcmp(encoder, name) == 0) return true;
    }
    return false;
}

// The first error libxml2 raised while parsing: the cause, where later ones
// (the parser stopping, the end of input) follow from it.
struct FirstError {
    std::string message;
    int code = 0;
    // Line and column as libxml2 reports them. When libxml2 gives no line, Failed uses the input's
    // current position instead.
    int line = 0;
    int column = 0;
};

// libxml2 reports some failures (input it cannot convert from the declared
// encoding, errors of its own input layer) to the thread's generic and
// structured error handlers rather than to the parser's, and their default
// prints on standard error. While a piece is parsed they point here
// instead: nothing is printed, and the first error is kept. The handlers
// are the calling thread's own; the previous ones come back afterwards.
class ThreadErrorCapture {
public:
    // Saves the thread's current handlers before replacing them, so the destructor can restore
    // them.
    explicit ThreadErrorCapture(FirstError& first)
        : m_generic(xmlGenericError),
          m_genericContext(xmlGenericErrorContext),
          m_structured(xmlStructuredError),
          m_structuredContext(xmlStructuredErrorContext) {
        // Generic messages are dropped entirely; only the structured error carries a code and a
        // position.
        xmlSetGenericErrorFunc(nullptr, &Ignore);
        xmlSetStructuredErrorFunc(&first, &Keep);
    }
    ~ThreadErrorCapture() {
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    ThreadErrorCapture(const ThreadErrorCapture&) = delete;
    ThreadErrorCapture& operator=(const ThreadErrorCapture&) = delete;

private:
    static void Ignore(void*, const char*, ...) {}
    static void Keep(void* data, xmlErrorPtr error) {
        auto& first = *static_cast<FirstError*>(data);
        // Only the first report counts; later reports and reports without a message are ignored.
        if (!first.message.empty() || error == nullptr || error->message == nullptr) return;
        // libxml2 keeps the column in int2.
        first = {error->message, error->code, error->line, error->int2};
    }

    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

// One line: libxml2 breaks some messages ("... indicate encoding !\nBytes:
// 0xFF ...") and ends them with a line feed.
std::string OneLine(std::string text) {
    // For example, "a\nb\n" becomes "a b" once the trailing space is trimmed.
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

bool XmlStreamTag::NameIs(std::string_view name) const {
    // Only unprefixed elements match, so an element with a namespace prefix never equals a plain
    // name.
    return m_prefix == nullptr && Equals(m_name, name);
}

std::string XmlStreamTag::AttributeText(std::string_view name) const {
    for (int i = 0; i < m_attributeCount; ++i) {
        // SAX2 passes five pointers per attribute: local name, prefix, namespace URI, and the
        // start and end of the value, which is not NUL-terminated.
        const char** attribute = m_attributes + 5 * i;
        // Prefixed attributes are skipped; the first unprefixed match wins.
        if (attribute[1] == nullptr && Equals(attribute[0], name)) {
            return ToXmlText(std::string_view(attribute[3], static_cast<std::size_t>(attribute[4] - attribute[3])));
        }
    }
    // A missing attribute reads as empty text, the same as an empty one.
    return {};
}

// Everything the callbacks share; libxml2 passes a pointer to this as the user data of each
// callback.
struct XmlStreamParser::State {
    // Owned here and freed in the destructor, together with any document the context holds.
    xmlParserCtxtPtr context = nullptr;
    XmlStreamHandler* handler = nullptr;
    // Number of open elements; the root is at depth 1 while it is open.
    int depth = 0;
    // The encoding check runs once, at the first start tag, after the declaration has chosen any
    // decoder.
    bool checkedEncoding = false;
    bool utf8 = true;     // the parser's offsets are the input's
    std::string refusal;  // set when a callback stops the parser
    // Filled by ThreadErrorCapture during each Feed; Failed prefers it over the context's last
    // error.
    FirstError firstError;

    ~State() {
        if (context != nullptr) {
            xmlFreeDoc(context->myDoc);
            xmlFreeParserCtxt(context);
        }
    }

    static State& Of(void* data) { return *static_cast<State*>(data); }

    void Refuse(const char* reason) {
        // Keeps the first reason given. Feed sees the non-empty refusal after xmlParseChunk
        // returns and reports it.
        if (refusal.empty()) refusal = reason;
        xmlStopParser(context);
    }

    std::uint64_t Position() const {
        if (!utf8) return kUnknownOffset;
        // xmlByteConsumed returns a negative value when libxml2 cannot tell how much was consumed.
        const long consumed = xmlByteConsumed(context);
        return consumed < 0 ? kUnknownOffset : static_cast<std::uint64_t>(consumed);
    }

    void CheckEncoding() {
        checkedEncoding = true;
        const xmlParserInputPtr input = context->input;
        const xmlCharEncodingHandler* encoder =
            input != nullptr && input->buf != nullptr ? input->buf->encoder : nullptr;
        // With no decoder, the input is read as UTF-8 as it stands, and offsets stay exact.
        if (encoder == nullptr) return;
        // Even an accepted decoder makes offsets unknown from here on.
        utf8 = false;
        if (encoder->name == nullptr || !IsReadAlike(encoder->name)) {
            Refuse("an encoding other than UTF-8, UTF-16, ISO-8859-1 or ASCII");
        }
    }

    static void Start(void* data, const xmlChar* name, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                      int attributeCount, int, const xmlChar** attributes) {
        State& state = Of(data);
        if (!state.checkedEncoding) {
            state.CheckEncoding();
            // Once the encoding is refused, the handler sees no element.
            if (!state.refusal.empty()) return;
        }
        // Depth goes up before the tag is built, so the root reports depth 1.
        ++state.depth;
        const XmlStreamTag tag(Text(name), Text(prefix), reinterpret_cast<const char**>(attributes), attributeCount,
                               state.depth, state.Position());
        state.handler->OnStartElement(tag);
    }

    static void End(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
        State& state = Of(data);
        // The end tag reports the same depth as its start, and then the element is closed.
        state.handler->OnEndElement(state.depth, state.Position());
        --state.depth;
    }

    static void Characters(void* data, const xmlChar* text, int length) {
        // libxml2 may split one text node across several calls.
        Of(data).handler->OnText(std::string_view(Text(text), static_cast<std::size_t>(length)));
    }

    static void Subset(void* data, const xmlChar*, const xmlChar* externalId, const xmlChar* systemId) {
        // An internal subset with no external or system identifier is accepted here; any
        // declarations it holds still reach the callbacks below.
        if (externalId != nullptr || systemId != nullptr) {
            Of(data).Refuse("a DOCTYPE naming an external DTD is not read");
        }
    }

    static void EntityDecl(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
        Of(data).Refuse("entity declarations are not accepted");
    }

    static void UnparsedEntityDecl(void* data, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
        Of(data).Refuse("entity declarations are not accepted");
    }

    static void AttributeDecl(void* data, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                              xmlEnumerationPtr tree) {
        xmlFreeEnumeration(tree);  // the callback owns it
        Of(data).Refuse("attribute-list declarations are not accepted");
    }

    // Asked for every reference other than the five predefined entities and
    // character references: none is resolved.
    static xmlEntityPtr Entity(void* data, const xmlChar*) {
        Of(data).Refuse("an entity reference that is not resolved");
        // Returning no entity leaves the reference unresolved; the refusal has already stopped the
        // parser.
        return nullptr;
    }

    static xmlParserInputPtr Resolve(void* data, const xmlChar*, const xmlChar*) {
        Of(data).Refuse("external entities are not read");
        return nullptr;
    }

    // Installed as serror so the parser's own error reports print nothing; Failed reads the
    // context's last error instead.
    static void Quiet(void*, xmlErrorPtr) {}
};

XmlStreamParser::XmlStreamParser(XmlStreamHandler& handler) : m_state(std::make_unique<State>()) {
    m_state->handler = &handler;
    // Once per process, before any thread parses (the window analyses on a
    // worker); later calls return at once.
    xmlInitParser();
    xmlSAXHandler callbacks;
    // Zeroing leaves every unset callback null, and XML_SAX2_MAGIC makes libxml2 use the
    // namespace-aware startElementNs and endElementNs.
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.initialized = XML_SAX2_MAGIC;
    callbacks.startElementNs = &State::Start;
    callbacks.endElementNs = &State::End;
    // Without text callbacks, the parser drops character data and the handler pays nothing for it.
    if (handler.WantsText()) {
        callbacks.characters = &State::Characters;
        callbacks.cdataBlock = &State::Characters;
        callbacks.ignorableWhitespace = &State::Characters;
    }
    callbacks.internalSubset = &State::Subset;
    callbacks.entityDecl = &State::EntityDecl;
    callbacks.unparsedEntityDecl = &State::UnparsedEntityDecl;
    callbacks.attributeDecl = &State::AttributeDecl;
    callbacks.getEntity = &State::Entity;
    // Parameter entity references are refused the same way.
    callbacks.getParameterEntity = &State::Entity;
    callbacks.resolveEntity = &State::Resolve;
    callbacks.serror = &State::Quiet;
    // A push parser with no initial bytes and no file name; the State pointer becomes the user
    // data of every callback.
    m_state->context = xmlCreatePushParserCtxt(&callbacks, m_state.get(), nullptr, 0, nullptr);
    if (m_state->context == nullptr) throw std::bad_alloc();
    // Predefined entities arrive decoded (no other entity is ever resolved);
    // no size limits a large log could reach; nothing from the network.
    xmlCtxtUseOptions(m_state->context,
                      XML_PARSE_NOENT | XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

XmlStreamParser::~XmlStreamParser() = default;

bool XmlStreamParser::Failed() {
    // Always returns false, so Feed and ParseAll can return its result directly; its only job is
    // to build m_error.
    if (m_fed == 0) {
        m_error = "the document is empty";
        return false;
    }
    const xmlParserCtxtPtr context = m_state->context;
    FirstError first = m_state->firstError;
    // Prefers the error caught from the thread handlers, since the context's last error can be a
    // consequence of it.
    if (const xmlError* error = xmlCtxtGetLastError(context); first.message.empty() && error != nullptr) {
        first = {error->message != nullptr ? error->message : "", error->code, error->line, error->int2};
    }
    std::string reason = m_state->refusal;
    int line = first.line;
    int column = first.column;
    // A refusal from a callback takes precedence over any parser message.
    if (reason.empty()) {
        // libxml2 calls input that ends inside an element "extra content at
        // the end of the document".
        reason = first.code == XML_ERR_DOCUMENT_END && m_state->depth > 0 ? "the document ends inside an element"
                                                                          : OneLine(first.message);
    }
    // Used when libxml2 gave no message at all.
    if (reason.empty()) reason = "not well-formed";
    // When the error has no line, the parser's current input position is reported instead.
    if (line <= 0 && context->input != nullptr) {
        line = context->input->line;
        column = context->input->col;
    }
    m_error = reason + " at line " + std::to_string(line) + ", column " + std::to_string(column);
    return false;
}

bool XmlStreamParser::Feed(std::string_view bytes, bool last) {
    // After a failure every later call fails at once, and m_error keeps the first message.
    if (!m_error.empty()) return false;
    // Larger inputs are fed in pieces of kPieceSize, none marked last, which keeps each length
    // within xmlParseChunk's int. For example, 614400 bytes with last set go in as 262144, then
    // 262144, then 90112 with last.
    while (bytes.size() > static_cast<std::size_t>(kPieceSize)) {
        if (!Feed(bytes.substr(0, kPieceSize), false)) return false;
        bytes.remove_prefix(kPieceSize);
    }
    // Counted before parsing, so the empty closing call after real data is not taken for an empty
    // document.
    m_fed += bytes.size();
    const xmlParserCtxtPtr context = m_state->context;
    // The thread's libxml2 handlers point at firstError only for the duration of this call.
    const ThreadErrorCapture capture(m_state->firstError);
    const int status = xmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), last ? 1 : 0);
    // At the last chunk, a document that is not well-formed also fails, even when xmlParseChunk
    // returned 0.
    if (status != 0 || !m_state->refusal.empty() || (last && !context->wellFormed)) return Failed();
    return true;
}

bool XmlStreamParser::ParseAll(ByteSource& source, const std::function<bool(std::uint64_t)>& afterPiece) {
    // One buffer is reused for every piece.
    std::string piece(static_cast<std::size_t>(kPieceSize), '\0');
    for (;;) {
        const std::size_t got = source.Read(piece.data(), piece.size());
        // A read of 0 bytes means the source is exhausted; it is fed as the empty last chunk that
        // ends the parse.
        if (!Feed(std::string_view(piece.data(), got), got == 0)) return false;
        if (got == 0) return true;
        // Called after each non-final piece with the source's consumed count; returning false
        // cancels, sets m_cancelled, and records "cancelled" as the error.
        if (afterPiece && !afterPiece(source.Consumed())) {
            m_cancelled = true;
            m_error = "cancelled";
            return false;
        }
    }
}

XmlInputFile::XmlInputFile(const std::string& path) : m_path(path) {
    // Non-blocking, so that opening a FIFO without a writer cannot hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = path + ": " + SystemReason(errno);
        return;
    }
    // Only regular files are accepted; a directory reports the system's EISDIR message.
    struct stat status {};
    std::string reason;
    if (::fstat(fd, &status) != 0) {
        reason = SystemReason(errno);
    } else if (S_ISDIR(status.st_mode)) {
        reason = SystemReason(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        reason = "not a regular file";
    }
    if (!reason.empty()) {
        ::close(fd);
        m_error = path + ": " + reason;
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Switches back to blocking reads once the file is known to be regular.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    // For a compressed file this is the size on disk, not the decompressed size.
    m_size = static_cast<std::uint64_t>(status.st_size);
    char head[8];
    ssize_t got = 0;
    do {
        // pread at offset 0 leaves the file position unchanged and is retried if a signal
        // interrupts it.
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    // An empty file or a failed read counts as not compressed.
    m_compressed = got > 0 && IsCompressedData(std::string_view(head, static_cast<std::size_t>(got)));
}

ByteSource& XmlInputFile::Stream() {
    // Each call starts over at byte 0 with a new ByteSource, replacing any earlier one, and
    // forgets the kept window.
    if (::lseek(m_fd, 0, SEEK_SET) < 0) throw corvantis::Error(ErrorCode::Io, m_path + ": " + SystemReason(errno));
    m_stream = OpenByteSource(m_fd, m_path);
    m_streamAt = 0;
    m_window.clear();
    return *m_stream;
}

XmlInputFile::~XmlInputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool XmlInputFile::ReadDecompressed(std::uint64_t offset, std::uint64_t length, std::string& out) {
    try {
        out.clear();
        // A compressed stream cannot seek back, so a range that starts before the kept window
        // restarts the stream from byte 0.
        if (!m_stream || offset < m_windowAt) {
            Stream();
            m_windowAt = 0;
        }
        // What the last range holds of this one, then onwards from the stream.
        if (offset < m_streamAt) {
            // The window covers m_windowAt up to m_streamAt. For example, after a read of [100,
            // 150), a request for 60 bytes at 120 copies 30 bytes from the window and reads the
            // other 30 from the stream.
            const std::uint64_t from = offset - m_windowAt;
            out.assign(m_window, static_cast<std::size_t>(from),
                       static_cast<std::size_t>(std::min<std::uint64_t>(length, m_streamAt - offset)));
        }
        // Bytes before offset are read and discarded in 64 KiB steps.
        std::string skipped(std::size_t{1} << 16, '\0');
        while (m_streamAt < offset) {
            const std::size_t got = m_stream->Read(
                skipped.data(), static_cast<std::size_t>(std::min<std::uint64_t>(skipped.size(), offset - m_streamAt)));
            // The stream ended before reaching offset; the short result below reports this.
            if (got == 0) break;
            m_streamAt += got;
        }
        const std::size_t kept = out.size();
        out.resize(static_cast<std::size_t>(length));
        std::size_t done = kept;
        // Reads only once the stream stands at or past offset, then fills the rest of out.
        while (m_streamAt >= offset && done < out.size()) {
            const std::size_t got = m_stream->Read(out.data() + done, out.size() - done);
            if (got == 0) break;
            done += got;
            m_streamAt += got;
        }
        out.resize(done);
        // The result becomes the window for the next call, even when it is short.
        m_window = out;
        m_windowAt = offset;
        if (done < length) {
            m_error = m_path + ": the file is shorter than when it was read";
            return false;
        }
        return true;
    } catch (const corvantis::Error& error) {
        // The stream's state is unknown after a failure, so the next call starts over.
        m_stream.reset();
        m_error = error.what();
        return false;
    }
}

bool XmlInputFile::Read(std::uint64_t offset, std::uint64_t length, std::string& out) {
    // Plain files are read directly at the offset, with no stream involved.
    if (m_compressed) return ReadDecompressed(offset, length, out);
    out.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        // pread at an absolute offset leaves the descriptor's position untouched and is repeated
        // until the range is full.
        const ssize_t got = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Getting 0 bytes before the range is full means the file has shrunk since it was parsed.
        if (got <= 0) {
            m_error = m_path + ": " + (got < 0 ? SystemReason(errno) : "the file is shorter than when it was read");
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace corvantis
