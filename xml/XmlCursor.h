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

#include "xml/Error.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace corvantis {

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
    // it does not parse. Positions go to document level either way.
    bool SetDocumentText(std::string_view text);
    // Same for a file. A missing, unreadable, truncated or malformed file is
    // false with the reason recorded, never an exception.
    bool LoadFromFile(const std::string& path);
    // Writes the document to the path through a temporary file in the same
    // folder renamed over the target. On failure the previous file is
    // untouched and Error(Io) names the path and the system's reason.
    bool SaveToFile(const std::string& path);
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
    bool AddElement(std::string_view name, std::string_view text = {}, bool bBefore = false,
                    bool bAsChild = false);

    XmlElement GetCurrentElement() const;
    bool SetAttributeText(XmlElement element, std::string_view name, std::string_view value);
    bool SetAttributeInt(XmlElement element, std::string_view name, std::int64_t value);
    std::string GetAttributeText(std::string_view name) const;
    std::string GetNodeAttributeText(XmlElement element, std::string_view name) const;

    // Stands on `element`: it becomes the current element, its parent the
    // parent position, the child position is cleared. Lets a caller that keeps
    // its own index of elements return to one without a search.
    bool MoveToElement(XmlElement element);

    // Reason text of the last failed parse (m_strLastError).
    const std::string& GetLastError() const { return m_strLastError; }

private:
    std::unique_ptr<pugi::xml_document> m_pDocument;
    pugi::xml_node_struct* m_pParentNode = nullptr;
    pugi::xml_node_struct* m_pCurrentElement = nullptr;
    pugi::xml_node_struct* m_pChildElement = nullptr;
    std::string m_strLastError;
};

}  // namespace corvantis
