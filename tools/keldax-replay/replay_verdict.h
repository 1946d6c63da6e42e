// The judgment on a replay, from what its processes report
// (recording/keldax_recording.h has the messages): the first divergence any
// process met, and, strict, the recorded calls that no process replayed:
// those each one left, and those of the recorded processes none took.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kreplay {

// The exit status of a replay that did not hold, whatever PROGRAM's.
inline constexpr int ExitDiverged = 4;
// The exit status when the recording cannot be used (missing, empty, not a
// recording, cut short): the test's input is broken, not the program.
inline constexpr int ExitUnusableRecording = 5;

class ReplayVerdict {
public:
    ReplayVerdict(std::string file, bool strict) : file_(std::move(file)), strict_(strict) {}

    // A report of a replaying process; one that does not read as one is
    // left alone. True when the run must end now: the recording cannot be
    // used, or, strict, the replay diverged.
    bool Take(std::string_view message);

    // PROGRAM ended with `status`: returns keldax-replay's, with one line
    // on stderr when the replay did not hold ("keldax-replay: FILE:LINE: ...")
    // or replayed nothing.
    int Decide(int status, const char *program, bool follow) const;

private:
    struct CallsLeft {
        std::int64_t count = 0;
        int line = 0;
        std::string first;
    };
    struct Turn {
        std::int32_t pid = 0;
        int line = 0;        // where the process begins in the recording
        CallsLeft later;     // the calls of the recorded processes after it
        std::optional<CallsLeft> left;  // its own, once it ended
    };

    std::optional<std::string> Divergence() const;

    const std::string file_;
    const bool strict_;
    std::map<int, Turn> turns_;
    std::optional<std::pair<int, std::string>> diverged_;  // the first: line, text
};

}  // namespace kreplay
