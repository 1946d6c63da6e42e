// Register reads and writes of the selected card at a typed hexadecimal
// offset, 8, 16 or 32 bits wide.
#pragma once

#include <cstdint>

class TMainForm;

// What differs between the widths: the driver functions and how values are
// shown and cut. The six button handlers all go through one of these.
struct RegisterWidth {
    std::int32_t (*read)(std::int32_t card, std::int32_t offset);
    std::int32_t (*write)(std::int32_t card, std::int32_t offset, std::int32_t value);
    int digits;  // shown at least, zero-padded
    std::uint32_t shownBits;  // of a value read: narrow reads count as 16-bit, so stray high bits still show
    std::uint32_t writtenBits;  // of the typed data, so the data box shows exactly what is written
};

extern const RegisterWidth Register8;
extern const RegisterWidth Register16;
extern const RegisterWidth Register32;

// Both address the card selected in the card list and make it the current
// card; text that does not convert throws HexConversionError before any write.
void ReadRegister(TMainForm &form, const RegisterWidth &width);
void WriteRegister(TMainForm &form, const RegisterWidth &width);
