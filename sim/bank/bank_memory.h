// The bank's state as it lies in memory: in the program's own memory for a
// private bank, or in a file every program of the user maps for a shared one
// (bank_file.h). Plain data only, no pointers, so that every process can use
// it wherever it is mapped.
//
// Only the first `cardsMade` card places are ever touched: a shared bank's
// file holds its header and those places (BankBytes), and grows, space
// reserved first, before a bank with more cards is installed.
#pragma once

#include "sim/cards/bank_config.h"
#include "sim/cards/bank_lock.h"
#include "sim/cards/sim_card.h"
#include "sim/cards/waiter_lock.h"

#include <array>
#include <cstdint>
#include <pthread.h>
#include <string>

namespace ksim {

// What a file must begin with to be taken for a bank of this layout. A
// change of BankMemory or of what its fields mean needs a new mark.
inline constexpr char BankMark[] = "KELDAX simulated bank, layout 6";
// Room for the key of the largest bank, MaxCards cards of the longest
// spelling, its NUL included (bank_key.h); a key never is cut.
inline constexpr int KeyCapacity = 16 * 1024;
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

    Flag processShared;
    std::int64_t lingerNs = 0;  // how long it outlives its last program

    pthread_mutex_t mutex;        // the bank mutex (sim_bank.h)
    pthread_mutex_t keeperLease;  // held by the keeper process while it runs (keeper_start.h)
    std::uint32_t ratesChanged = 0;  // futex: the generator looks at the rates again
    std::array<std::uint64_t, WaiterSlots> waiterSlots{};  // the token of each slot's process (waiter_lock.h)

    // Under `mutex`.
    std::int32_t cardsMade = 0;  // card places made so far; never shrinks
    std::int32_t cardCount = 0;
    Flag legacyDriverPresent = true;
    union {  // made one by one, as cards are installed: untouched places cost nothing
        std::array<Card, keldax::MaxCards> cards;
    };

    // The bytes a bank with `cards` card places takes, from its start.
    static std::size_t BankBytes(std::int32_t cards);

    // Under `mutex`. The cards programs may use: cardCount, or none when
    // the numbers in the memory do not hold together (a damaged file).
    std::int32_t CardsInUse() const;
    // Under `mutex`, the file's size checked for cardsMade places. Why the
    // memory cannot be a bank, or "" when it can: every number the bank
    // reads from it in range.
    std::string Damage() const;

    // Under `mutex`: replaces the cards; a wait on one of them returns
    // DriverError. A shared bank's file must hold BankBytes(cards) first.
    void Install(const BankConfig &config);
    // Tells the generator, in whichever process it runs, that a rate changed
    // or the bank was replaced.
    void WakeGenerator();
};

}  // namespace ksim
