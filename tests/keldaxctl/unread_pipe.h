// A pipe, or a FIFO, that has a reader which never reads; both ends are the
// test's, so it sees when the pipe is full, and can fill it first.
#pragma once

#include <QString>

struct UnreadPipe {
    int readEnd = -1;
    int writeEnd = -1;

    // A pipe; with a path, a FIFO made there.
    explicit UnreadPipe(const QString &fifo = {});
    ~UnreadPipe();
    UnreadPipe(const UnreadPipe &) = delete;
    UnreadPipe &operator=(const UnreadPipe &) = delete;

    // Writes until the pipe takes no more, so that a writer's first byte
    // waits.
    void Fill();
    // Lets a writer that still waits go on (to EPIPE).
    void Close();
};

// Whether `fd` takes a byte now.
bool Writable(int fd);
