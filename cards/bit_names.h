// The 24 output bits of the pulse-train test: "A0".."A7", "B0".."B7", "C0".."C7".
#pragma once

#include <QString>

#include <array>
#include <cstdint>

inline constexpr int BitCount = 24;

// Index 0..23 to its name; the bit list shows them in this order.
const std::array<QString, BitCount> &BitNames();

// Register bank of a bit: 0x100 x (bit + 1), 0x0100 for A0 to 0x1800 for C7.
constexpr std::uint32_t BitBank(int bit) { return 0x100u * std::uint32_t(bit + 1); }

// GO mask of a bit at the GO/DONE register.
constexpr std::uint32_t BitGoMask(int bit) { return 1u << bit; }
