#pragma once
// `convert --rejects=FILE`: one line per line the parser refused,
//   SOURCE:LINE: REASON: TEXT
// the form compilers and grep use, so editors can jump to each line. The
// text is the line as read, its control bytes (C0 and DEL) written as \xhh,
// so that every rejected line stays one line of the list. The list goes to a
// temporary file beside FILE and replaces FILE only when the run succeeds.

#include <cstdio>
#include <string>
#include <string_view>

#include "convert/ConversionRun.h"

namespace corvantis {

class RejectsFile {
public:
    // Creates the temporary file. Throws Error(Io) "FILE: reason".
    explicit RejectsFile(std::string path);
    ~RejectsFile();  // removes the temporary file unless committed
    RejectsFile(const RejectsFile&) = delete;
    RejectsFile& operator=(const RejectsFile&) = delete;

    void Add(const RejectedLine& rejected);
    // Moves the list into place. Throws Error(Io) "FILE: reason".
    void Commit();

    // One line of the list, with its line end.
    static std::string Format(const RejectedLine& rejected);

private:
    std::string m_path;
    std::string m_temporary;
    std::FILE* m_file = nullptr;
    bool m_failed = false;  // a write failed; Commit reports it
    int m_error = 0;
};

}  // namespace corvantis
