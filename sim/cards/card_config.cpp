/*
 * Maps a card's count of COS groups to its device identifier; a count outside 1 to 5 gets the
 * plain card's.
 */
#include "sim/cards/card_config.h"

#include "sim/keldax_sim.h"

namespace ksim {

std::int32_t DeviceIdForGroups(int groups)
{
    switch (groups) {
    case 1: return KSIM_DEVICE_COS1;
    case 2: return KSIM_DEVICE_COS2;
    case 3: return KSIM_DEVICE_COS3;
    case 4: return KSIM_DEVICE_COS4;
    case 5: return KSIM_DEVICE_COS5;
    default: return KSIM_DEVICE_PLAIN;
    }
}

}  // namespace ksim
