// Who waits on a card, told apart across processes and PID namespaces. A
// pid names a process only in its own namespace: a wait pending in a
// container would be taken for dead from outside, and the outside's from
// within. So a process on a shared bank is named by a token of its own,
// drawn at random, and, from its first wait on, holds a slot of the bank:
// a lock on the slot's byte of the bank's file (an open file description's
// lock, which the kernel drops however the process ends and which every
// namespace sees), with its token written in the slot. One lock for the
// process's life, none for each wait: a storm's waits cost no system call.
//
// A child forked without exec shares the parent's open file, and with it
// the lock: a wait of a parent that died stays pending until such a child
// ends too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ksim {

// Slots in a shared bank: processes that wait on it at one time.
inline constexpr std::uint32_t WaiterSlots = 4096;
// No slot: a bank of the program's own, or every slot taken.
inline constexpr std::uint32_t NoWaiterSlot = WaiterSlots;

struct Waiter {
    std::uint64_t token = 0;
    std::uint32_t slot = NoWaiterSlot;
};

// For a shared bank, before any wait: the file open on `fd`, and its
// slots' tokens in the bank's memory.
void SetWaiterLockFile(int fd, std::uint64_t *slotTokens);

// This process as a waiter: its token, drawn once and never 0, and its
// slot, taken on the first call.
Waiter OwnWaiter();

// Whether the process that recorded itself as `waiter` still runs: this
// one, or one holding the slot with that token in it.
bool WaiterRuns(const Waiter &waiter);

}  // namespace ksim
