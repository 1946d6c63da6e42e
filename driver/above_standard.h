// A descriptor a driver library keeps, moved above standard input, output
// and error. A program started with one of them closed (`>&-`) gets the
// next file it opens there; were that a file of ours, the program's next
// print would land in it (a bank's header, a recording). Every library
// keeps its own descriptors up, whatever the program did at its start.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace keldax {

// The first descriptor above the standard ones.
inline constexpr int FirstFreeDescriptor = 3;

// `fd` when it is above the standard ones, or -1 as it came; else a
// close-on-exec copy above them, `fd` closed. -1 with errno when no copy
// can be made, `fd` closed too: a descriptor in their place is never kept.
inline int AboveStandard(int fd)
{
    if (fd < 0 || fd >= FirstFreeDescriptor)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, FirstFreeDescriptor);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

}  // namespace keldax
