/*
 * Sets up the bank's memory and replaces its cards in place, telling the generator through a futex
 * counter that it must look at the rates again.
 */
#include "sim/bank_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ksim {

BankMemory::BankMemory(bool processShared) : processShared(processShared)
{
    std::memcpy(mark, BankMark, sizeof BankMark);
    InitBankMutex(mutex, processShared);
    InitBankMutex(keeperLease, processShared);
    const Clock::time_point now = Clock::now();
    for (Card &card : cards)
        card = Card(CardConfig{}, now, processShared);
}

void BankMemory::Install(const BankConfig &config)
{
    const Clock::time_point now = Clock::now();
    const auto count = std::int32_t(config.cards.size());
    // Runs to the larger of the old and new counts, so dropped places are reset as well: going
    // from three cards to one reinstalls places 1 and 2 with an empty configuration.
    for (std::int32_t i = 0; i < std::max(count, cardCount); ++i)
        cards[std::size_t(i)].Reinstall(i < count ? config.cards[std::size_t(i)] : CardConfig{}, now);
    cardCount = count;
    legacyDriverPresent = config.legacyDriverPresent;
    WakeGenerator();
}

void BankMemory::WakeGenerator()
{
    // The count must change before the wake: a generator that read the old value but is not yet
    // asleep then finds the word changed and does not sleep through the change.
    std::atomic_ref(ratesChanged).fetch_add(1);
    FutexWakeAll(ratesChanged, processShared);
}

}  // namespace ksim
