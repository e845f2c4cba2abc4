#include "xml/XmlStreamReader.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "xml/XmlText.h"

namespace corvantis {
namespace {

// Large enough that the per-call overhead vanishes, small enough to stay in
// the cache hierarchy.
constexpr int kPieceSize = 1 << 18;

std::string SystemReason(int err) { return std::generic_category().message(err); }

// Byte compare of a NUL-terminated name with `name`.
bool Equals(const char* text, std::string_view name) {
    for (const char c : name) {
        if (*text != c || c == '\0') return false;
        ++text;
    }
    return *text == '\0';
}

}  // namespace

bool XmlStreamTag::NameIs(std::string_view name) const { return Equals(m_name, name); }

std::string XmlStreamTag::AttributeText(std::string_view name) const {
    for (int i = 0; i + 1 < m_attributeCount; i += 2) {
        if (Equals(m_attributes[i], name)) return ToXmlText(m_attributes[i + 1]);
    }
    return {};
}

struct XmlStreamParser::State {
    XML_Parser parser = nullptr;
    XmlStreamHandler* handler = nullptr;
    int depth = 0;
    // End of the last start tag, for the end of an empty-element tag (expat
    // reports its end event with no bytes of its own).
    std::uint64_t startTagEnd = 0;
    std::string refusal;  // set when a handler stops the parser

    ~State() {
        if (parser != nullptr) XML_ParserFree(parser);
    }

    static State& Of(void* data) { return *static_cast<State*>(data); }

    void Refuse(const char* reason) {
        if (refusal.empty()) refusal = reason;
        XML_StopParser(parser, XML_FALSE);
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        State& state = Of(data);
        const auto offset = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(state.parser));
        state.startTagEnd = offset + static_cast<std::uint64_t>(XML_GetCurrentByteCount(state.parser));
        ++state.depth;
        const XmlStreamTag tag(name, attributes, XML_GetSpecifiedAttributeCount(state.parser),
                               state.depth, offset);
        state.handler->OnStartElement(tag);
    }

    static void XMLCALL End(void* data, const XML_Char*) {
        State& state = Of(data);
        const int count = XML_GetCurrentByteCount(state.parser);
        const std::uint64_t end =
            count > 0 ? static_cast<std::uint64_t>(XML_GetCurrentByteIndex(state.parser)) +
                            static_cast<std::uint64_t>(count)
                      : state.startTagEnd;
        state.handler->OnEndElement(state.depth, end);
        --state.depth;
    }

    static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char* systemId,
                                const XML_Char* publicId, int) {
        if (systemId != nullptr || publicId != nullptr) {
            Of(data).Refuse("a DOCTYPE naming an external DTD is not read");
        }
    }

    static void XMLCALL EntityDecl(void* data, const XML_Char*, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
        Of(data).Refuse("entity declarations are not accepted");
    }

    static void XMLCALL AttlistDecl(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*, int) {
        Of(data).Refuse("attribute-list declarations are not accepted");
    }

    // Never reads anything: every external entity, the external DTD
    // included, is refused.
    static int XMLCALL External(XML_Parser parser, const XML_Char*, const XML_Char*,
                                const XML_Char*, const XML_Char*) {
        Of(XML_GetUserData(parser)).refusal = "external entities are not read";
        return XML_STATUS_ERROR;
    }

    static void XMLCALL Skipped(void* data, const XML_Char*, int) {
        Of(data).Refuse("an entity reference that is not resolved");
    }
};

XmlStreamParser::XmlStreamParser(XmlStreamHandler& handler) : m_state(std::make_unique<State>()) {
    m_state->handler = &handler;
    m_state->parser = XML_ParserCreate(nullptr);
    if (m_state->parser == nullptr) throw std::bad_alloc();
    XML_Parser parser = m_state->parser;
    XML_SetUserData(parser, m_state.get());
    XML_SetElementHandler(parser, &State::Start, &State::End);
    XML_SetStartDoctypeDeclHandler(parser, &State::Doctype);
    XML_SetEntityDeclHandler(parser, &State::EntityDecl);
    XML_SetAttlistDeclHandler(parser, &State::AttlistDecl);
    XML_SetSkippedEntityHandler(parser, &State::Skipped);
    XML_SetExternalEntityRefHandler(parser, &State::External);
    // With parameter entities parsed, a reference to an undeclared one is
    // reported (and refused) instead of making later undeclared general
    // entities pass silently; declaring one is refused anyway.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_ALWAYS);
}

XmlStreamParser::~XmlStreamParser() = default;

bool XmlStreamParser::Failed() {
    XML_Parser parser = m_state->parser;
    const std::string reason = m_state->refusal.empty()
                                   ? std::string(XML_ErrorString(XML_GetErrorCode(parser)))
                                   : m_state->refusal;
    m_error = reason + " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
              ", column " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
    return false;
}

bool XmlStreamParser::Feed(std::string_view bytes, bool last) {
    if (!m_error.empty()) return false;
    // Pieces larger than an int takes are fed in parts.
    while (bytes.size() > static_cast<std::size_t>(kPieceSize)) {
        if (!Feed(bytes.substr(0, kPieceSize), false)) return false;
        bytes.remove_prefix(kPieceSize);
    }
    if (XML_Parse(m_state->parser, bytes.data(), static_cast<int>(bytes.size()),
                  last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        return Failed();
    }
    return true;
}

bool XmlStreamParser::ParseAll(int fd, const std::function<bool(std::uint64_t)>& afterPiece) {
    XML_Parser parser = m_state->parser;
    std::uint64_t total = 0;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, kPieceSize);
        if (buffer == nullptr) throw std::bad_alloc();
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer, kPieceSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_error = SystemReason(errno);
            return false;
        }
        total += static_cast<std::uint64_t>(got);
        if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            return Failed();
        }
        if (got == 0) return true;
        if (afterPiece && !afterPiece(total)) {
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
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(status.st_size);
}

XmlInputFile::~XmlInputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool XmlInputFile::Read(std::uint64_t offset, std::uint64_t length, std::string& out) {
    out.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(m_fd, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_error = m_path + ": " +
                      (got < 0 ? SystemReason(errno) : "the file is shorter than when it was read");
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace corvantis
