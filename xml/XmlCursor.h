#pragma once
// A cursor over one XML document: the only code in the system that touches the
// DOM. It stands on a parent position (the document or an element), a current
// element among that parent's element children, and a remembered child
// position inside the current element.
//
// Strings cross the cursor as bytes. Everything written is first made safe
// for XML 1.0 (see XmlText.h); everything read back is valid UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
struct xml_attribute_struct;
struct xml_parse_result;
}  // namespace pugi

namespace corvantis {

class SafeFileWriter;

// A non-owning reference to an element of a cursor's document. It stays valid
// as long as the element is in the document; the document owns the node.
class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(pugi::xml_node_struct* node) : m_node(node) {}
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const XmlElement&) const = default;
    pugi::xml_node_struct* Node() const { return m_node; }

private:
    pugi::xml_node_struct* m_node = nullptr;
};

class CXmlCursor {
public:
    CXmlCursor();
    virtual ~CXmlCursor();
    CXmlCursor(const CXmlCursor&) = delete;
    CXmlCursor& operator=(const CXmlCursor&) = delete;

    // Replaces the document with a new, empty one and stands at document level.
    // Returns true on success.
    bool CreateDocument();
    // Empty text: a new empty document, true. Otherwise parses the text as one
    // complete document; false (reason in GetLastError(), document empty) when
    // it does not parse, including text with no root element or with more
    // than one. Positions go to document level either way. No DTD or external
    // entity is ever read; unknown entity references stay as text.
    // Text is kept as written: invalid UTF-8 or characters XML cannot hold
    // are converted only when read back through the cursor, so a document
    // loaded from a file and saved again carries them over unchanged.
    bool SetDocumentText(std::string_view text);
    // Same for a file. A missing, unreadable, truncated or malformed file is
    // false with the reason recorded, never an exception.
    bool LoadFromFile(const std::string& path);
    // Writes the document to the path through a temporary file in the same
    // folder renamed over the target. On failure the previous file is
    // untouched and Error(Io) names the path and the system's reason.
    //
    // The saved form, kept stable because golden files depend on it: the
    // declaration <?xml version="1.0" encoding="UTF-8"?> and a line feed, then
    // the tree in compact form (no indentation, no line breaks between
    // elements; the cursor itself never creates whitespace) and a final line
    // feed. Compact keeps large logs small and fast to write and read.
    // A replaced file keeps its permission bits (and, where allowed, its
    // owner); a new file gets 0666 less the umask. There is no fsync: the
    // rename protects against failed writes, not against a power cut.
    bool SaveToFile(const std::string& path);
    // Writes the saved form to `out`; the caller commits it.
    void SaveTo(SafeFileWriter& out) const;
    // The saved form as text (declaration included), for tests and fuzzing.
    std::string SaveToString() const;

    void ResetToDocument();
    void ResetCurrentPosition();
    void ResetChildPosition();

    // Next element sibling after the current element (or the parent's first
    // element child) whose name equals `name` byte for byte; empty name matches
    // any element. On failure nothing moves.
    bool FindElement(std::string_view name = {});
    bool EnterElement();
    bool LeaveElement();
    // Adds an element `name` with `text` (no text child when empty). With
    // bAsChild false it goes next to the current element (after it, or before
    // it with bBefore; without a current element at the end of the level, or
    // at its start with bBefore) and becomes the current element. With
    // bAsChild it goes inside the current element, next to the child
    // position in the same way, and becomes the child position; without a
    // current element that is false. A name that is not an XML name, or a
    // second root element, raises Error(Dom).
    bool AddElement(std::string_view name, std::string_view text = {}, bool bBefore = false, bool bAsChild = false);

    // Null when the cursor stands on no element.
    XmlElement GetCurrentElement() const;
    // Sets or replaces (in place, keeping the attribute order) an attribute of
    // `element`. A null element is false; a name that is not an XML name
    // raises Error(Dom).
    bool SetAttributeText(XmlElement element, std::string_view name, std::string_view value);
    // The value as plain decimal text: "0", "-5", "2147483648".
    bool SetAttributeInt(XmlElement element, std::string_view name, std::int64_t value);
    // An attribute of the current element; empty when it has none of that
    // name. Raises Error(Pointer) without a current element.
    std::string GetAttributeText(std::string_view name) const;
    // The same for `element`; a null element raises Error(Pointer).
    std::string GetNodeAttributeText(XmlElement element, std::string_view name) const;
    // The current element's own text (its first text child), converted like
    // attribute text; empty when it has none. Raises Error(Pointer) without a
    // current element.
    std::string GetElementText() const;

    // Stands on `element`: it becomes the current element, its parent the
    // parent position, the child position is cleared. Lets a caller that keeps
    // its own index of elements return to one without a search. False (and
    // nothing moves) for a null element or one of another document.
    bool MoveToElement(XmlElement element);

    // Reason text of the last failed parse (m_strLastError).
    const std::string& GetLastError() const { return m_strLastError; }

private:
    std::unique_ptr<pugi::xml_document> m_pDocument;
    pugi::xml_node_struct* m_pParentNode = nullptr;
    pugi::xml_node_struct* m_pCurrentElement = nullptr;
    pugi::xml_node_struct* m_pChildElement = nullptr;
    std::string m_strLastError;

    // Element and attribute names this document has used, each with a
    // prototype parsed into the document: copies of a parsed node share its
    // name instead of allocating one, and an element copied from a prototype
    // holding text keeps its own text as a value rather than as a separate
    // text node. Both cut the memory of a large log by about a third. The
    // prototypes live under one unnamed element, the last child of the
    // document node, which the cursor never stands on, finds or saves.
    struct NameTemplate {
        std::string name;
        pugi::xml_node_struct* element = nullptr;
        pugi::xml_attribute_struct* attribute = nullptr;
    };
    std::vector<NameTemplate> m_templates;
    pugi::xml_node_struct* m_templateHolder = nullptr;
    std::string m_scratch;  // converted text on its way into the DOM

    void ClearDocument();
    bool HasRootElement() const;
    pugi::xml_node_struct* TemplateHolder();
    NameTemplate* TemplateFor(std::string_view name, const char* what);
    pugi::xml_node_struct* ElementPrototype(NameTemplate& entry);
    pugi::xml_attribute_struct* AttributePrototype(NameTemplate& entry);
    pugi::xml_node_struct* FindNextElement(pugi::xml_node_struct* from, std::string_view name) const;
    pugi::xml_node_struct* InsertNode(pugi::xml_node_struct* parent, pugi::xml_node_struct* reference, bool bBefore,
                                      std::string_view name);
    bool SetAttributeValue(XmlElement element, std::string_view name, std::string_view value);
    // Keeps a parsed document, or records why it is not one (m_strLastError,
    // prefixed with `source` when given) and leaves the document empty.
    bool AcceptParsed(std::string_view source, const pugi::xml_parse_result& result);
};

}  // namespace corvantis
