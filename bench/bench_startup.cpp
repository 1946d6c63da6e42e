// Time from process start to the window shown, and peak resident memory, for
// the program on the default simulated cards and for a minimal Qt program
// with the same controls. Runs alternate, so a busy machine shifts both.
#include "bench/bench_support.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// Spawns startup_probe afresh for each sample, in two modes by turns, and reports the medians and
// their ratios. RunProbe takes the time just before the spawn, reads the probe's own timestamp
// from its stdout through a pipe, and gets peak memory from the kernel when it reaps the child.
// Samples are kept by mode, index 0 for "form" and 1 for "minimal", and one failed run ends the
// bench.
extern char **environ;

namespace {

constexpr int RunCount = 15;

struct Start {
    double milliseconds = 0;
    double peakMiB = 0;
};

// This clock is common to all processes on the machine, so a time printed by the child can be
// compared with one taken here.
long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool RunProbe(const std::string &probe, const char *mode, Start &start)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *const argv[] = {const_cast<char *>(probe.c_str()), const_cast<char *>(mode), nullptr};

    const long long begun = MonotonicNanoseconds();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent still held this end, the read below would never see end of file from a
    // probe that exits without printing.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    // Zero-filled, with one byte held back from the read, so that atoll finds a terminated string.
    char text[64] = {};
    const ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    rusage usage{};
    // Gives the usage of this one child; getrusage with RUSAGE_CHILDREN would give the largest
    // peak among all children reaped so far.
    wait4(pid, &status, 0, &usage);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // A start at 5,000,000,000 ns and a printed 5,120,000,000 make 120 ms.
    start.milliseconds = double(std::atoll(text) - begun) / 1e6;
    // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MiB.
    start.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return true;
}

}  // namespace

int main(int, char *argv[])
{
    PrepareLikeTheProgram();
    // The probes inherit this environment, so a bank chosen in the caller's shell would otherwise
    // replace the default cards.
    unsetenv("KELDAX_SIM_BANK");
    std::string probe = argv[0];
    // Without a slash in argv[0], npos + 1 wraps to 0 and the prefix is empty;
    // "./bench/bench_startup" gives "./bench/startup_probe".
    probe = probe.substr(0, probe.find_last_of('/') + 1) + "startup_probe";
    std::printf("Start-up: process start to window shown, and peak resident memory (median of %d)\n", RunCount);

    std::vector<double> times[2], memory[2];
    const char *modes[2] = {"form", "minimal"};
    for (int run = 0; run < RunCount; ++run)
        for (int m = 0; m < 2; ++m) {
            Start start;
            if (!RunProbe(probe, modes[m], start)) {
                std::fprintf(stderr, "%s %s failed\n", probe.c_str(), modes[m]);
                return 1;
            }
            times[m].push_back(start.milliseconds);
            memory[m].push_back(start.peakMiB);
        }

    const double oursTime = Quantile(times[0], 0.5), minimalTime = Quantile(times[1], 0.5);
    const double oursMemory = Quantile(memory[0], 0.5), minimalMemory = Quantile(memory[1], 0.5);
    PrintRow("ours: time to window shown", QString::number(oursTime, 'f', 1) + " ms");
    PrintRow("minimal Qt program: time to window shown", QString::number(minimalTime, 'f', 1) + " ms");
    PrintRow("ours / minimal, time (target <= 1.3)", QString::number(oursTime / minimalTime, 'f', 2));
    PrintRow("ours: peak resident memory", QString::number(oursMemory, 'f', 1) + " MiB");
    PrintRow("minimal Qt program: peak resident memory", QString::number(minimalMemory, 'f', 1) + " MiB");
    PrintRow("ours / minimal, memory (target <= 1.3)", QString::number(oursMemory / minimalMemory, 'f', 2));
    return 0;
}
