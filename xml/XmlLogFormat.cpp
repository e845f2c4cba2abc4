/*
 * Implements the counter rules and the DOM-side start of the XML log declared in the header.
 * Counters are stored as attribute text. ParseDecimalPrefix reads them, AddCapped adds with
 * saturation, and AddToCounter combines both on the cursor's current element. BeginLogDocument has
 * to run first: it replaces the cursor's document and returns the `dataroot` element that
 * WriteTotals later fills in.
 */
#include "xml/XmlLogFormat.h"

#include "base/Maker.h"

#include <limits>
#include <optional>

namespace corvantis::xmllog {

namespace {

// Tests the six characters that C isspace treats as white space in the C locale, so the result
// does not depend on the current locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::int64_t> ParseCounter(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    // A digit must follow the optional white space and sign. For example, "" and "  -" give no
    // value, while " +12x" goes on and reads as 12.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    // Parses again from the start of the text; the check above has already guaranteed at least one
    // digit.
    return ParseDecimalPrefix(text);
}

std::int64_t ParseDecimalPrefix(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    // Only a single sign character is taken, so "+-5" reads 0 because no digit follows the sign.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests magnitude * 10 + digit > limit exactly without overflowing. For
        // "9223372036854775808" the last step has magnitude 922337203685477580 and (limit - 8) /
        // 10 = 922337203685477579, so it saturates. With a leading '-' the limit is 2^63, the test
        // does not fire, and the value becomes the minimum.
        if (magnitude > (limit - digit) / 10) {
            // Once saturated, any remaining digits are ignored.
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // 2^63 cannot be negated as an int64, so that one magnitude maps directly to the minimum.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

std::int64_t KilobytesOf(std::int64_t byteCount) noexcept {
    // Integer division truncates toward zero: 2047 gives 1, and -1500 gives -1, which is returned
    // as 1.
    const std::int64_t quotient = byteCount / 1024;
    return quotient < 0 ? -quotient : quotient;
}

std::string FormatCreated(const std::tm& localTime) {
    char text[64];
    // strftime returns 0 when the result does not fit, which gives an empty string; 64 bytes leave
    // ample room for the 19 characters the pattern produces with a four-digit year.
    const std::size_t length = std::strftime(text, sizeof text, createdFormat, &localTime);
    return std::string(text, length);
}

std::int64_t AddCapped(std::int64_t counter, std::int64_t amount) noexcept {
    std::int64_t sum = 0;
    // The GCC/Clang builtin stores the wrapped sum and reports overflow. A sum can only overflow
    // when both operands have the same sign, so the sign of amount picks the limit.
    if (__builtin_add_overflow(counter, amount, &sum)) {
        return amount > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t AddToCounter(CXmlCursor& cursor, std::string_view attribute, std::int64_t amount) {
    // A missing, empty or non-numeric attribute parses as 0, so the first add writes amount
    // itself.
    const std::int64_t sum = AddCapped(ParseDecimalPrefix(cursor.GetAttributeText(attribute)), amount);
    cursor.SetAttributeInt(cursor.GetCurrentElement(), attribute, sum);
    return sum;
}

XmlElement BeginLogDocument(CXmlCursor& cursor, std::string_view createdText) {
    // Fails by design (no root element) and leaves the document empty.
    cursor.SetDocumentText(startText);
    // The new root becomes the current element, which the next line reads back.
    cursor.AddElement(dataroot);
    const XmlElement root = cursor.GetCurrentElement();
    cursor.SetAttributeText(root, vendor, maker::vendorName);
    cursor.SetAttributeText(root, url, maker::homePageUrl);
    cursor.SetAttributeText(root, created, createdText);
    // The three totals get empty values now so that they already exist after created; WriteTotals
    // later gives them their numbers.
    cursor.SetAttributeText(root, totalvisitors, {});
    cursor.SetAttributeText(root, totalpages, {});
    cursor.SetAttributeText(root, totalKB, {});
    return root;
}

void WriteTotals(CXmlCursor& cursor, XmlElement root, std::int64_t visitCount, std::int64_t pageCount,
                 std::int64_t kilobytes) {
    // Values are written as given; they are not added to the existing text.
    cursor.SetAttributeInt(root, totalvisitors, visitCount);
    cursor.SetAttributeInt(root, totalpages, pageCount);
    cursor.SetAttributeInt(root, totalKB, kilobytes);
}

}  // namespace corvantis::xmllog
