/*
 * Finds a socket named in an environment variable and sends short tagged messages over it.
 * ReportAddress writes a descriptor together with its inode number; the constructor accepts a
 * variable's value only when both still fit an open socket, then keeps a duplicate, which Send
 * uses.
 */
#include "driver/report_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace keldax {

std::string ReportAddress(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return {};
    return std::to_string(descriptor) + ':' + std::to_string(status.st_ino);
}

ReportChannel::ReportChannel(const char *variable)
{
    const char *address = std::getenv(variable);
    if (!address || !*address)
        return;
    char *end = nullptr;
    const long descriptor = std::strtol(address, &end, 10);
    if (*end != ':' || descriptor < 0 || descriptor > 65535)
        return;
    struct stat status {};
    if (fstat(int(descriptor), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        ReportAddress(int(descriptor)) != address)
        return;
    fd_ = fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

bool ReportChannel::Send(char kind, std::string_view text, bool wait) const
{
    if (fd_ < 0)
        return false;
    char message[512];
    message[0] = kind;
    // The kind takes the first byte, so text is cut after 511 bytes.
    const std::size_t length = std::min(text.size(), sizeof message - 1);
    text.copy(message + 1, length);
    ssize_t sent;
    while ((sent = send(fd_, message, length + 1, (wait ? 0 : MSG_DONTWAIT) | MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent >= 0;
}

}  // namespace keldax
