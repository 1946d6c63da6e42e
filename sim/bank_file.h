// The file a shared bank lives in, in the user's runtime directory
// ($XDG_RUNTIME_DIR, or /tmp/keldax-sim-UID, made private, when that is
// unset or not the user's own). Owner-only: another user can neither read
// nor change it. A file found there is used only when it is the user's own,
// mode 0600, of the right size, carries this layout's mark, this boot's id
// and the key asked for; anything else is removed and a new bank made in its
// place. A bank nobody uses goes away (bank_keeper.h).
#pragma once

#include "sim/bank_config.h"
#include "sim/bank_memory.h"

#include <chrono>
#include <string>

namespace ksim {

struct SharedBank {
    BankMemory *memory = nullptr;  // mapped for the rest of the program's life
    std::string path;
};

// Opens the bank of `name` with these cards, or makes it, keeping it in use
// until the program ends. On a fresh bank `linger` is how long it outlives
// its last program. False with a one-line reason when no shared bank can be
// had.
bool OpenSharedBank(const std::string &name, const BankConfig &config, std::chrono::nanoseconds linger,
                    SharedBank &bank, std::string &error);

// The directory banks live in, made if needed; false with a reason when it
// is not safe to use.
bool BankDirectory(std::string &directory, std::string &error);

// Whether `path` still names the file open on `fd`.
bool StillNamed(int fd, const std::string &path);

}  // namespace ksim
