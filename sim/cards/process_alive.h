// Whether the process behind a pid recorded in the bank still runs: a wait
// pending in a program that was killed must not block the card for ever.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace ksim {

// When the process started (clock ticks since boot), or 0 when none with
// that pid runs (a zombie is dead too). Pid and start together name one
// process even when the pid is used again.
std::uint64_t ProcessStart(pid_t pid);

// This process's pid and start, read once.
pid_t OwnPid();
std::uint64_t OwnProcessStart();

bool ProcessRuns(pid_t pid, std::uint64_t start);

}  // namespace ksim
