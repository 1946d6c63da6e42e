// The program keldax-record or keldax-replay runs: started as a child (the
// runner stays to hear its processes' reports and to say what they did),
// with the runner's standard input, output and error, in a process group of
// its own, which takes over the runner's terminal while it runs; SIGINT,
// SIGTERM and SIGHUP to the runner are passed on to that whole group.
#pragma once

#include "startup/standard_descriptors.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace keldax {

struct ProgramRun {
    std::vector<char *> program;  // PROGRAM and its arguments, null-terminated
    // Runs in the child just before the exec.
    std::function<void()> beforeExec;
    // A descriptor to watch while the program runs, and what to do with
    // each message that arrives on it (also those still there at its end):
    // true when the program must stop. Its process group then gets SIGTERM,
    // and SIGKILL one second later if any of it is still there.
    int reports = -1;
    std::function<bool(std::string_view)> onReport;
    // The runner's standard descriptors that were closed when it started,
    // which the program gets closed too (kstartup::GuardStandardDescriptors).
    kstartup::ClosedDescriptors closedAtStart = 0;
};

// The path as every process of the run finds it, whatever folder it is in.
std::string AbsolutePath(const std::string &path);

// The program's exit status, 128 + N when signal N ended it; 127 (not
// found) or 126 when it could not be started, said in one line on stderr
// after the runner's name.
// `started` says whether it was.
int Run(const ProgramRun &run, bool &started);

}  // namespace keldax
