// Register reads and writes at a hexadecimal offset, 8, 16 or 32 bits wide.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What differs between the widths: the driver functions and how values are
// shown and cut. Every read and write goes through one of these.
struct RegisterWidth {
    std::int32_t (*read)(std::int32_t card, std::int32_t offset);
    std::int32_t (*write)(std::int32_t card, std::int32_t offset, std::int32_t value);
    int bits;
    int digits;  // shown at least, zero-padded
    std::uint32_t shownBits;  // of a value read: narrow reads count as 16-bit, so stray high bits still show
    std::uint32_t writtenBits;  // of the typed data, so the data box shows exactly what is written
};

extern const RegisterWidth Register8;
extern const RegisterWidth Register16;
extern const RegisterWidth Register32;

// The width of 8, 16 or 32 bits; nothing for any other.
std::optional<RegisterWidth> RegisterWidthOf(int bits);

// Whether a width may address this offset: it must be aligned to the width.
constexpr bool OffsetFitsWidth(std::uint32_t offset, const RegisterWidth &width)
{
    return offset % std::uint32_t(width.bits / 8) == 0;
}
