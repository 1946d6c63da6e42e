// The keeper of a shared bank: a small program of its own (keldax-keeper,
// tools/keldax-keeper/), started when the bank is made, that runs the
// bank's generated input changes (one generator per bank, whichever
// programs come and go) and removes the bank's file once no program has
// used the bank for its linger time, then ends (keeper_loop.h). A program
// that finds the keeper gone (killed) starts another.
//
// The keeper holds the bank's keeperLease mutex for its whole life; being
// robust, the mutex tells whether it still runs. Programs using the bank
// hold a shared flock on its file, which the kernel drops however they end;
// the keeper sees the bank unused when it can lock the file exclusively.
#pragma once

#include "sim/bank/bank_memory.h"

#include <string>

namespace ksim {

// The keeper's program, in the folder of the library that starts it.
inline constexpr char KeeperProgram[] = "keldax-keeper";

// Takes the keeper's lease, or false when a keeper holds it.
bool TakeKeeperLease(BankMemory &memory);

// Whether the bank's keeper runs.
bool KeeperRuns(BankMemory &memory);

// Starts a keeper for the bank at `path`, open on `fd`: KeeperProgram from
// this library's folder, run at once (posix_spawn), detached from this
// program: in /, in a session of its own, no other file of the program
// open, signals at their defaults. Returns once it is started, or with a
// line on stderr when it cannot be; a keeper that finds another already
// running ends at once.
void StartKeeper(int fd, const std::string &path);

}  // namespace ksim
