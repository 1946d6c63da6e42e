/*
 * Maps a device identifier to its number of COS groups by a linear search of a fixed table;
 * start-up sizes each card's COSData with the result.
 */
#include "cards/cos_classification.h"

#include <algorithm>
#include <array>

namespace kcards {

namespace {

struct COSCardKind {
    std::int32_t deviceId;
    std::int32_t groups;
};

// The thirteen device identifiers that have COS support.
constexpr std::array<COSCardKind, 13> Kinds{{
    {0x0E50, 1}, {0x0E51, 1}, {0x0E52, 1}, {0x0E53, 1}, {0x0E54, 1}, {0x0E55, 1},
    {0x0E60, 2}, {0x0E61, 2}, {0x0E62, 2}, {0x0E63, 2},
    {0x0E70, 3},
    {0x0E80, 4},
    {0x0E90, 5},
}};

}  // namespace

std::int32_t COSGroupsOf(std::int32_t deviceId)
{
    const auto it = std::find_if(Kinds.begin(), Kinds.end(),
                                 [deviceId](const COSCardKind &k) { return k.deviceId == deviceId; });
    // 0x0E62 gives 2; an identifier not in the table, such as 0, gives 0.
    return it == Kinds.end() ? 0 : it->groups;
}

}  // namespace kcards
