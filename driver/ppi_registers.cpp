/*
 * Turns channel counts, register offsets and 8255 control words into groups, ports and direction
 * masks, and directions back into a mode word, keeping no state of its own.
 */
#include "driver/ppi_registers.h"

#include "driver/cos_cards.h"

#include <algorithm>

namespace keldax {

namespace {

constexpr std::uint8_t ModeWordBit = 0x80;
// Bits of a mode word that make a port (or half of port C) an input.
constexpr std::uint8_t PortAInput = 0x10;
constexpr std::uint8_t PortCUpperInput = 0x08;
constexpr std::uint8_t PortBInput = 0x02;
constexpr std::uint8_t PortCLowerInput = 0x01;

}  // namespace

int GroupsFor(unsigned lines)
{
    // Rounds up, so 25 lines take (25 + 23) / 24 = 2 groups and 0 lines take none.
    return int(std::min((lines + LinesPerGroup - 1) / LinesPerGroup, unsigned(MaxGroups)));
}

std::int32_t DeviceIdFor(int groups) { return COSDeviceIdFor(std::clamp(groups, 0, MaxGroups), 0); }

std::string BitName(int port, int bit) { return std::string(1, char('A' + port)) + char('0' + bit); }

Register RegisterAt(std::int64_t offset, int groups)
{
    // With two groups the offsets run 0..7: 6 is port C of group 1, 7 its control register, 8
    // absent.
    if (offset < 0 || offset >= std::int64_t(groups) * 4)
        return {};
    const int group = int(offset / 4), place = int(offset % 4);
    if (place == PortsPerGroup)
        return {Register::Kind::Control, group, 0};
    return {Register::Kind::Data, group, place};
}

bool IsModeWord(std::uint8_t word) { return (word & ModeWordBit) != 0; }

std::uint8_t ModeWordOutputs(std::uint8_t word, int port)
{
    switch (port) {
    case 0: return (word & PortAInput) ? 0x00 : 0xFF;
    case 1: return (word & PortBInput) ? 0x00 : 0xFF;
    // Port C's halves are set separately: 0x88 makes only the upper one an input, leaving 0x0F as
    // outputs.
    default:
        return std::uint8_t(((word & PortCUpperInput) ? 0x00 : 0xF0) | ((word & PortCLowerInput) ? 0x00 : 0x0F));
    }
}

// Bit 7 is not looked at, so the caller rules out a mode word first. 0x0D gives bit 6, set.
BitSetReset DecodeBitSetReset(std::uint8_t word) { return {(word >> 1) & 0x07, (word & 0x01) != 0}; }

std::uint8_t ModeWordFor(bool aInput, bool bInput, bool cUpperInput, bool cLowerInput)
{
    return std::uint8_t(ModeWordBit | (aInput ? PortAInput : 0) | (bInput ? PortBInput : 0) |
                        (cUpperInput ? PortCUpperInput : 0) | (cLowerInput ? PortCLowerInput : 0));
}

}  // namespace keldax
