// Register access: a register of a card read or written through the driver
// at one of the widths, 8, 16 or 32 bits, each with the driver functions
// that reach it and the rules for showing and cutting its values.
#pragma once

#include "driver/keldax_functions.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kcards {

// What differs between the widths. Every read and write goes through
// ReadRegister and WriteRegister below: the data box, keldaxctl read, write
// and watch, and the GO/DONE monitor take a register's value by the same mask.
struct RegisterWidth {
    decltype(&keldax::Driver::RelInPortB) read;  // which of the driver's functions reads it
    decltype(&keldax::Driver::RelOutPortB) write;
    int bits;
    int digits;  // shown at least, zero-padded
    std::uint32_t shownBits;  // of a value read: narrow reads count as 16-bit, so stray high bits still show
    std::uint32_t writtenBits;  // of data to write: what the register holds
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

// A register's value as the data box shows it: hex, at least the width's digits.
QString RegisterText(std::uint32_t value, const RegisterWidth &width);

// The register's value, cut to the width's shownBits.
std::uint32_t ReadRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                           std::uint32_t offset);
// Writes the data cut to the width's writtenBits; returns what it wrote.
std::uint32_t WriteRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                            std::uint32_t offset, std::uint32_t data);

}  // namespace kcards
