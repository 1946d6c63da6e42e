// The driver's functions as a library for real cards answers them from its
// cards: what every such library does the same way around its own card
// type. `Cards` gives CardCount() and CardAt(card), null for a number that
// is no card; a card gives Query, Read, Write, Wait (a result with `error`
// and `dropped`) and Abort. KELDAX_CARD_LIBRARY_EXPORTS defines the twelve
// exported functions over them.
#pragma once

#include "driver/keldax.h"
#include "driver/keldax_limits.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace keldax {

// QueryCardInfo's name: cut to the buffer's capacity (`nameSize` in) as
// the simulator cuts it; `nameSize` out the length given, NUL included.
inline void CopyCardName(const std::string &cardName, std::int32_t *nameSize, char *name)
{
    const auto fullSize = std::int32_t(cardName.size() + 1);
    const std::int32_t capacity = nameSize ? *nameSize : 0;
    std::int32_t reported = fullSize;
    if (name && capacity > 0) {
        const std::int32_t kept = std::min(fullSize - 1, capacity - 1);
        std::memcpy(name, cardName.data(), std::size_t(kept));
        name[kept] = '\0';
        reported = kept + 1;
    }
    if (nameSize)
        *nameSize = reported;
}

template <class Cards>
std::int32_t QueryCardOf(Cards &cards, std::int32_t card, std::int32_t *deviceId, std::int32_t *base,
                         std::int32_t *nameSize, char *name)
{
    if (auto *c = cards.CardAt(card))
        return c->Query(deviceId, base, nameSize, name) ? 1 : 0;
    if (deviceId)
        *deviceId = 0;
    if (base)
        *base = 0;
    if (name && nameSize && *nameSize > 0)
        name[0] = '\0';
    if (nameSize)
        *nameSize = 0;
    return 0;
}

// A register of 1, 2 or 4 bytes; all ones on a number that is no card.
template <class Cards>
std::int32_t RelInOf(Cards &cards, std::int32_t card, std::int32_t offset, int width)
{
    auto *c = cards.CardAt(card);
    const std::uint32_t allOnes = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    return std::int32_t(c ? c->Read(offset, width) : allOnes);
}

template <class Cards>
std::int32_t RelOutOf(Cards &cards, std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    auto *c = cards.CardAt(card);
    return c && c->Write(offset, width, std::uint32_t(value)) ? 1 : 0;
}

// A wait that took an interrupt after interrupts were lost returns it with
// errno EOVERFLOW (and the library says so in a line).
template <class Cards>
std::int32_t WaitOf(Cards &cards, std::int32_t card, std::int32_t groups, std::uint8_t *data)
{
    int error = EINVAL;
    bool dropped = false;
    if (groups > 0 && groups <= MaxCOSGroups && data) {
        auto *c = cards.CardAt(card);
        error = ENODEV;
        if (c) {
            const auto result = c->Wait(groups, data);
            error = result.error;
            dropped = result.dropped != 0;
        }
    }
    if (error != 0)
        errno = error;
    else if (dropped)
        errno = EOVERFLOW;
    return error == 0 ? 1 : 0;
}

template <class Cards>
std::int32_t AbortOf(Cards &cards, std::int32_t card)
{
    auto *c = cards.CardAt(card);
    return c && c->Abort() ? 1 : 0;
}

// Absolute ports reach no card: a library for real cards gives no port
// I/O, and the legacy kernel driver's probe (port 0x61) reads 0xFF, not its
// "absent" pattern, since such a library needs no such driver.
inline constexpr std::int32_t UnansweredByte = 0xFF;

}  // namespace keldax

// The twelve functions, exported, over the cards `cards` (an expression
// giving the library's Cards) holds.
#define KELDAX_CARD_LIBRARY_EXPORTS(cards)                                                                        \
    extern "C" __attribute__((visibility("default"))) int32_t GetNumCards(void) { return (cards).CardCount(); }   \
    extern "C" __attribute__((visibility("default"))) int32_t QueryCardInfo(int32_t card, int32_t *deviceId,      \
                                                                            int32_t *base, int32_t *nameSize,     \
                                                                            char *name)                           \
    {                                                                                                             \
        return keldax::QueryCardOf(cards, card, deviceId, base, nameSize, name);                                  \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t InPortB(int32_t) { return keldax::UnansweredByte; } \
    extern "C" __attribute__((visibility("default"))) int32_t OutPortB(int32_t, int32_t) { return 0; }            \
    extern "C" __attribute__((visibility("default"))) int32_t RelInPortB(int32_t card, int32_t offset)            \
    {                                                                                                             \
        return keldax::RelInOf(cards, card, offset, 1);                                                           \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t RelInPort(int32_t card, int32_t offset)             \
    {                                                                                                             \
        return keldax::RelInOf(cards, card, offset, 2);                                                           \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t RelInPortL(int32_t card, int32_t offset)            \
    {                                                                                                             \
        return keldax::RelInOf(cards, card, offset, 4);                                                           \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t RelOutPortB(int32_t card, int32_t offset,           \
                                                                          int32_t value)                          \
    {                                                                                                             \
        return keldax::RelOutOf(cards, card, offset, value, 1);                                                   \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t RelOutPort(int32_t card, int32_t offset,            \
                                                                         int32_t value)                           \
    {                                                                                                             \
        return keldax::RelOutOf(cards, card, offset, value, 2);                                                   \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t RelOutPortL(int32_t card, int32_t offset,           \
                                                                          int32_t value)                          \
    {                                                                                                             \
        return keldax::RelOutOf(cards, card, offset, value, 4);                                                   \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t COSWaitForIRQ(int32_t card, int32_t groups,         \
                                                                            uint8_t *data)                        \
    {                                                                                                             \
        return keldax::WaitOf(cards, card, groups, data);                                                         \
    }                                                                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t AbortRequest(int32_t card)                          \
    {                                                                                                             \
        return keldax::AbortOf(cards, card);                                                                      \
    }
