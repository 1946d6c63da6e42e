/*
 * Produces the help, version and error output of a command-line program and the exit status that
 * goes with it. Help and version go to standard output through WriteProgramText, whose result
 * becomes their status; errors go to stderr and keep the status they carry.
 */
#include "tools/common/program_text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ktools {

// Straight to the descriptor, so that a failure is seen here with its
// errno, not lost in a stdio buffer flushed at exit.
int WriteProgramText(const char *name, std::string_view text)
{
    // write may accept only part of the text, so the loop continues with the rest; empty text
    // succeeds without a call.
    while (!text.empty()) {
        const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EPIPE)
            return ExitSignalBase + SIGPIPE;  // SIGPIPE is handled or ignored here
        // A write of 0 bytes sets no errno, so EIO is named instead, and stopping here keeps the
        // loop from spinning.
        if (written <= 0) {
            std::fprintf(stderr, "%s: cannot write standard output: %s\n", name,
                         std::strerror(written < 0 ? errno : EIO));
            return ExitCardError;
        }
        text.remove_prefix(std::size_t(written));
    }
    return ExitSuccess;
}

std::string UsageLine(const ProgramText &program)
{
    return std::string("usage: ") + program.name + ' ' + program.synopsis;
}

int WriteHelp(const ProgramText &program)
{
    return WriteProgramText(program.name, UsageLine(program) + '\n' + program.help);
}

int WriteVersion(const ProgramText &program)
{
    return WriteProgramText(program.name, VersionLine(program.name) + '\n');
}

std::string VersionLine(const char *name)
{
    return std::string(name) + ' ' + KELDAX_VERSION;
}

int SayError(const ProgramText &program, const CommandError &error)
{
    // Only a wrong command line gets the usage appended, after a semicolon so that the message
    // stays on one line.
    if (error.Status() == ExitUsageError)
        std::fprintf(stderr, "%s: %s; %s\n", program.name, error.what(), UsageLine(program).c_str());
    else
        std::fprintf(stderr, "%s: %s\n", program.name, error.what());
    return error.Status();
}

}  // namespace ktools
