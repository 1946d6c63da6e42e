// keldax-replay: runs a program on the simulated cards replaying a
// recording made by keldax-record, and judges the replay: the program's
// exit status when every driver call it made was the recorded one, else
// ExitDiverged with one line naming the file, the line and the first
// divergence; ExitUnusableRecording when the recording cannot be used.
// Strict, the first divergence ends the run at once. The program cannot
// tell by itself (a read has no error value), so each replaying process reports to keldax-replay over a socket
// it inherits (runner/report_channel.h), as recorded processes report to
// keldax-record.
#include "driver/keldax_text.h"
#include "recording/keldax_recording.h"
#include "runner/own_library.h"
#include "runner/program_run.h"
#include "runner/report_channel.h"
#include "tools/keldax-replay/recording_check.h"
#include "startup/standard_descriptors.h"
#include "tools/keldax-replay/replay_options.h"
#include "tools/keldax-replay/replay_verdict.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kreplay;
namespace rec = keldax::recording;

namespace {

// The bank the programs take: the recording, as our simulator reads it.
std::string ReplayBank(const ReplayOptions &options)
{
    std::string bank = "replay:" + keldax::AbsolutePath(options.file);
    if (options.fast)
        bank += ":fast";
    if (options.strict)
        bank += ":strict";
    if (options.pid)
        bank += ":pid=" + std::to_string(*options.pid);
    return bank;
}

// The counter by which the programs take the recorded processes in turn:
// one 32-bit number in a file of no name, shared by every process.
int TurnCounter()
{
    const int fd = memfd_create("keldax-replay-turns", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, sizeof(std::int32_t)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char **argv)
{
    const kstartup::ClosedDescriptors closedAtStart = kstartup::GuardStandardDescriptors();
    int status = 0;
    const std::optional<ReplayOptions> options = ParseReplayOptions(argc, argv, status);
    if (!options)
        return status;
    const char *program = options->program.front();
    const RecordingCheck check = CheckRecording(options->file);
    if (!check.unusable.empty()) {
        std::fprintf(stderr, "keldax-replay: %s; nothing run\n", check.unusable.c_str());
        return ExitUnusableRecording;
    }
    if (check.processes > 1 && !options->follow && !options->pid)
        std::fprintf(stderr, "keldax-replay: %s holds %d processes (recorded with -f); only %s replays, the first "
                             "of them: -f replays each program it starts\n",
                     options->file.c_str(), check.processes, program);

    // Only our simulator replays: it answers whatever driver library the
    // programs would load otherwise.
    const std::string simulator = keldax::OwnLibrary("libkeldax.so");
    if (simulator.empty()) {
        std::fprintf(stderr, "keldax-replay: the simulated cards' libkeldax.so is not beside %s nor in its private "
                             "directory; nothing replayed\n", keldax::PrintableText(argv[0]).c_str());
        return 1;
    }
    int reports[2] = {-1, -1};  // keldax-replay's end, the replaying processes' end
    const int turns = options->follow ? TurnCounter() : -1;
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, reports) != 0 || (options->follow && turns < 0)) {
        std::fprintf(stderr, "keldax-replay: cannot set up the replay's reports: %s\n", std::strerror(errno));
        return 1;
    }
    const char *preloaded = std::getenv("LD_PRELOAD");
    setenv("LD_PRELOAD", (preloaded && *preloaded ? simulator + ':' + preloaded : simulator).c_str(), 1);
    setenv("KELDAX_SIM_BANK", ReplayBank(*options).c_str(), 1);
    setenv(rec::ReplayReportVariable, keldax::ReportAddress(reports[1]).c_str(), 1);
    unsetenv(rec::ReplayProcessVariable);
    if (turns >= 0)
        setenv(rec::ReplayTurnVariable, keldax::ReportAddress(turns).c_str(), 1);
    else
        unsetenv(rec::ReplayTurnVariable);

    ReplayVerdict verdict(options->file, options->strict);
    keldax::ProgramRun run{options->program, {}, reports[0], {}};
    run.closedAtStart = closedAtStart;
    run.beforeExec = [theirs = reports[1], turns] {
        // Passed on to the program and its children.
        fcntl(theirs, F_SETFD, 0);
        if (turns >= 0)
            fcntl(turns, F_SETFD, 0);
        else
            setenv(rec::ReplayProcessVariable, std::to_string(getpid()).c_str(), 1);
    };
    run.onReport = [&verdict](std::string_view message) { return verdict.Take(message); };
    bool started = false;
    status = keldax::Run(run, started);
    return started ? verdict.Decide(status, keldax::PrintableText(program).c_str(), options->follow) : status;
}
