// The registers a driver library for real cards shows its channels as:
// channels in change-of-state groups of 24, each group ports A, B and C of
// 8 channels at the offsets of driver/keldax_registers.h (channel 24g + 8p
// + b at bit b of port p of group g) and an 8255 control register at
// 4g + 3, taking mode-0 control words. A card holds at most five groups.
#pragma once

#include "driver/keldax_limits.h"
#include "driver/keldax_registers.h"

#include <cstdint>
#include <string>

namespace keldax {

inline constexpr int LinesPerPort = 8;
inline constexpr int PortsPerGroup = COSBytesPerGroup;
inline constexpr int LinesPerGroup = LinesPerPort * PortsPerGroup;
inline constexpr int MaxGroups = MaxCOSGroups;
inline constexpr int LinesPerCard = LinesPerGroup * MaxGroups;
inline constexpr int PortC = 2;

// Groups that hold `lines` channels, at most MaxGroups.
int GroupsFor(unsigned lines);

// The device identifier of a COS card with `groups` groups (0: 0).
std::int32_t DeviceIdFor(int groups);

// A register offset of a card with `groups` groups.
struct Register {
    enum class Kind { Data, Control, Absent } kind = Kind::Absent;
    int group = 0;
    int port = 0;  // of Data: A 0, B 1, C 2
};
Register RegisterAt(std::int64_t offset, int groups);

// An 8255 control word: bit 7 set is a mode word, giving the three ports'
// directions (the mode bits are not used: every port works as in mode 0);
// bit 7 clear sets (bit 0 = 1) or resets one bit (bits 3..1) of port C.
bool IsModeWord(std::uint8_t word);
// The bits of port `port` that a mode word makes outputs.
std::uint8_t ModeWordOutputs(std::uint8_t word, int port);
struct BitSetReset {
    int bit = 0;
    bool set = false;
};
BitSetReset DecodeBitSetReset(std::uint8_t word);
// The mode word that gives these directions.
std::uint8_t ModeWordFor(bool aInput, bool bInput, bool cUpperInput, bool cLowerInput);

// What an 8255 holds after reset, and what the control register reads
// until a mode word is written: every port an input.
inline constexpr std::uint8_t AllInputsModeWord = 0x9B;

// "A0".."C7".
std::string BitName(int port, int bit);

}  // namespace keldax
