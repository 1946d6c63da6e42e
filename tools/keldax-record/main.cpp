// keldax-record: runs a program with every call it makes to the KELDAX
// driver library recorded into a file (JSON Lines), by preloading
// libkeldax_record.so in front of whichever driver library the program
// would use; with -f, the programs it starts too. Its exit status is the
// program's.
#include "driver/keldax_text.h"
#include "runner/own_library.h"
#include "runner/program_run.h"
#include "runner/report_channel.h"
#include "recording/keldax_recording.h"
#include "startup/standard_descriptors.h"
#include "tools/keldax-record/record_options.h"
#include "tools/keldax-record/recording_target.h"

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

using namespace krec;
namespace rec = keldax::recording;

namespace {

// The program's command line for every recorded header, NUL-separated as
// /proc/PID/cmdline holds it, in a file of no name; -1 when it cannot be made.
int CommandFile(const std::vector<char *> &program)
{
    const int fd = memfd_create("keldax-record-run", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::string text;
    for (const char *argument : program)
        if (argument)
            text.append(argument).push_back('\0');
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) {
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
    const std::optional<RecordOptions> options = ParseRecordOptions(argc, argv, status);
    if (!options)
        return status;
    const char *program = options->program.front();
    const std::string file = keldax::AbsolutePath(options->file);
    // Paths and the report are printed with their controls escaped.
    const std::string shownFile = keldax::PrintableText(file), shownProgram = keldax::PrintableText(program);

    // Every recorded process appends to the one descriptor made here.
    const std::string library = keldax::OwnLibrary("libkeldax_record.so");
    RecordingTarget target(file);
    if (target.UnreadFIFO()) {
        std::fprintf(stderr, "keldax-record: cannot create %s: a FIFO that nothing reads\n", shownFile.c_str());
        return 1;
    }
    const int recording = library.empty() ? -1 : target.Descriptor();
    if (library.empty())
        std::fprintf(stderr, "keldax-record: libkeldax_record.so is not beside %s; running %s unrecorded\n",
                     keldax::PrintableText(argv[0]).c_str(), shownProgram.c_str());
    else if (!target.Open())
        std::fprintf(stderr, "keldax-record: cannot open %s (%s); the program runs unrecorded\n", shownFile.c_str(),
                     target.Error().c_str());

    int reports[2] = {-1, -1};  // keldax-record's end, the recorded processes' end
    const int command = CommandFile(options->program);
    keldax::ProgramRun run{options->program, {}, -1, {}};
    run.closedAtStart = closedAtStart;
    bool driverUser = false;
    std::string refused;  // why the program's driver library cannot serve, if it said so
    bool stopped = false;
    if (recording >= 0 && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, reports) == 0) {
        const char *preloaded = std::getenv("LD_PRELOAD");
        setenv("LD_PRELOAD", (preloaded && *preloaded ? library + ':' + preloaded : library).c_str(), 1);
        setenv(rec::FileVariable, file.c_str(), 1);
        setenv(rec::FileDescriptorVariable, keldax::ReportAddress(recording).c_str(), 1);
        if (command >= 0)
            setenv(rec::RunVariable, keldax::ReportAddress(command).c_str(), 1);
        else
            unsetenv(rec::RunVariable);
        setenv(rec::ReportVariable, keldax::ReportAddress(reports[1]).c_str(), 1);
        unsetenv(rec::ProcessVariable);
        const bool follow = options->follow;
        run.beforeExec = [follow, theirs = reports[1], recording, command] {
            // Passed on to the program and its children.
            fcntl(theirs, F_SETFD, 0);
            fcntl(recording, F_SETFD, 0);
            if (command >= 0)
                fcntl(command, F_SETFD, 0);
            if (!follow)
                setenv(rec::ProcessVariable, std::to_string(getpid()).c_str(), 1);
        };
        run.reports = reports[0];
        run.onReport = [&](std::string_view message) {
            if (message.empty())
                return false;
            // The first call's header is written before the report: the file
            // takes the path once it holds that line, else at the end if
            // any line came after all.
            if (message.front() == rec::FirstCallReport && !driverUser) {
                driverUser = true;
                if (target.HoldsLines() && !target.Publish())
                    std::fprintf(stderr, "keldax-record: cannot put the recording at %s (%s)\n", shownFile.c_str(),
                                 target.Error().c_str());
            }
            if (message.front() == rec::RefusedDriverReport && refused.empty())
                refused = message.substr(1);
            if (message.front() == rec::StoppedReport && !stopped) {
                stopped = true;
                std::fprintf(stderr, "keldax-record: recording to %s stopped: %s; the program goes on unrecorded\n",
                             shownFile.c_str(), keldax::PrintableText(message.substr(1)).c_str());
            }
            return false;
        };
    } else if (recording >= 0) {
        std::fprintf(stderr, "keldax-record: cannot set up the recording (%s); the program runs unrecorded\n",
                     std::strerror(errno));
    }

    bool started = false;
    status = keldax::Run(run, started);
    if (started && run.reports >= 0 && !driverUser && !target.HoldsLines()) {
        if (!refused.empty())
            std::fprintf(stderr, "keldax-record: nothing recorded: the driver library cannot serve: %s\n",
                         keldax::PrintableText(refused).c_str());
        else if (options->follow)
            std::fprintf(stderr, "keldax-record: nothing recorded: neither %s nor a program it started made a driver call\n",
                         shownProgram.c_str());
        else
            std::fprintf(stderr, "keldax-record: nothing recorded: %s made no driver call itself (-f records the "
                                 "programs it starts too)\n",
                         shownProgram.c_str());
    }
    return status;
}
