/*
 * Walks the arguments from left to right and calls the matching option's callback at once, so
 * options take effect in command-line order and those before an error have already been applied.
 * Help, version and a CommandError end the walk with a status and no index; otherwise status is
 * left untouched.
 */
#include "tools/common/options.h"

#include "driver/keldax_text.h"

#include <algorithm>
#include <utility>

namespace ktools {

// The callback holds a reference to set, so that variable must still exist when Parse runs.
void Options::AddFlag(std::vector<std::string_view> names, bool &set)
{
    options_.push_back({std::move(names), {}, [&set](std::string_view) { set = true; }});
}

// missing must not be empty, or Parse would treat the option as a flag and hand take an empty
// value.
void Options::AddValue(std::vector<std::string_view> names, std::string missing,
                       std::function<void(std::string_view)> take)
{
    options_.push_back({std::move(names), std::move(missing), std::move(take)});
}

std::optional<int> Options::Parse(int argc, char **argv, int &status) const
{
    try {
        int at = 1;
        for (; at < argc; ++at) {
            const std::string_view argument = argv[at];
            if (argument == "--")
                return at + 1;
            if (argument == "-h" || argument == "--help") {
                status = WriteHelp(program_);
                return std::nullopt;
            }
            if (argument == "--version") {
                status = WriteVersion(program_);
                return std::nullopt;
            }
            // An empty argument or a lone "-" is too short to be an option and counts as the first
            // operand.
            if (argument.size() < 2 || argument[0] != '-')
                return at;
            const auto option = std::find_if(options_.begin(), options_.end(), [&](const Option &known) {
                return std::find(known.names.begin(), known.names.end(), argument) != known.names.end();
            });
            if (option == options_.end())
                throw UsageError("unknown option '" + keldax::PrintableText(argument) + "'");
            if (option->missing.empty()) {
                option->take({});
                continue;
            }
            if (at + 1 >= argc)
                throw UsageError(option->missing);
            // The next argument is the value whatever it looks like: after such an option, even
            // "--" or "--help" is consumed here.
            option->take(argv[++at]);
        }
        return at;
    } catch (const CommandError &error) {
        status = SayError(program_, error);
        return std::nullopt;
    }
}

}  // namespace ktools
