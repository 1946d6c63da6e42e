// The keeper of a shared bank: a small process of its own, forked when the
// bank is made, that runs the bank's generated input changes (one generator
// per bank, whichever programs come and go) and removes the bank's file once
// no program has used the bank for its linger time, then ends. A program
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

// Whether the bank's keeper runs.
bool KeeperRuns(BankMemory &memory);

// Forks a keeper for the bank at `path`, detached from this program: its
// own session, no files of the program open. Returns once it is forked; a
// keeper that finds another already running ends at once.
void StartKeeper(BankMemory &memory, const std::string &path);

}  // namespace ksim
