// Who waits on a card, told apart across processes and PID namespaces. A
// pid names a process only in its own namespace: a wait pending in a
// container would be taken for dead from outside, and the outside's from
// within. So a waiting process is named by a token of its own, drawn at
// random, and it lives while it holds a lock on its card's byte of the
// bank's file: an open file description's lock, which the kernel drops
// however the process ends and which every namespace sees.
//
// A child forked without exec shares the parent's open file, and with it
// the lock: a wait of a parent that died stays pending until such a child
// ends too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ksim {

// This process's token, drawn once; never 0.
std::uint64_t OwnWaiterToken();

// For a shared bank, before any wait: the file open on `fd` holds the
// waiters' locks, one byte for each card place from `firstPlace` on,
// `placeSize` bytes apart in memory.
void SetWaiterLockFile(int fd, const void *firstPlace, std::size_t placeSize);

// Takes this process's lock of the card at `place`; false when another
// process holds it. True without a file: a bank of the program's own has
// no waiters elsewhere.
bool LockWaiter(const void *place);
void UnlockWaiter(const void *place);

// Whether another process holds the lock of the card at `place`.
bool WaiterLockHeld(const void *place);

}  // namespace ksim
