#include "tools/keldax-replay/replay_options.h"

#include "driver/keldax_digits.h"

#include <cstdio>
#include <limits>
#include <string_view>

namespace kreplay {

namespace {

std::optional<ReplayOptions> Refuse(int &status, const std::string &why)
{
    std::fprintf(stderr, "keldax-replay: %s; %s\n", why.c_str(), Usage);
    status = 2;
    return std::nullopt;
}

}  // namespace

std::optional<ReplayOptions> ParseReplayOptions(int argc, char **argv, int &status)
{
    ReplayOptions options;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "-f" || argument == "--follow") {
            options.follow = true;
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument == "--fast") {
            options.fast = true;
        } else if (argument == "--pid") {
            if (at + 1 >= argc)
                return Refuse(status, "--pid needs a process id");
            const std::string_view text = argv[++at];
            const std::optional<std::uint64_t> pid =
                keldax::ReadDigits(text, 10, std::uint64_t(std::numeric_limits<std::int32_t>::max()));
            if (!pid || *pid == 0 || *pid > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
                return Refuse(status, "--pid '" + std::string(text) + "' is not a process id");
            options.pid = std::int32_t(*pid);
        } else if (argument == "-h" || argument == "--help") {
            std::printf("%s\n"
                        "Runs PROGRAM on the simulated cards replaying the recording FILE (keldax-record)\n"
                        "and judges the replay: the exit status is PROGRAM's when every call it made was\n"
                        "the recorded one, else 4 with one line naming FILE, the line and the first\n"
                        "divergence; 5 when FILE cannot be used. With --strict, recorded calls left\n"
                        "unreplayed are a divergence too, and the first divergence ends the run.\n"
                        "Only PROGRAM replays, the recording's first process or --pid N's; with -f\n"
                        "(--follow), each program it starts, and theirs, replays the next recorded\n"
                        "process in the order of their first driver calls. --fast: waits return at once.\n",
                        Usage);
            status = 0;
            return std::nullopt;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Refuse(status, "unknown option '" + std::string(argument) + "'");
        } else {
            break;
        }
    }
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
