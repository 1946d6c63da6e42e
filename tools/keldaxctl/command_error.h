// How a subcommand fails: the exit status and the one line for stderr.
#pragma once

#include <QString>

#include <stdexcept>

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitCardError = 1,  // the driver or a card said no
    ExitUsageError = 2,  // the command line itself is wrong; nothing reached the driver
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
