// Any bytes written as element and attribute text save to a document that
// parses and reads back as the converted text.
#include "xml/XmlCursor.h"
#include "xml/XmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    corvantis::CXmlCursor cursor;
    cursor.AddElement("r", text);
    cursor.SetAttributeText(cursor.GetCurrentElement(), "a", text);
    corvantis::CXmlCursor back;
    if (!back.SetDocumentText(cursor.SaveToString()) || !back.FindElement("r")) __builtin_trap();
    const std::string expected = corvantis::ToXmlText(text);
    if (!corvantis::IsXmlSafeText(expected)) __builtin_trap();
    if (back.GetAttributeText("a") != expected || back.GetElementText() != expected) __builtin_trap();
    return 0;
}
