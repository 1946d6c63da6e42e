// The 24 output bits of the pulse-train test: "A0".."A7", "B0".."B7", "C0".."C7".
#pragma once

#include "driver/keldax_registers.h"

#include <QString>

#include <array>
#include <optional>

namespace kcards {

inline constexpr int BitCount = keldax::PulseBitCount;

// Index 0..23 to its name; the bit list shows them in this order.
const std::array<QString, BitCount> &BitNames();

// A bit's index by its name, in any letter case; nothing for another text.
std::optional<int> BitIndexOf(const QString &name);

}  // namespace kcards
