#include "xml/XmlCursor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <pugixml.hpp>

#include "base/Fd.h"
#include "base/IoError.h"
#include "base/SafeSave.h"
#include "xml/XmlText.h"

namespace corvantis {
namespace {

using pugi::xml_attribute;
using pugi::xml_node;
using pugi::xml_node_struct;

// Comments and processing instructions are kept, so a loaded document is
// walked as it was written, and so is text that is all blanks when it is an
// element's only content (a blank referrer reads back as a blank); blanks
// between elements (indentation) are dropped. The XML declaration is not
// kept (the writer emits its own), a DOCTYPE is skipped, and no entity is
// resolved apart from the five predefined ones and character references:
// nothing outside the document is ever read.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;
// Prototypes keep their text as the element's value (see NameTemplate).
constexpr unsigned kPrototypeParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;
// Bounds the prototypes a document holds whatever names a caller invents;
// names past the limit are still accepted, they just allocate their copies.
constexpr std::size_t kMaxTemplates = 64;

[[noreturn]] void Fail(ErrorCode code, const std::string& reason) {
    throw Error(code, reason);
}

// A name for a message: names can hold whatever bytes a caller passed.
std::string Quoted(std::string_view name) {
    return "\"" + ToXmlText(name) + "\"";
}

inline bool IsElement(xml_node node) {
    return node.type() == pugi::node_element;
}

// A DOM name (NUL-terminated) equals `name`, compared without measuring the
// DOM name first: most candidates differ in their first bytes. A `name`
// holding a NUL byte never matches.
inline bool NameEquals(const char* domName, std::string_view name) noexcept {
    for (const char c : name) {
        if (*domName != c || c == '\0') return false;
        ++domName;
    }
    return *domName == '\0';
}

class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, std::size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    std::string& m_out;
};

// Hands the DOM writer's small chunks to the save target. The writer
// interface cannot report errors, so the first failure is kept and
// everything after it is dropped.
class SaveWriter final : public pugi::xml_writer {
public:
    explicit SaveWriter(SafeFileWriter& out) : m_out(out) {}

    void write(const void* data, std::size_t size) override {
        if (m_failure) return;
        try {
            m_out.Write(std::string_view(static_cast<const char*>(data), size));
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    void RethrowFailure() const {
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    SafeFileWriter& m_out;
    std::exception_ptr m_failure;
};

// The declaration, the document's nodes except the prototype holder, and a
// final line feed.
void PrintDocument(const pugi::xml_document& document, xml_node_struct* hidden, pugi::xml_writer& writer) {
    writer.write(kXmlDeclaration.data(), kXmlDeclaration.size());
    for (xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.internal_object() == hidden) continue;
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    }
    writer.write("\n", 1);
}

struct PugiMemoryDeleter {
    void operator()(void* memory) const { pugi::get_memory_deallocation_function()(memory); }
};
using PugiBuffer = std::unique_ptr<char, PugiMemoryDeleter>;

PugiBuffer AllocatePugiBuffer(std::size_t size) {
    return PugiBuffer(static_cast<char*>(pugi::get_memory_allocation_function()(size)));
}

// Reads the whole file into memory from the DOM's own allocator, so that the
// document can take the buffer over and parse it in place (no second copy of
// a large log). Returns 0 or errno.
int ReadWholeFile(const std::string& path, PugiBuffer& buffer, std::size_t& size) {
    const Fd file = OpenFile(path, O_RDONLY | O_CLOEXEC);
    if (!file) return errno;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    // A regular file is read with one spare byte, so the end shows without
    // growing; anything else (a pipe, a device) grows as it is read.
    std::size_t capacity =
        S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : std::size_t{64} << 10;
    buffer = AllocatePugiBuffer(capacity);
    if (!buffer) return ENOMEM;
    size = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity > SIZE_MAX / 2) return EFBIG;
            PugiBuffer larger = AllocatePugiBuffer(capacity * 2);
            if (!larger) return ENOMEM;
            std::memcpy(larger.get(), buffer.get(), size);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const IoResult got = ReadSome(file.Get(), buffer.get() + size, capacity - size);
        if (got.Failed()) return got.error;
        if (got.count == 0) return 0;
        size += got.count;
    }
}

}  // namespace

CXmlCursor::CXmlCursor()
    : m_pDocument(std::make_unique<pugi::xml_document>()), m_pParentNode(m_pDocument->internal_object()) {}

CXmlCursor::~CXmlCursor() = default;

void CXmlCursor::ClearDocument() {
    m_pChildElement = nullptr;
    m_pCurrentElement = nullptr;
    m_templates.clear();
    m_templateHolder = nullptr;
    m_pDocument->reset();
    m_pParentNode = m_pDocument->internal_object();
}

bool CXmlCursor::CreateDocument() {
    ClearDocument();
    return true;
}

bool CXmlCursor::AcceptParsed(std::string_view source, const pugi::xml_parse_result& result) {
    std::string reason;
    if (!result) {
        reason = result.description();
        if (result.status != pugi::status_no_document_element) {
            reason += " at offset " + std::to_string(result.offset);
        }
    } else {
        // The parser accepts a second root element and CDATA outside the root;
        // neither is an XML document, and saving it again would not parse.
        int roots = 0;
        for (xml_node node = m_pDocument->first_child(); node; node = node.next_sibling()) {
            if (IsElement(node)) ++roots;
            if (node.type() == pugi::node_cdata || node.type() == pugi::node_pcdata) {
                reason = "Text outside the root element";
            }
        }
        if (roots > 1) reason = "More than one root element";
        if (reason.empty()) return true;
    }
    m_strLastError = source.empty() ? reason : std::string(source) + ": " + reason;
    // The parser leaves what it read before the fault; a failed parse is an
    // empty document.
    ClearDocument();
    return false;
}

bool CXmlCursor::SetDocumentText(std::string_view text) {
    ClearDocument();
    if (text.empty()) return true;
    return AcceptParsed({}, m_pDocument->load_buffer(text.data(), text.size(), kParseOptions));
}

bool CXmlCursor::LoadFromFile(const std::string& path) {
    ClearDocument();
    PugiBuffer buffer;
    std::size_t size = 0;
    if (const int err = ReadWholeFile(path, buffer, size); err != 0) {
        m_strLastError = IoMessage(path, err);
        return false;
    }
    // The document owns the buffer from here on, whatever the result.
    return AcceptParsed(path, m_pDocument->load_buffer_inplace_own(buffer.release(), size, kParseOptions));
}

bool CXmlCursor::SaveToFile(const std::string& path) {
    SafeFileWriter out(path);
    SaveTo(out);
    out.Commit();
    return true;
}

void CXmlCursor::SaveTo(SafeFileWriter& out) const {
    SaveWriter writer(out);
    PrintDocument(*m_pDocument, m_templateHolder, writer);
    writer.RethrowFailure();
}

std::string CXmlCursor::SaveToString() const {
    std::string out;
    StringWriter writer(out);
    PrintDocument(*m_pDocument, m_templateHolder, writer);
    return out;
}

void CXmlCursor::ResetToDocument() {
    m_pChildElement = nullptr;
    m_pCurrentElement = nullptr;
    m_pParentNode = m_pDocument->internal_object();
}

void CXmlCursor::ResetCurrentPosition() {
    m_pChildElement = nullptr;
    m_pCurrentElement = nullptr;
}

void CXmlCursor::ResetChildPosition() {
    m_pChildElement = nullptr;
}

xml_node_struct* CXmlCursor::FindNextElement(xml_node_struct* from, std::string_view name) const {
    for (xml_node node(from); node; node = node.next_sibling()) {
        if (!IsElement(node) || node.internal_object() == m_templateHolder) continue;
        if (name.empty() || NameEquals(node.name(), name)) return node.internal_object();
    }
    return nullptr;
}

bool CXmlCursor::FindElement(std::string_view name) {
    xml_node_struct* start = nullptr;
    if (m_pCurrentElement) {
        start = xml_node(m_pCurrentElement).next_sibling().internal_object();
    } else if (m_pParentNode) {
        start = xml_node(m_pParentNode).first_child().internal_object();
    } else {
        Fail(ErrorCode::Pointer, "FindElement: the cursor has no position");
    }
    xml_node_struct* match = FindNextElement(start, name);
    if (!match) return false;
    m_pCurrentElement = match;
    m_pParentNode = xml_node(match).parent().internal_object();
    m_pChildElement = nullptr;
    return true;
}

bool CXmlCursor::EnterElement() {
    if (!m_pCurrentElement) return false;
    m_pParentNode = m_pCurrentElement;
    m_pCurrentElement = m_pChildElement;
    m_pChildElement = nullptr;
    return true;
}

bool CXmlCursor::LeaveElement() {
    if (!m_pParentNode) Fail(ErrorCode::Pointer, "LeaveElement: the cursor has no position");
    xml_node_struct* grandparent = xml_node(m_pParentNode).parent().internal_object();
    if (!grandparent) return false;
    m_pChildElement = m_pCurrentElement;
    m_pCurrentElement = m_pParentNode;
    m_pParentNode = grandparent;
    return true;
}

CXmlCursor::NameTemplate* CXmlCursor::TemplateFor(std::string_view name, const char* what) {
    for (NameTemplate& entry : m_templates) {
        if (entry.name.size() == name.size() && NameEquals(entry.name.c_str(), name)) return &entry;
    }
    // Names reach the DOM unconverted, so each is checked once, before its
    // first use; a bad one would make the saved file unreadable.
    if (!IsXmlName(name)) {
        Fail(ErrorCode::Dom, std::string(what) + " name " + Quoted(name) + " is not a valid XML name");
    }
    if (m_templates.size() == kMaxTemplates) return nullptr;
    return &m_templates.emplace_back(NameTemplate{std::string(name)});
}

xml_node_struct* CXmlCursor::TemplateHolder() {
    if (!m_templateHolder) {
        m_templateHolder = m_pDocument->append_child(pugi::node_element).internal_object();
    }
    return m_templateHolder;
}

xml_node_struct* CXmlCursor::ElementPrototype(NameTemplate& entry) {
    if (entry.element) return entry.element;
    xml_node holder(TemplateHolder());
    if (!holder) return nullptr;
    const std::string fragment = "<" + entry.name + ">x</" + entry.name + ">";
    if (!holder.append_buffer(fragment.data(), fragment.size(), kPrototypeParseOptions, pugi::encoding_utf8)) {
        return nullptr;
    }
    const xml_node prototype = holder.last_child();
    // Used only when the parser kept the text as the element's value.
    if (!IsElement(prototype) || prototype.first_child() || entry.name != prototype.name() ||
        std::string_view(prototype.value()) != "x") {
        return nullptr;
    }
    entry.element = prototype.internal_object();
    return entry.element;
}

pugi::xml_attribute_struct* CXmlCursor::AttributePrototype(NameTemplate& entry) {
    if (entry.attribute) return entry.attribute;
    xml_node holder(TemplateHolder());
    if (!holder) return nullptr;
    const std::string fragment = "<a " + entry.name + "=\"\"/>";
    if (!holder.append_buffer(fragment.data(), fragment.size(), kPrototypeParseOptions, pugi::encoding_utf8)) {
        return nullptr;
    }
    const xml_attribute prototype = holder.last_child().first_attribute();
    if (!prototype || entry.name != prototype.name()) return nullptr;
    entry.attribute = prototype.internal_object();
    return entry.attribute;
}

bool CXmlCursor::HasRootElement() const {
    return FindNextElement(m_pDocument->first_child().internal_object(), {}) != nullptr;
}

xml_node_struct* CXmlCursor::InsertNode(xml_node_struct* parent, xml_node_struct* reference, bool bBefore,
                                        std::string_view name) {
    xml_node level(parent);
    NameTemplate* entry = TemplateFor(name, "element");
    const xml_node prototype(entry ? ElementPrototype(*entry) : nullptr);

    enum class Place { After, Before, Append } place = Place::Append;
    xml_node anchor(reference);
    if (!bBefore) {
        place = anchor ? Place::After : Place::Append;
    } else if (anchor) {
        place = Place::Before;
    } else {
        if (IsElement(level) && *level.value()) {
            // An element's own text counts as its first child: give it a
            // text node so the new element can go before it.
            const std::string text = level.value();
            if (!level.text().set("", 0) ||
                !level.prepend_child(pugi::node_pcdata).set_value(text.data(), text.size())) {
                Fail(ErrorCode::OutOfMemory, "AddElement: out of memory");
            }
        }
        anchor = level.first_child();
        place = anchor ? Place::Before : Place::Append;
    }
    if (place == Place::Append && m_templateHolder && parent == m_pDocument->internal_object()) {
        // The prototype holder stays the document's last child.
        anchor = xml_node(m_templateHolder);
        place = Place::Before;
    }

    xml_node node;
    switch (place) {
        case Place::After:
            node = prototype ? level.insert_copy_after(prototype, anchor)
                             : level.insert_child_after(pugi::node_element, anchor);
            break;
        case Place::Before:
            node = prototype ? level.insert_copy_before(prototype, anchor)
                             : level.insert_child_before(pugi::node_element, anchor);
            break;
        case Place::Append:
            node = prototype ? level.append_copy(prototype) : level.append_child(pugi::node_element);
            break;
    }
    if (!node) Fail(ErrorCode::OutOfMemory, "AddElement: out of memory");
    if (!prototype && !node.set_name(std::string(name).c_str())) {
        level.remove_child(node);
        Fail(ErrorCode::OutOfMemory, "AddElement: out of memory");
    }
    return node.internal_object();
}

bool CXmlCursor::AddElement(std::string_view name, std::string_view text, bool bBefore, bool bAsChild) {
    xml_node_struct* parent = nullptr;
    xml_node_struct* reference = nullptr;
    if (!bAsChild) {
        if (!m_pParentNode) Fail(ErrorCode::Pointer, "AddElement: the cursor has no position");
        m_pChildElement = nullptr;
        parent = m_pParentNode;
        reference = m_pCurrentElement;
    } else {
        if (!m_pCurrentElement) return false;
        parent = m_pCurrentElement;
        reference = m_pChildElement;
    }
    if (parent == m_pDocument->internal_object() && HasRootElement()) {
        Fail(ErrorCode::Dom,
             "AddElement: the document already has a root element; " + Quoted(name) + " cannot be a second one");
    }
    xml_node node(InsertNode(parent, reference, bBefore, name));
    // xml_text replaces the value a copied prototype holds, or gives a plain
    // element its text node.
    bool ok = true;
    if (!text.empty()) {
        const std::string_view safe = ToXmlText(text, m_scratch);
        ok = node.text().set(safe.data(), safe.size());
    } else if (*node.value() != '\0') {
        ok = node.text().set("", 0);
    }
    if (!ok) {
        xml_node(parent).remove_child(node);
        Fail(ErrorCode::OutOfMemory, "AddElement: out of memory");
    }
    if (!bAsChild) {
        m_pCurrentElement = node.internal_object();
    } else {
        m_pChildElement = node.internal_object();
    }
    return true;
}

XmlElement CXmlCursor::GetCurrentElement() const {
    return XmlElement(m_pCurrentElement);
}

bool CXmlCursor::SetAttributeValue(XmlElement element, std::string_view name, std::string_view value) {
    if (!element) return false;
    xml_node node(element.Node());
    if (!IsElement(node)) Fail(ErrorCode::Pointer, "SetAttributeText: the node has no attributes");
    for (xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (NameEquals(attribute.name(), name)) {
            if (!attribute.set_value(value.data(), value.size())) {
                Fail(ErrorCode::OutOfMemory, "SetAttributeText: out of memory");
            }
            return true;
        }
    }
    NameTemplate* entry = TemplateFor(name, "attribute");
    const xml_attribute prototype(entry ? AttributePrototype(*entry) : nullptr);
    xml_attribute attribute =
        prototype ? node.append_copy(prototype) : node.append_attribute(std::string(name).c_str());
    if (!attribute) Fail(ErrorCode::OutOfMemory, "SetAttributeText: out of memory");
    if (!attribute.set_value(value.data(), value.size())) {
        node.remove_attribute(attribute);
        Fail(ErrorCode::OutOfMemory, "SetAttributeText: out of memory");
    }
    return true;
}

bool CXmlCursor::SetAttributeText(XmlElement element, std::string_view name, std::string_view value) {
    return SetAttributeValue(element, name, ToXmlText(value, m_scratch));
}

bool CXmlCursor::SetAttributeInt(XmlElement element, std::string_view name, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return SetAttributeValue(element, name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string CXmlCursor::GetNodeAttributeText(XmlElement element, std::string_view name) const {
    if (!element) Fail(ErrorCode::Pointer, "GetNodeAttributeText: no element");
    const xml_node node(element.Node());
    if (!IsElement(node)) {
        Fail(ErrorCode::Pointer, "GetNodeAttributeText: the node has no attributes");
    }
    for (xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (NameEquals(attribute.name(), name)) return ToXmlText(attribute.value());
    }
    return {};
}

std::string CXmlCursor::GetAttributeText(std::string_view name) const {
    if (!m_pCurrentElement) Fail(ErrorCode::Pointer, "GetAttributeText: no current element");
    return GetNodeAttributeText(XmlElement(m_pCurrentElement), name);
}

std::string CXmlCursor::GetElementText() const {
    if (!m_pCurrentElement) Fail(ErrorCode::Pointer, "GetElementText: no current element");
    return ToXmlText(xml_node(m_pCurrentElement).text().get());
}

bool CXmlCursor::MoveToElement(XmlElement element) {
    if (!element || !IsElement(xml_node(element.Node()))) return false;
    // Only an element of this document, and never a prototype.
    xml_node top(element.Node());
    for (; top.parent(); top = top.parent()) {
        if (top.internal_object() == m_templateHolder) return false;
    }
    if (top.internal_object() != m_pDocument->internal_object()) return false;
    m_pCurrentElement = element.Node();
    m_pParentNode = xml_node(element.Node()).parent().internal_object();
    m_pChildElement = nullptr;
    return true;
}

}  // namespace corvantis
