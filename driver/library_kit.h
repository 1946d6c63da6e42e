// What every driver library does the same way (our simulator, the GPIO
// library, the recorder): how it exports a function, what a register or a
// port that is not there reads, how QueryCardInfo hands out a card's name,
// and how COSWaitForIRQ says why a wait ended.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

// Marks a function the library exports. Everything else is built hidden,
// and its version script (written from driver/keldax_functions.h) keeps
// the library's own templates inside as well.
#define KELDAX_EXPORT extern "C" __attribute__((visibility("default")))

namespace keldax {

// What a read of a register a card does not have, or of a card there is
// not, gives: all ones of the width (1, 2 or 4 bytes), as a bus with
// nothing on it reads.
constexpr std::uint32_t AllOnes(int width)
{
    return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// What a byte outside a card's registers, or a port no card answers, reads.
inline constexpr std::uint8_t UnansweredByte = 0xFF;

// QueryCardInfo's name: copied into a buffer of `capacity` bytes, cut to fit
// and ended with a NUL. Returns the size to report: the name's length
// including its NUL, or when cut, what the buffer holds; no buffer (or no
// room) leaves it the whole name's.
inline std::int32_t PutCardName(std::string_view name, char *buffer, std::int32_t capacity)
{
    const auto fullSize = std::int32_t(name.size() + 1);
    if (!buffer || capacity <= 0)
        return fullSize;
    const std::int32_t kept = std::min(fullSize - 1, capacity - 1);
    std::memcpy(buffer, name.data(), std::size_t(kept));
    buffer[kept] = '\0';
    return kept + 1;
}

// QueryCardInfo's answer for a card: its device identifier, base and name
// (cut as PutCardName cuts it, `nameSize` in the buffer's capacity, out the
// size to report).
inline void PutCardInfo(std::int32_t cardDeviceId, std::int32_t cardBase, std::string_view cardName,
                        std::int32_t *deviceId, std::int32_t *base, std::int32_t *nameSize, char *name)
{
    if (deviceId)
        *deviceId = cardDeviceId;
    if (base)
        *base = cardBase;
    const std::int32_t reported = PutCardName(cardName, name, nameSize ? *nameSize : 0);
    if (nameSize)
        *nameSize = reported;
}

// QueryCardInfo's answer for a number that is no card: 0, with no device
// identifier, base or name.
inline std::int32_t NoCardInfo(std::int32_t *deviceId, std::int32_t *base, std::int32_t *nameSize, char *name)
{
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

// COSWaitForIRQ's return: `result` (nonzero for an interrupt, 0 for a wait
// that ended otherwise), with errno set to `error` when there is one: why a
// wait ended without an interrupt (KELDAX_ERROR_ABORTED,
// KELDAX_ERROR_WAIT_PENDING or the driver's own), or what an interrupt came
// with (EOVERFLOW: edges were lost before it). Without one, errno is left as
// the caller had it.
inline std::int32_t EndWait(std::int32_t result, int error)
{
    if (error != 0)
        errno = error;
    return result;
}

}  // namespace keldax
