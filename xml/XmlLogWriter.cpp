/*
 * Streams the XML log into a string buffer and hands it to a SafeFileWriter in blocks of about 256
 * KiB. Calls must come in document order: BeginDocument, then for each visitor BeginVisitor, its
 * Visit calls and EndVisitor, and finally EndDocument. The root's start tag stays open until the
 * first visitor or the end, so a log without visitors closes as an empty element. Escaping uses a
 * per-byte table with an eight-byte fast path, and every flush also checks the cancel flag.
 */
#include "xml/XmlLogWriter.h"

#include <array>
#include <charconv>
#include <cstring>

#include "base/Maker.h"
#include "base/SafeSave.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlText.h"

namespace corvantis {
namespace {

// 256 KiB. The buffer is flushed once it reaches this size after a visit or a visitor.
constexpr std::size_t kFlushSize = std::size_t{256} << 10;

// Bit flags stored in kSpecial; a byte's entry is tested against the flag of the current context.
enum : unsigned char { kPlain = 0, kSpecialInText = 1, kSpecialInAttribute = 2 };

// Which bytes need a reference, in text content and in attribute values:
// markup characters, and the controls a parser would otherwise drop or
// normalise (in text content tab, line feed and carriage return stay).
constexpr std::array<unsigned char, 256> MakeSpecialTable() {
    // Bytes from 128 up stay plain, so multi-byte UTF-8 sequences pass through unchanged.
    std::array<unsigned char, 256> table{};
    for (std::size_t c = 0; c < 32; ++c) table[c] = kSpecialInText | kSpecialInAttribute;
    // Tab, line feed and carriage return are escaped only in attribute values, where an XML parser
    // would normalise them to spaces.
    table['\t'] = table['\n'] = table['\r'] = kSpecialInAttribute;
    table['&'] = table['<'] = kSpecialInText | kSpecialInAttribute;
    // '>' is escaped only in text and '"' only in attribute values; each context leaves the other
    // character literal.
    table['>'] = kSpecialInText;
    table['"'] = kSpecialInAttribute;
    return table;
}
constexpr std::array<unsigned char, 256> kSpecial = MakeSpecialTable();

// Whether any of eight bytes may need a reference: a control, '&', '<', or
// the third markup character of the context. Exact for "none", which is the
// case of almost every word of a log.
inline bool MayNeedEscape(std::uint64_t word, char third) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // Standard zero-byte test: a zero byte borrows when 1 is subtracted and keeps its high bit,
    // while the ~v mask drops bytes whose high bit was already set.
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    // The same trick with 0x20 per byte flags bytes below 0x20. Borrows can flag some extra bytes,
    // but no control byte is missed. Tab, line feed and carriage return are also flagged for text,
    // then pass the per-byte test as plain.
    const std::uint64_t control = (word - 0x20 * kOnes) & ~word & kHigh;
    // XOR with a repeated character turns the bytes equal to it into zeros, so each term flags one
    // of '&', '<' or the context's third character.
    return (control | hasZero(word ^ ('&' * kOnes)) | hasZero(word ^ ('<' * kOnes)) |
            hasZero(word ^ (static_cast<unsigned char>(third) * kOnes))) != 0;
}

void AppendEscaped(std::string_view text, unsigned char kind, std::string& out) {
    const char third = kind == kSpecialInText ? '>' : '"';
    // start marks the first byte not yet copied; each plain run is appended in one piece before
    // the reference that follows it.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The fast path is tried at every eighth position counted from the start of the text, and
        // memcpy allows any alignment. After a flagged word, bytes are tested one at a time until
        // the next such position.
        if ((i & 7) == 0) {
            // Skip whole words while none of their bytes is special.
            while (text.size() - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + i, sizeof word);
                if (MayNeedEscape(word, third)) break;
                i += 8;
            }
            // Every remaining byte was skipped as part of a whole word.
            if (i == text.size()) break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((kSpecial[byte] & kind) == 0) continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: {
                // Any other special byte is a control below 32, so two decimal digits always
                // suffice: byte 9 becomes "&#09;" and byte 31 becomes "&#31;".
                const char reference[5] = {'&', '#', static_cast<char>('0' + byte / 10),
                                           static_cast<char>('0' + byte % 10), ';'};
                out.append(reference, sizeof reference);
            }
        }
    }
    // Appends the tail after the last reference, or the whole text when nothing needed escaping.
    out.append(text.data() + start, text.size() - start);
}

void AppendDecimal(std::int64_t value, std::string& out) {
    // 24 bytes hold any int64; the longest is the minimum, at 20 characters including its sign.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

XmlLogWriter::XmlLogWriter(SafeFileWriter& out, const std::atomic<bool>* cancel) : m_out(out), m_cancel(cancel) {
    // Reserving a quarter more than the flush size lets the buffer go past the threshold by one
    // visit without reallocating in the usual case.
    m_buffer.reserve(kFlushSize + (kFlushSize >> 2));
}

XmlLogWriter::~XmlLogWriter() = default;

void XmlLogWriter::AppendAttribute(std::string_view name, std::string_view value) {
    m_buffer += ' ';
    m_buffer += name;
    m_buffer += "=\"";
    AppendEscaped(value, kSpecialInAttribute, m_buffer);
    m_buffer += '"';
}

void XmlLogWriter::AppendAttribute(std::string_view name, std::int64_t value) {
    m_buffer += ' ';
    m_buffer += name;
    m_buffer += "=\"";
    // Decimal digits and '-' never need escaping.
    AppendDecimal(value, m_buffer);
    m_buffer += '"';
}

void XmlLogWriter::AppendTextElement(std::string_view name, std::string_view text) {
    m_buffer += '<';
    m_buffer += name;
    // Empty text is written in the self-closing form.
    if (text.empty()) {
        m_buffer += "/>";
        return;
    }
    m_buffer += '>';
    AppendEscaped(text, kSpecialInText, m_buffer);
    m_buffer += "</";
    m_buffer += name;
    m_buffer += '>';
}

void XmlLogWriter::BeginDocument(std::string_view createdText, std::int64_t totalVisits, std::int64_t totalPages,
                                 std::int64_t totalKB) {
    // Neither checks the cancel flag nor flushes; the root's start tag is left open for
    // BeginVisitor or EndDocument to close.
    m_buffer += kXmlDeclaration;
    m_buffer += '<';
    m_buffer += xmllog::dataroot;
    AppendAttribute(xmllog::vendor, maker::vendorName);
    AppendAttribute(xmllog::url, maker::homePageUrl);
    AppendAttribute(xmllog::created, createdText);
    AppendAttribute(xmllog::totalvisitors, totalVisits);
    AppendAttribute(xmllog::totalpages, totalPages);
    AppendAttribute(xmllog::totalKB, totalKB);
    m_rootOpen = true;
}

void XmlLogWriter::BeginVisitor(std::string_view host, std::int64_t visits, std::int64_t pages, std::int64_t bytes) {
    if (m_cancelled) return;
    // The first visitor closes the root's start tag.
    if (m_rootOpen) {
        m_buffer += '>';
        m_rootOpen = false;
    }
    m_buffer += '<';
    m_buffer += xmllog::visitor;
    AppendAttribute(xmllog::host, host);
    AppendAttribute(xmllog::visits, visits);
    AppendAttribute(xmllog::pages, pages);
    AppendAttribute(xmllog::bytes, bytes);
    // The visitor's start tag and the start of its visits element are written together; EndVisitor
    // closes both.
    m_buffer += "><";
    m_buffer += xmllog::visits;
    m_buffer += '>';
}

void XmlLogWriter::Visit(const VisitTexts& visit) {
    if (m_cancelled) return;
    m_buffer += '<';
    m_buffer += xmllog::visit;
    AppendAttribute(xmllog::date, visit.date);
    m_buffer += '>';
    AppendTextElement(xmllog::cmd, visit.cmd);
    AppendTextElement(xmllog::request, visit.request);
    AppendTextElement(xmllog::httpver, visit.httpver);
    char code[16];
    // 16 bytes hold any int32 in decimal.
    const auto result = std::to_chars(code, code + sizeof code, visit.httpcode);
    AppendTextElement(xmllog::httpcode, std::string_view(code, static_cast<std::size_t>(result.ptr - code)));
    AppendTextElement(xmllog::referrer, visit.referrer);
    AppendTextElement(xmllog::agent, visit.agent);
    m_buffer += "</";
    m_buffer += xmllog::visit;
    m_buffer += '>';
    // Checking only after a whole visit means a flush falls between complete elements, never
    // inside one.
    FlushIfFull();
}

void XmlLogWriter::EndVisitor() {
    if (m_cancelled) return;
    m_buffer += "</";
    m_buffer += xmllog::visits;
    m_buffer += "><";
    m_buffer += xmllog::whois;
    m_buffer += "/></";
    m_buffer += xmllog::visitor;
    m_buffer += '>';
    FlushIfFull();
}

void XmlLogWriter::EndDocument() {
    if (m_cancelled) return;
    if (m_rootOpen) {
        // No visitor was written, so the root ends as an empty element.
        m_buffer += "/>";
        m_rootOpen = false;
    } else {
        m_buffer += "</";
        m_buffer += xmllog::dataroot;
        m_buffer += '>';
    }
    m_buffer += '\n';
    // Always flushes, whatever the size. If cancel was set just before, the tail is dropped and
    // Cancelled() becomes true.
    Flush();
}

void XmlLogWriter::FlushIfFull() {
    if (m_buffer.size() >= kFlushSize) Flush();
}

// Every flush is also the moment to look at the cancel flag: often enough to
// stop within milliseconds, rarely enough to cost nothing.
void XmlLogWriter::Flush() {
    // A relaxed load suffices because only the flag itself is read. On cancel the buffer is
    // discarded, and every later BeginVisitor, Visit, EndVisitor and EndDocument returns at its
    // first test, so nothing more reaches m_out.
    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
        m_cancelled = true;
        m_buffer.clear();
        return;
    }
    m_out.Write(m_buffer);
    m_buffer.clear();
}

}  // namespace corvantis
