// keldax-replay's command line:
// [-f] [--strict] [--fast] [--pid N] FILE [--] PROGRAM [ARGS...].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kreplay {

struct ReplayOptions {
    std::string file;
    bool follow = false;  // the programs PROGRAM starts replay the recorded processes in turn
    bool strict = false;  // calls left unreplayed are a divergence too
    bool fast = false;    // waits return at once
    std::optional<std::int32_t> pid;  // the recorded process PROGRAM replays
    std::vector<char *> program;  // PROGRAM and its arguments, null-terminated
};

// The options, or nothing when keldax-replay is done: help or the version
// written, or the command line refused in one line on stderr; `status` is
// then its exit status.
std::optional<ReplayOptions> ParseReplayOptions(int argc, char **argv, int &status);

}  // namespace kreplay
