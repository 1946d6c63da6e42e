#include "runner/report_channel.h"

#include "driver/above_standard.h"
#include "driver/keldax_digits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>

namespace keldax {

std::string ReportAddress(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return {};
    return std::to_string(descriptor) + ':' + std::to_string(status.st_ino);
}

std::optional<int> AddressedDescriptor(const char *address, struct stat &status)
{
    if (!address)
        return std::nullopt;
    const std::string_view text(address);
    const std::size_t colon = text.find(':');
    const std::optional<std::uint64_t> number = ReadDigits(text.substr(0, colon), 10, 65535);
    if (colon == std::string_view::npos || !number || *number > 65535)
        return std::nullopt;
    const int descriptor = int(*number);
    if (fstat(descriptor, &status) != 0 || ReportAddress(descriptor) != address)
        return std::nullopt;
    return descriptor;
}

ReportChannel::ReportChannel(const char *variable)
{
    struct stat status {};
    const std::optional<int> descriptor = AddressedDescriptor(std::getenv(variable), status);
    if (descriptor && S_ISSOCK(status.st_mode))
        fd_ = fcntl(*descriptor, F_DUPFD_CLOEXEC, FirstFreeDescriptor);
}

bool ReportChannel::Send(char kind, std::string_view text, bool wait) const
{
    if (fd_ < 0)
        return false;
    char message[512];
    message[0] = kind;
    const std::size_t length = std::min(text.size(), sizeof message - 1);
    text.copy(message + 1, length);
    ssize_t sent;
    while ((sent = send(fd_, message, length + 1, (wait ? 0 : MSG_DONTWAIT) | MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent >= 0;
}

}  // namespace keldax
