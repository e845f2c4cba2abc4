#pragma once
// The project's one exception type. Misuse of the XML cursor and I/O failures
// (a file that cannot be read or written) raise it; expected outcomes (a line
// that is rejected, a document that does not parse, a missing attribute) are
// plain return values instead.

#include <stdexcept>
#include <string>

namespace corvantis {

enum class ErrorCode {
    Pointer,      // an operation lacked the document or position it needs
    OutOfMemory,  // the DOM could not allocate
    Dom,          // the DOM refused an operation
    Io,           // a file could not be opened, read or written
    InvalidArgument,
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& reason) : std::runtime_error(reason), m_code(code) {}
    ErrorCode Code() const noexcept { return m_code; }

private:
    ErrorCode m_code;
};

}  // namespace corvantis
