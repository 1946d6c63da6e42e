// The keeper's work (keeper_start.h), in the keeper's own process.
#pragma once

#include <string>

namespace ksim {

// Keeps the bank in the file at `path`, which `started` holds open (the
// file of the program that started the keeper): runs its generated input
// changes, and once no program has used it for its linger time removes the
// file. Returns when the bank has ended, or at once when another keeper
// holds it or the file at `path` is not that file any more.
void KeepBank(int started, const std::string &path);

}  // namespace ksim
