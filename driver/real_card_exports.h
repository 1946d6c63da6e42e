// What a library for real cards (gpio/, comedi/) answers alike: the card
// list, the registers and a wait's end. Absolute ports reach no card:
// such a library gives no port I/O, and the legacy kernel driver's probe
// (port 0x61) reads 0xFF, not its "absent" pattern, since such a library
// needs no such driver.
#pragma once

#include "driver/keldax.h"
#include "driver/library_kit.h"

#include <cerrno>
#include <cstdint>

namespace keldax {

// A register of 1, 2 or 4 bytes of card `card` of `driver`; all ones on a
// number that is no card.
template <class Driver>
std::int32_t CardRead(Driver &driver, std::int32_t card, std::int32_t offset, int width)
{
    auto *c = driver.CardAt(card);
    return std::int32_t(c ? c->Read(offset, width) : AllOnes(width));
}

// 1 when card `card` of `driver` took the write, else 0.
template <class Driver>
std::int32_t CardWrite(Driver &driver, std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    auto *c = driver.CardAt(card);
    return c && c->Write(offset, width, std::uint32_t(value)) ? 1 : 0;
}

// COSWaitForIRQ's return for a wait's end (`error` 0 for an interrupt,
// `dropped` nonzero when interrupts were lost before it): 1 with an
// interrupt, errno EOVERFLOW when some were lost; else 0 with the wait's
// errno.
template <class WaitResult>
std::int32_t WaitAnswer(const WaitResult &result)
{
    return EndWait(result.error == 0 ? 1 : 0, result.error != 0 ? result.error : result.dropped != 0 ? EOVERFLOW : 0);
}

}  // namespace keldax

// Defines GetNumCards, QueryCardInfo and the eight port functions, once in
// the library: `driver` gives CardCount() and CardAt(card) (null for a
// number that is no card, else a card that answers Query); the relative
// ports go to the library's `relIn(card, offset, width)` and
// `relOut(card, offset, value, width)`.
#define KELDAX_REAL_CARD_EXPORTS(driver, relIn, relOut)                                                            \
    KELDAX_EXPORT int32_t GetNumCards(void) { return (driver).CardCount(); }                                       \
    KELDAX_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize,         \
                                        char *name)                                                                \
    {                                                                                                              \
        if (auto *c = (driver).CardAt(card))                                                                       \
            return c->Query(deviceId, base, nameSize, name) ? 1 : 0;                                               \
        return keldax::NoCardInfo(deviceId, base, nameSize, name);                                                 \
    }                                                                                                              \
    KELDAX_EXPORT int32_t InPortB(int32_t) { return keldax::UnansweredByte; }                                      \
    KELDAX_EXPORT int32_t OutPortB(int32_t, int32_t) { return 0; }                                                 \
    KELDAX_EXPORT int32_t RelInPortB(int32_t card, int32_t offset) { return relIn(card, offset, 1); }              \
    KELDAX_EXPORT int32_t RelInPort(int32_t card, int32_t offset) { return relIn(card, offset, 2); }               \
    KELDAX_EXPORT int32_t RelInPortL(int32_t card, int32_t offset) { return relIn(card, offset, 4); }              \
    KELDAX_EXPORT int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value)                                 \
    {                                                                                                              \
        return relOut(card, offset, value, 1);                                                                     \
    }                                                                                                              \
    KELDAX_EXPORT int32_t RelOutPort(int32_t card, int32_t offset, int32_t value)                                  \
    {                                                                                                              \
        return relOut(card, offset, value, 2);                                                                     \
    }                                                                                                              \
    KELDAX_EXPORT int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value)                                 \
    {                                                                                                              \
        return relOut(card, offset, value, 4);                                                                     \
    }
