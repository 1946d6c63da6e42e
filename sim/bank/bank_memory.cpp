/*
 * Sets up a bank's memory, checks its numbers and installs cards in it. Places below cardsMade
 * hold constructed cards, and those below cardCount are in use. Install keeps cardCount within
 * cardsMade, and CardsInUse and Damage test that before the numbers serve as an index.
 */
#include "sim/bank/bank_memory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

namespace ksim {

BankMemory::BankMemory(bool processShared) : processShared(processShared)
{
    std::memcpy(mark, BankMark, sizeof BankMark);
    InitBankMutex(mutex, processShared);
    InitBankMutex(keeperLease, processShared);
}

std::size_t BankMemory::BankBytes(std::int32_t cards)
{
    return offsetof(BankMemory, cards) + std::size_t(std::clamp(cards, 0, keldax::MaxCards)) * sizeof(Card);
}

std::int32_t BankMemory::CardsInUse() const
{
    // With cardsMade 2 and cardCount 3 the result is 0, so loops over the cards touch none.
    const bool sound = cardsMade >= 0 && cardsMade <= keldax::MaxCards && cardCount >= 0 && cardCount <= cardsMade;
    return sound ? cardCount : 0;
}

std::string BankMemory::Damage() const
{
    if (legacyDriverPresent > 1)
        return "its flags are not flags";
    if (cardsMade < 0 || cardsMade > keldax::MaxCards)
        return "it claims " + std::to_string(cardsMade) + " card places";
    if (cardCount < 0 || cardCount > cardsMade)
        return "it claims " + std::to_string(cardCount) + " cards in " + std::to_string(cardsMade) + " places";
    for (std::int32_t i = 0; i < cardsMade; ++i)
        if (const std::string damage = cards[std::size_t(i)].Damage(); !damage.empty())
            return "card place " + std::to_string(i) + ": " + damage;
    return "";
}

void BankMemory::Install(const BankConfig &config)
{
    const Clock::time_point now = Clock::now();
    const auto count = std::int32_t(config.cards.size());
    // Going from 3 cards to 1, place 0 gets the new card and places 1 and 2 a default one;
    // cardsMade stays 3 and cardCount becomes 1.
    for (std::int32_t i = 0; i < std::max(count, CardsInUse()); ++i) {
        const CardConfig &card = i < count ? config.cards[std::size_t(i)] : CardConfig{};
        if (i < cardsMade)
            cards[std::size_t(i)].Reinstall(card, now);
        else
            new (&cards[std::size_t(i)]) Card(card, now, processShared);
    }
    cardsMade = std::max(cardsMade, count);
    cardCount = count;
    legacyDriverPresent = config.legacyDriverPresent;
    WakeGenerator();
}

void BankMemory::WakeGenerator()
{
    // The count changes before the wake, so a generator about to wait on the old value does not
    // sleep through it.
    std::atomic_ref(ratesChanged).fetch_add(1);
    FutexWakeAll(ratesChanged, processShared);
}

}  // namespace ksim
