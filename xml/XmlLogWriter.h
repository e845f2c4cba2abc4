#pragma once
// Writes an XML log front to back without a document in memory: the
// declaration, `dataroot` with its attributes, then each visitor with its
// visits as the caller hands them over. The bytes are the ones the cursor's
// save gives for the same tree (same declaration, markup escaping, empty
// elements and final line feed), so either path may write any log.
//
// Texts handed in must already be in their document form (ToXmlText): the
// writer escapes markup, it does not convert bytes.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantis {

class SafeFileWriter;

// The six texts and the status of one `visit`, in document form.
struct VisitTexts {
    std::string_view date;
    std::string_view cmd;
    std::string_view request;
    std::string_view httpver;
    std::int32_t httpcode = 0;
    std::string_view referrer;
    std::string_view agent;
};

class XmlLogWriter {
public:
    // `cancel`, when given, is polled while writing; once it is set every
    // further call does nothing and Cancelled() is true, so the caller can
    // abandon `out` (which removes its temporary file).
    explicit XmlLogWriter(SafeFileWriter& out, const std::atomic<bool>* cancel = nullptr);
    ~XmlLogWriter();
    XmlLogWriter(const XmlLogWriter&) = delete;
    XmlLogWriter& operator=(const XmlLogWriter&) = delete;

    // The declaration and the start of `dataroot` with its six attributes.
    void BeginDocument(std::string_view createdText, std::int64_t totalVisits, std::int64_t totalPages,
                       std::int64_t totalKB);
    // The start of one `visitor` and of its `visits` element.
    void BeginVisitor(std::string_view host, std::int64_t visits, std::int64_t pages, std::int64_t bytes);
    void Visit(const VisitTexts& visit);
    // The end of `visits`, the empty `whois`, the end of `visitor`.
    void EndVisitor();
    // The end of `dataroot` (an empty element when no visitor was written) and
    // the final line feed; everything is handed to the output.
    void EndDocument();

    bool Cancelled() const { return m_cancelled; }

private:
    void AppendAttribute(std::string_view name, std::string_view value);
    void AppendAttribute(std::string_view name, std::int64_t value);
    void AppendTextElement(std::string_view name, std::string_view text);
    void FlushIfFull();
    void Flush();

    SafeFileWriter& m_out;
    const std::atomic<bool>* m_cancel;
    std::string m_buffer;
    bool m_rootOpen = false;  // `dataroot`'s start tag is not closed yet
    bool m_cancelled = false;
};

}  // namespace corvantis
