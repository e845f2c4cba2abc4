#pragma once
// `convert --rejects=FILE`: one line per line the parser refused,
//   SOURCE:LINE: REASON: TEXT
// the form compilers and grep use, so editors can jump to each line. The
// text is the line as read, its control bytes (C0 and DEL) written as \xhh,
// so that every rejected line stays one line of the list. FILE is saved as
// every output is: replaced only when the run succeeds.

#include <string>

#include "convert/ConversionRun.h"
#include "base/SafeSave.h"

namespace corvantis {

class RejectsFile {
public:
    // Throws Error(Io) "Cannot save FILE: reason".
    explicit RejectsFile(const std::string& path) : m_writer(path) {}

    // Throws Error(Io) when the list cannot be written.
    void Add(const RejectedLine& rejected) { m_writer.Write(Format(rejected)); }
    // Puts the list in place. Throws Error(Io).
    void Commit() { m_writer.Commit(); }

    // One line of the list, with its line end.
    static std::string Format(const RejectedLine& rejected);

private:
    SafeFileWriter m_writer;
};

}  // namespace corvantis
