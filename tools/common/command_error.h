// How every program of ours ends: its exit statuses, and the error that
// ends it with one line on stderr.
#pragma once

#include <stdexcept>
#include <string>

namespace ktools {

enum ExitStatus : int {
    ExitSuccess = 0,  // done as asked
    ExitCardError = 1,  // the driver or a card said no, or a file or output could not be written
    ExitUsageError = 2,  // the command line itself is wrong; nothing reached the driver
    ExitTimeout = 3,  // the timeout came before the end asked for
    ExitSignalBase = 128,  // + the signal's number
};

class CommandError : public std::runtime_error {
public:
    CommandError(ExitStatus status, const std::string &message) : std::runtime_error(message), status_(status) {}
    ExitStatus Status() const { return status_; }

private:
    ExitStatus status_;
};

inline CommandError UsageError(const std::string &message)
{
    return CommandError(ExitUsageError, message);
}

inline CommandError CardError(const std::string &message)
{
    return CommandError(ExitCardError, message);
}

}  // namespace ktools
