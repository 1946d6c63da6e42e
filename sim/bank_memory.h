// The bank's state as it lies in memory: in the program's own memory for a
// private bank, or in a file every program of the user maps for a shared one
// (bank_file.h). Plain data only, no pointers, so that every process can use
// it wherever it is mapped.
#pragma once

#include "sim/bank_config.h"
#include "sim/bank_lock.h"
#include "sim/sim_card.h"

#include <array>
#include <cstdint>
#include <pthread.h>

namespace ksim {

// What a file must begin with to be taken for a bank of this layout. A
// change of BankMemory or of what its fields mean needs a new mark.
inline constexpr char BankMark[] = "KELDAX simulated bank, layout 2";
inline constexpr int KeyCapacity = 1024;
inline constexpr int BootIdCapacity = 40;

struct BankMemory {
    // `processShared`: robust process-shared mutex and futexes.
    explicit BankMemory(bool processShared);

    // Checked before a program trusts a bank file (bank_file.cpp).
    char mark[sizeof BankMark] = {};
    std::uint32_t size = sizeof(BankMemory);
    char bootId[BootIdCapacity] = {};  // a file from before a reboot is stale
    char key[KeyCapacity] = {};        // the name and cards it was made for
    std::uint64_t fileInode = 0;       // the file it was made in

    bool processShared;
    std::int64_t lingerNs = 0;  // how long it outlives its last program

    pthread_mutex_t mutex;        // the bank mutex (sim_bank.h)
    pthread_mutex_t keeperLease;  // held by the keeper process while it runs (bank_keeper.h)
    std::uint32_t ratesChanged = 0;  // futex: the generator looks at the rates again

    // Under `mutex`.
    std::int32_t cardCount = 0;
    bool legacyDriverPresent = true;
    std::array<Card, keldax::MaxCards> cards;

    // Under `mutex`: replaces the cards; a wait on one of them returns
    // DriverError.
    void Install(const BankConfig &config);
    // Tells the generator, in whichever process it runs, that a rate changed
    // or the bank was replaced.
    void WakeGenerator();
};

}  // namespace ksim
