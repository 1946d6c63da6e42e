// How a subcommand fails: the exit status and the one line for stderr.
#pragma once

#include <QString>

#include <stdexcept>

namespace kctl {

enum ExitStatus : int {
    ExitSuccess = 0,  // the command did what was asked
    ExitCardError = 1,  // the driver or a card said no, or a file could not be made
    ExitUsageError = 2,  // the command line itself is wrong; nothing reached the driver
    ExitTimeout = 3,  // the timeout came before the end asked for
    ExitSignalBase = 128,  // + the signal's number, after the same clean end as Ctrl-C's
};

class CommandError : public std::runtime_error {
public:
    CommandError(ExitStatus status, const QString &message)
        : std::runtime_error(message.toStdString()), status_(status)
    {
    }
    ExitStatus Status() const { return status_; }

private:
    ExitStatus status_;
};

inline CommandError UsageError(const QString &message)
{
    return CommandError(ExitUsageError, message);
}

inline CommandError CardError(const QString &message)
{
    return CommandError(ExitCardError, message);
}

}  // namespace kctl
