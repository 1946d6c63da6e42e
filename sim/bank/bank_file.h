// The file a shared bank lives in, in the user's runtime directory
// ($XDG_RUNTIME_DIR, or /tmp/keldax-sim-UID, made private, when that is
// unset or not the user's own). Owner-only: another user can neither read
// nor change it. A file found there is used only when it is the user's own,
// mode 0600, large enough for the card places it claims, carries this
// layout's mark, this boot's id and the key asked for, and every number in
// it is in range; anything else is removed and a new bank made in its place.
// The file's space is reserved before it is mapped, so a full file system or
// a file size limit is a failure to make the bank, never a fault in the
// middle of using it. A bank nobody uses goes away (keeper_start.h).
#pragma once

#include "sim/bank/bank_memory.h"
#include "sim/cards/bank_config.h"

#include <chrono>
#include <string>

namespace ksim {

struct SharedBank {
    BankMemory *memory = nullptr;  // mapped for the rest of the program's life
    int fd = -1;                   // open as long, holding the bank in use
    std::string path;
};

enum class SharedBankOpening {
    Shared,   // on the bank
    OwnBank,  // no shared bank can be had here (no room, its place taken): the program has its own
    Refused,  // the name or the directory cannot be used, or this program cannot tell which
              // bank is its own: it has none, and no program's bank is touched
};

// Opens the bank of `name` with these cards, or makes it, keeping it in use
// until the program ends; first removes what programs killed while they
// made it left. On a fresh bank `linger` is how long it outlives its last
// program. With a one-line reason when it is not Shared.
SharedBankOpening OpenSharedBank(const std::string &name, const BankConfig &config,
                                 std::chrono::nanoseconds linger, SharedBank &bank, std::string &error);

// Under the bank mutex: makes the bank's file hold `cards` card places,
// its space reserved, before more cards are installed in it. False with a
// one-line reason when the file system or the file size limit has no room.
bool ReserveCards(const SharedBank &bank, std::int32_t cards, std::string &error);

// The directory banks live in, made if needed; false with a reason when it
// is not safe to use.
bool BankDirectory(std::string &directory, std::string &error);

// The card places the bank file open on `fd` holds now: a card past them is
// past the file's end, where the mapping faults (SIGBUS).
std::int32_t CardPlacesIn(int fd);

// Whether `path` still names the file open on `fd`.
bool StillNamed(int fd, const std::string &path);

}  // namespace ksim
