/*
 * Reads the command line from left to right until the first word that is not an option, and takes
 * the rest as the program to run. A refusal or a help request returns nothing and sets the exit
 * status; on success the status is left as the caller had it.
 */
#include "tools/keldax-record/record_options.h"

#include <cstdio>
#include <string_view>

namespace krec {

namespace {

std::optional<RecordOptions> Refuse(int &status, const std::string &why)
{
    std::fprintf(stderr, "keldax-record: %s; %s\n", why.c_str(), Usage);
    status = 2;
    return std::nullopt;
}

}  // namespace

std::optional<RecordOptions> ParseRecordOptions(int argc, char **argv, int &status)
{
    RecordOptions options;
    bool haveFile = false;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "-o") {
            if (at + 1 >= argc)
                return Refuse(status, "-o needs a FILE");
            // Takes the next word whatever it looks like: "-o -f" names a file "-f".
            options.file = argv[++at];
            haveFile = true;
        } else if (argument == "-f" || argument == "--follow") {
            options.follow = true;
        } else if (argument == "-h" || argument == "--help") {
            std::printf("%s\n"
                        "Records every call PROGRAM makes to the KELDAX driver library into FILE;\n"
                        "with -f (--follow), also the calls of the programs it starts, and theirs.\n",
                        Usage);
            status = 0;
            return std::nullopt;
        } else if (argument == "--") {
            // Steps past the "--", so the program's name may itself begin with a dash.
            ++at;
            break;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Refuse(status, "unknown option '" + std::string(argument) + "'");
        } else {
            break;
        }
    }
    if (!haveFile || options.file.empty())
        return Refuse(status, "no -o FILE given");
    if (at >= argc)
        return Refuse(status, "no PROGRAM given");
    options.program.assign(argv + at, argv + argc);
    // The exec family needs a null after the last argument. The other pointers still point into
    // argv.
    options.program.push_back(nullptr);
    return options;
}

}  // namespace krec
