#pragma once
// Paths as the program splits them: by their last '/', as the system does.

#include <string>

namespace corvantis {

struct PathParts {
    std::string folder;  // "." when the path names none, "/" for the root
    std::string name;    // the last name; empty when the path ends in '/'
};

PathParts SplitPath(const std::string& path);

}  // namespace corvantis
