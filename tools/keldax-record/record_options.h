// keldax-record's command line: [-f] -o FILE [--] PROGRAM [ARGS...].
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace krec {

struct RecordOptions {
    std::string file;
    bool follow = false;  // the programs PROGRAM starts, and theirs, too
    std::vector<char *> program;  // PROGRAM and its arguments, null-terminated
};

// The options, or nothing when keldax-record is done: help or the version
// written, or the command line refused in one line on stderr; `status` is
// then its exit status.
std::optional<RecordOptions> ParseRecordOptions(int argc, char **argv, int &status);

}  // namespace krec
