/*
 * Maps a card's number of COS groups to its device identifier, and stops the build when
 * keldax_sim.h and the kit disagree about one to five groups.
 */
#include "sim/cards/card_config.h"

#include "driver/cos_cards.h"
#include "sim/keldax_sim.h"

namespace ksim {

static_assert(keldax::COSDeviceIdFor(1, 0) == KSIM_DEVICE_COS1 && keldax::COSDeviceIdFor(2, 0) == KSIM_DEVICE_COS2
                  && keldax::COSDeviceIdFor(3, 0) == KSIM_DEVICE_COS3 && keldax::COSDeviceIdFor(4, 0) == KSIM_DEVICE_COS4
                  && keldax::COSDeviceIdFor(5, 0) == KSIM_DEVICE_COS5,
              "keldax_sim.h names the device identifiers the kit gives");

std::int32_t DeviceIdForGroups(int groups)
{
    return keldax::COSDeviceIdFor(groups, KSIM_DEVICE_PLAIN);
}

}  // namespace ksim
