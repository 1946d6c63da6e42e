/*
 * Combines the driver's identity with the simulator's own word on replaying.
 */
#include "cards/answering_driver.h"

#include "driver/driver_identity.h"

#include <cstdint>

namespace kcards {

DriverInfo AnsweringDriver()
{
    const keldax::DriverIdentity driver = keldax::AnsweringDriver();
    // The lookup can give null; the && below then skips the call and replayed stays false.
    const auto replaying = reinterpret_cast<std::int32_t (*)()>(keldax::SimulatorFunction("KSimReplaying"));
    return {QString::fromLocal8Bit(driver.path.data(), qsizetype(driver.path.size())), driver.simulated,
            replaying && replaying() != 0};
}

}  // namespace kcards
