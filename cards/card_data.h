// The card table's record: one per card the driver enumerated.
#pragma once

#include "driver/keldax_registers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kcards {

// One change-of-state group: three bytes in the order the driver delivers them.
using TCOSGroup = std::array<std::uint8_t, keldax::COSBytesPerGroup>;
// A card's COS data; as many groups as the card's COSGroups.
using TCOSData = std::vector<TCOSGroup>;

struct TCardData {
    std::uint32_t Base = 0;  // base I/O address from QueryCardInfo
    std::int32_t COSGroups = 0;  // 0: the card has no COS support
    std::int32_t IRQCount = 0;
    TCOSData COSData;
    QString Log;  // every line ends in CR LF
    // The card list's entry for the card, also when its query failed.
    QString Entry;
    QString Name;  // as the driver reported it, for finding a card by its name
    std::int32_t DeviceId = 0;  // 0 where the query failed
};

}  // namespace kcards
