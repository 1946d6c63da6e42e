#include "tools/keldax-record/record_options.h"

#include "tools/common/options.h"

namespace krec {

namespace {

const ktools::ProgramText Program{
    "keldax-record", "[-f] -o FILE -- PROGRAM [ARGS...]",
    "Records every call PROGRAM makes to the KELDAX driver library into FILE;\n"
    "with -f (--follow), also the calls of the programs it starts, and theirs.\n"};

std::optional<RecordOptions> Refuse(int &status, const std::string &why)
{
    status = ktools::SayError(Program, ktools::UsageError(why));
    return std::nullopt;
}

}  // namespace

std::optional<RecordOptions> ParseRecordOptions(int argc, char **argv, int &status)
{
    RecordOptions options;
    bool haveFile = false;
    ktools::Options parser(Program);
    parser.AddValue({"-o"}, "-o needs a FILE", [&](std::string_view file) {
        options.file = file;
        haveFile = true;
    });
    parser.AddFlag({"-f", "--follow"}, options.follow);
    const std::optional<int> at = parser.Parse(argc, argv, status);
    if (!at)
        return std::nullopt;
    if (!haveFile || options.file.empty())
        return Refuse(status, "no -o FILE given");
    if (*at >= argc)
        return Refuse(status, "no PROGRAM given");
    options.program.assign(argv + *at, argv + argc);
    options.program.push_back(nullptr);
    return options;
}

}  // namespace krec
