#include "cli/Arguments.h"

namespace corvantis {
namespace {

const OptionSpec& FindLong(std::string_view name, const std::vector<OptionSpec>& specs) {
    const OptionSpec* prefixMatch = nullptr;
    int prefixMatches = 0;
    for (const auto& spec : specs) {
        if (spec.longName == name) return spec;
        if (spec.longName.substr(0, name.size()) == name) {
            prefixMatch = &spec;
            ++prefixMatches;
        }
    }
    if (prefixMatches == 1) return *prefixMatch;
    std::string arg = "--" + std::string(name);
    if (prefixMatches > 1) throw UsageError("option '" + arg + "' is ambiguous");
    throw UsageError("unrecognized option '" + arg + "'");
}

const OptionSpec& FindShort(char name, const std::vector<OptionSpec>& specs) {
    for (const auto& spec : specs) {
        if (spec.shortName != '\0' && spec.shortName == name) return spec;
    }
    throw UsageError(std::string("invalid option -- '") + name + "'");
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args,
                               const std::vector<OptionSpec>& specs) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<long>(i) + 1,
                                   args.end());
            break;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string_view body = std::string_view(arg).substr(2);
            auto equals = body.find('=');
            const OptionSpec& spec = FindLong(body.substr(0, equals), specs);
            ParsedOption option{spec.longName, {}};
            if (equals != std::string_view::npos) {
                if (!spec.takesValue) {
                    throw UsageError("option '--" + std::string(spec.longName) +
                                     "' doesn't allow an argument");
                }
                option.value = std::string(body.substr(equals + 1));
            } else if (spec.takesValue) {
                if (i + 1 >= args.size()) {
                    throw UsageError("option '--" + std::string(spec.longName) + "' requires an argument");
                }
                option.value = args[++i];
            }
            parsed.options.push_back(std::move(option));
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            // A cluster of short options; one that takes a value takes the
            // rest of the cluster or the next argument.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const OptionSpec& spec = FindShort(arg[k], specs);
                ParsedOption option{spec.longName, {}};
                if (spec.takesValue) {
                    if (k + 1 < arg.size()) {
                        option.value = arg.substr(k + 1);
                    } else if (i + 1 < args.size()) {
                        option.value = args[++i];
                    } else {
                        throw UsageError(std::string("option requires an argument -- '") + arg[k] + "'");
                    }
                    parsed.options.push_back(std::move(option));
                    break;
                }
                parsed.options.push_back(std::move(option));
            }
            continue;
        }
        parsed.operands.push_back(arg);  // "-" alone is an operand (standard input)
    }
    return parsed;
}

}  // namespace corvantis
