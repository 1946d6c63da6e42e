// How a chip's lines are shown as a card's registers: lines in
// change-of-state groups of 24, each group ports A, B and C of 8 lines at
// the offsets of driver/keldax_registers.h, line 24g + 8p + b at bit b of
// port p of group g. A card holds at most five groups (120 lines): a larger
// chip is shown as several cards, 120 lines each, the last one the rest.
#pragma once

#include "driver/keldax_limits.h"
#include "driver/keldax_registers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kgpio {

inline constexpr int LinesPerPort = 8;
inline constexpr int PortsPerGroup = keldax::COSBytesPerGroup;
inline constexpr int LinesPerGroup = LinesPerPort * PortsPerGroup;
inline constexpr int MaxGroups = keldax::MaxCOSGroups;
inline constexpr int LinesPerCard = LinesPerGroup * MaxGroups;
inline constexpr int PortC = 2;

// The lines of a chip one card shows.
struct CardLines {
    unsigned first = 0;
    unsigned count = 0;
    unsigned chipLines = 0;
};

// The cards a chip of `lines` lines is shown as; one even without lines.
std::vector<CardLines> SplitChip(unsigned lines);

// Groups that hold `lines` lines, at most MaxGroups.
int GroupsFor(unsigned lines);

// The device identifier of a COS card with `groups` groups (0: 0).
std::int32_t DeviceIdFor(int groups);

// The card's name in the card list: the chip's label, its kernel name and
// which lines it shows, and where a group has no line, so none goes unsaid.
std::string CardName(const std::string &label, const std::string &chipName, const CardLines &lines);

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

// What an 8255 holds after reset, and what the control register reads
// until a mode word is written: every port an input.
inline constexpr std::uint8_t AllInputsModeWord = 0x9B;

// "A0".."C7".
std::string BitName(int port, int bit);

}  // namespace kgpio
