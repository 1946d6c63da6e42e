/*
 * Fills DriverInfo from the library that the address of the driver's GetNumCards belongs to;
 * KSimReplaying is called only when found, so replayed otherwise stays false.
 */
#include "cards/driver_info.h"

#include "driver/driver_identity.h"

#include <cstdint>

namespace kcards {

DriverInfo DescribeDriver(const keldax::Driver &driver)
{
    const keldax::DriverIdentity identity = keldax::IdentifyDriver(reinterpret_cast<const void *>(driver.GetNumCards));
    const auto replaying = SimulatorFunction<std::int32_t()>(driver, "KSimReplaying");
    return {QString::fromLocal8Bit(identity.path.data(), qsizetype(identity.path.size())), identity.simulated,
            replaying && replaying() != 0};
}

}  // namespace kcards
