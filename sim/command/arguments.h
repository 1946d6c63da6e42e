// keldax-sim's arguments: card numbers, data bytes and rates, each checked
// with a one-line reason, and the errors that end the command.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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

// A card number of the bank; a number past its cards is a card error.
std::int32_t ParseCard(const std::string &text);
// Bytes, one argument each: one or two hex digits, no prefix.
std::vector<std::uint8_t> ParseData(const std::vector<std::string> &texts);
// Changes per second, 0 to KSIM_MAX_RATE, or "storm".
std::int32_t ParseRate(const std::string &text);

}  // namespace ksimcmd
