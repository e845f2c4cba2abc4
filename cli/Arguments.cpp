/*
 * Turns one subcommand's arguments into options, kept in command-line order, and operands, in the
 * GNU style. Long names match exactly first and otherwise by a prefix that fits only one known
 * name. Short options may be clustered, and "--" ends the options. Each ParsedOption carries its
 * definition's full long name, so callers compare against full names only. Every failure throws
 * UsageError with the message to show.
 */
#include "cli/Arguments.h"

namespace corvantis {
namespace {

// An exact name returns at once, even when it is also the prefix of another name. Otherwise
// "--rej" resolves to "rejects" only if no other long name starts with "rej". An empty name, as in
// "--=x", is a prefix of every name, so it is ambiguous whenever more than one option is known.
const OptionDef& FindLong(std::string_view name, const std::vector<OptionDef>& known) {
    const OptionDef* prefixMatch = nullptr;
    int prefixMatches = 0;
    for (const auto& def : known) {
        if (def.longName == name) return def;
        if (def.longName.substr(0, name.size()) == name) {
            prefixMatch = &def;
            ++prefixMatches;
        }
    }
    if (prefixMatches == 1) return *prefixMatch;
    std::string arg = "--" + std::string(name);
    if (prefixMatches > 1) throw UsageError("option '" + arg + "' is ambiguous");
    throw UsageError("unrecognized option '" + arg + "'");
}

const OptionDef& FindShort(char name, const std::vector<OptionDef>& known) {
    for (const auto& def : known) {
        // A definition without a short name ('\0') never matches.
        if (def.shortName != '\0' && def.shortName == name) return def;
    }
    throw UsageError(std::string("invalid option -- '") + name + "'");
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<OptionDef>& known) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Every argument after "--" is an operand, even one that starts with '-'.
            parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // The size check leaves "--" itself to the case above and guarantees a non-empty body.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string_view body = std::string_view(arg).substr(2);
            auto equals = body.find('=');
            const OptionDef& def = FindLong(body.substr(0, equals), known);
            ParsedOption option{def.longName, {}};
            if (equals != std::string_view::npos) {
                if (!def.takesValue) {
                    throw UsageError("option '--" + std::string(def.longName) + "' doesn't allow an argument");
                }
                option.value = std::string(body.substr(equals + 1));
            } else if (def.takesValue) {
                if (i + 1 >= args.size()) {
                    throw UsageError("option '--" + std::string(def.longName) + "' requires an argument");
                }
                // The next argument is taken as the value as it stands, even when it starts with
                // '-', as in "--since -1".
                option.value = args[++i];
            }
            parsed.options.push_back(std::move(option));
            continue;
        }
        // A lone "-" fails this test and falls through to the operands.
        if (arg.size() > 1 && arg[0] == '-') {
            // A cluster of short options; one that takes a value takes the
            // rest of the cluster or the next argument.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const OptionDef& def = FindShort(arg[k], known);
                ParsedOption option{def.longName, {}};
                if (def.takesValue) {
                    // "-fcsv" gives format the value "csv", and "-lq" gives two flags; the break
                    // ends the cluster once a value has been taken.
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
