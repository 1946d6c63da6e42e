#include "tools/keldax-replay/replay_options.h"

#include "driver/keldax_digits.h"
#include "driver/keldax_text.h"
#include "tools/common/options.h"

#include <limits>

namespace kreplay {

namespace {

const ktools::ProgramText Program{
    "keldax-replay", "[-f] [--strict] [--fast] [--pid N] FILE -- PROGRAM [ARGS...]",
    "Runs PROGRAM on the simulated cards replaying the recording FILE (keldax-record)\n"
    "and judges the replay: the exit status is PROGRAM's when every call it made was\n"
    "the recorded one, else 4 with one line naming FILE, the line and the first\n"
    "divergence; 5 when FILE cannot be used. With --strict, recorded calls left\n"
    "unreplayed are a divergence too, and the first divergence ends the run.\n"
    "Only PROGRAM replays, the recording's first process or --pid N's; with -f\n"
    "(--follow), each program it starts, and theirs, replays the next recorded\n"
    "process in the order of their first driver calls. --fast: waits return at once.\n"};

std::optional<ReplayOptions> Refuse(int &status, const std::string &why)
{
    status = ktools::SayError(Program, ktools::UsageError(why));
    return std::nullopt;
}

std::int32_t ProcessId(std::string_view text)
{
    constexpr auto most = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    const std::optional<std::uint64_t> pid = keldax::ReadDigits(text, 10, most);
    if (!pid || *pid == 0 || *pid > most)
        throw ktools::UsageError("--pid '" + keldax::PrintableText(text) + "' is not a process id");
    return std::int32_t(*pid);
}

}  // namespace

std::optional<ReplayOptions> ParseReplayOptions(int argc, char **argv, int &status)
{
    ReplayOptions options;
    ktools::Options parser(Program);
    parser.AddFlag({"-f", "--follow"}, options.follow);
    parser.AddFlag({"--strict"}, options.strict);
    parser.AddFlag({"--fast"}, options.fast);
    parser.AddValue({"--pid"}, "--pid needs a process id",
                    [&](std::string_view text) { options.pid = ProcessId(text); });
    const std::optional<int> first = parser.Parse(argc, argv, status);
    if (!first)
        return std::nullopt;
    int at = *first;
    if (at >= argc || !*argv[at])
        return Refuse(status, "no FILE given");
    options.file = argv[at++];
    if (at < argc && std::string_view(argv[at]) == "--")
        ++at;
    if (at >= argc)
        return Refuse(status, "no PROGRAM given");
    if (options.follow && options.pid)
        return Refuse(status, "--pid chooses the one process PROGRAM replays; with -f each program takes the next");
    options.program.assign(argv + at, argv + argc);
    options.program.push_back(nullptr);
    return options;
}

}  // namespace kreplay
