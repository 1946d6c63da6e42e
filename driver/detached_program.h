// A keeper program of ours, started by a driver library from its own
// folder and detached from the program that loaded the library: in /, in a
// session of its own, standard streams on /dev/null, no other file of the
// program open but the one handed over, signals at their defaults, and no
// LD_PRELOAD (a recorder preloaded into it would record it).
#pragma once

#include <string>
#include <vector>

namespace keldax {

// `program` beside the library file this code is linked into, as an
// absolute path; the bare name when that file cannot be found.
std::string BesideThisLibrary(const std::string &program);

// Runs `path` with `arguments` (the first its name), `handOver` on
// descriptor 3 (-1: none), and waits for its first process, which only
// forks the keeper and ends: no program is left with a child of the
// library to reap. 0 once started, else the errno of the failed start.
int StartDetached(const std::string &path, const std::vector<std::string> &arguments, int handOver);

}  // namespace keldax
