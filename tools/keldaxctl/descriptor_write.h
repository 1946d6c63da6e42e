// Writing to a descriptor whose reader may stop taking bytes (a pipe nobody
// reads, a FIFO whose reader sleeps): the wait for room is made in poll(2)
// beside the signal socket rather than inside write(2), which SA_RESTART
// would resume for good, so a caught signal ends it. After a signal, what
// can still be written within SignalGrace is written (the abort's lines on
// a terminal that reads); then every write that would wait gives up. A
// command's timeout holds the same way: from then on, too, every write that
// would wait gives up.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kctl {

constexpr std::chrono::milliseconds SignalGrace{100};

// From `at` on, a write that would wait for room gives up with ETIMEDOUT.
void GiveUpWaitingAt(std::chrono::steady_clock::time_point at);

// `fd` moved to 3 or above, closing it where it was; -1 when it cannot be.
// What we open must never take the place of a closed standard descriptor,
// where a line meant for standard output or error would land in it.
int AboveStandard(int fd);

// Whether `fd` is a pipe, FIFO, socket or terminal, or anything fstat(2)
// cannot tell; false for a regular file.
bool IsStream(int fd);

// Writes all `size` bytes to `fd`, of which IsStream told `stream`.
// Returns 0, or the errno of the failure, so the reason is never lost:
// EINTR when it gave up after a signal, ETIMEDOUT at the timeout. With
// `written`, sets how many bytes went, also when it failed.
int WriteAll(int fd, bool stream, const char *data, std::size_t size, std::size_t *written = nullptr);

// Why a write failed, for "cannot write X: REASON": the system's text, but
// for the ends that are ours.
std::string WriteErrorText(int error);

}  // namespace kctl
