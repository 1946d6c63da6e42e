// A register of a card read or written through the driver at one of the
// widths: the one place a value is cut to its width.
#pragma once

#include "cards/register_width.h"
#include "driver/keldax_functions.h"

#include <cstdint>

namespace kcards {

// The register's value, cut to the width's shownBits.
std::uint32_t ReadRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                           std::uint32_t offset);
// Writes the data cut to the width's writtenBits; returns what it wrote.
std::uint32_t WriteRegister(const keldax::Driver &driver, std::int32_t card, const RegisterWidth &width,
                            std::uint32_t offset, std::uint32_t data);

}  // namespace kcards
