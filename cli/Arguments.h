#pragma once
// GNU-style option parsing for the subcommands: long options with "=VALUE" or
// a separate value, unambiguous long-option prefixes, short options that may
// be combined ("-lq", "-fcsv"), options anywhere among the operands, and "--"
// ending the options.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

struct OptionDef {
    char shortName;  // '\0' when there is none
    std::string_view longName;
    bool takesValue;
};

struct ParsedOption {
    std::string_view longName;  // the option's full long name
    std::string value;
};

struct ParsedArguments {
    std::vector<ParsedOption> options;  // in command-line order
    std::vector<std::string> operands;
};

// A command line that does not fit the options; the text is the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionDef>& known);

}  // namespace corvantis
