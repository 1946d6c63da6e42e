#include "startup/standard_descriptors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kstartup {

ClosedDescriptors GuardStandardDescriptors()
{
    ClosedDescriptors closed = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Those below are open, so the lowest free number is this one.
        // Read-only: a write there still fails as on a closed descriptor
        // (EBADF), so output that goes nowhere is said, not taken for done.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != fd)
            std::_Exit(1);
        closed |= 1u << fd;
    }
    return closed;
}

void CloseAsGiven(ClosedDescriptors closed)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (closed & (1u << fd))
            close(fd);
}

}  // namespace kstartup
