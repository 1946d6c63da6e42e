// Which device identifiers are cards with change-of-state (COS) inputs, and
// in how many three-byte groups: the one table the card core, the driver
// libraries and the simulator's tool read.
#pragma once

#include "driver/keldax_limits.h"

#include <array>
#include <cstdint>

namespace keldax {

struct COSCardKind {
    std::int32_t deviceId;
    std::int32_t groups;
};

// The thirteen device identifiers that have COS support; the first of each
// group count is the one a library gives a card of that many groups.
inline constexpr std::array<COSCardKind, 13> COSCardKinds{{
    {0x0E50, 1}, {0x0E51, 1}, {0x0E52, 1}, {0x0E53, 1}, {0x0E54, 1}, {0x0E55, 1},
    {0x0E60, 2}, {0x0E61, 2}, {0x0E62, 2}, {0x0E63, 2},
    {0x0E70, 3},
    {0x0E80, 4},
    {0x0E90, 5},
}};

// Group count for a device identifier; 0 for a card without COS support.
constexpr std::int32_t COSGroupsOf(std::int32_t deviceId)
{
    for (const COSCardKind &kind : COSCardKinds)
        if (kind.deviceId == deviceId)
            return kind.groups;
    return 0;
}

// The device identifier of a COS card with 1..MaxCOSGroups groups; `plain`
// for any other count (each library has its own for a card without COS).
constexpr std::int32_t COSDeviceIdFor(std::int32_t groups, std::int32_t plain)
{
    for (const COSCardKind &kind : COSCardKinds)
        if (kind.groups == groups)
            return kind.deviceId;
    return plain;
}

static_assert(COSDeviceIdFor(MaxCOSGroups, 0) != 0 && COSDeviceIdFor(MaxCOSGroups + 1, 0) == 0);

}  // namespace keldax
