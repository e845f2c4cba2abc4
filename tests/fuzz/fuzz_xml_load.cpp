// Parse anything, walk every element with the cursor, and save: a parsed
// document must also parse again from its saved form.
#include "xml/XmlCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
    corvantis::CXmlCursor cursor;
    // Empty text is an empty document, which has no saved form to parse.
    if (size == 0 || !cursor.SetDocumentText({reinterpret_cast<const char*>(data), size})) return 0;
    for (;;) {  // depth first, without recursion
        if (cursor.FindElement()) {
            cursor.GetAttributeText("a");
            cursor.GetElementText();
            cursor.EnterElement();
        } else if (!cursor.LeaveElement()) {
            break;
        }
    }
    corvantis::CXmlCursor again;
    if (!again.SetDocumentText(cursor.SaveToString())) __builtin_trap();
    return 0;
}
