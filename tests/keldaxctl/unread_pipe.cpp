/*
 * Keeps both ends of a pipe or FIFO in one process and reads neither, so that once filled it holds
 * a blocking writer until Close.
 */
#include "tests/keldaxctl/unread_pipe.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

UnreadPipe::UnreadPipe(const QString &fifo)
{
    if (fifo.isEmpty()) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        return;
    }
    const QByteArray path = QFile::encodeName(fifo);
    if (::mkfifo(path.constData(), 0600) == 0) {
        // The reader opens first: a non-blocking write-only open of a FIFO without one fails with
        // ENXIO.
        readEnd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writeEnd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
}

UnreadPipe::~UnreadPipe()
{
    Close();
}

// Without waiting, on the writer's own terms restored after: a child that
// shares the end keeps it as it was.
void UnreadPipe::Fill()
{
    const int flags = ::fcntl(writeEnd, F_GETFL);
    ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const char bytes[4096] = {};
    // Linux takes 4096 bytes whole or not at all, so a refused write ends the loop only once poll
    // also finds no room.
    while (::write(writeEnd, bytes, sizeof bytes) > 0 || Writable(writeEnd)) {
    }
    ::fcntl(writeEnd, F_SETFL, flags);
}

void UnreadPipe::Close()
{
    // Leaves -1 behind, so the destructor after an explicit Close closes nothing twice.
    for (int *fd : {&readEnd, &writeEnd})
        if (*fd >= 0)
            ::close(std::exchange(*fd, -1));
}

bool Writable(int fd)
{
    pollfd write{fd, POLLOUT, 0};
    // The zero timeout never waits; poll skips a negative fd, so a closed end gives false.
    return ::poll(&write, 1, 0) > 0;
}
