// The recording keldax-replay is given, read once before the program runs
// when it is a file that can be read twice: a recording that cannot be used
// is said before anything runs, and a recording of several processes
// replayed by one program is named.
#pragma once

#include <optional>
#include <string>

namespace kreplay {

struct RecordingCheck {
    // Why the recording cannot be used, "FILE:LINE: why" or "FILE: why";
    // empty when it can, or when it is a pipe, which only the replay reads.
    std::string unusable;
    int processes = 0;  // the headers it holds; 0 when not read
};

RecordingCheck CheckRecording(const std::string &path);

}  // namespace kreplay
