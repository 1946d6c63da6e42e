// keldax-sim's exit statuses, and the errors that end the command.
#pragma once

#include <stdexcept>
#include <string>

namespace ksimcmd {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitCardError = 1;
inline constexpr int ExitUsage = 2;

// Ends the command with one line on stderr and an exit status.
class CommandError : public std::runtime_error {
public:
    CommandError(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
    int Status() const { return status_; }

private:
    int status_;
};

struct UsageError : CommandError {
    explicit UsageError(const std::string &message) : CommandError(ExitUsage, message) {}
};

}  // namespace ksimcmd
