#include "cards/answering_driver.h"

#include "driver/driver_identity.h"

namespace kcards {

DriverInfo AnsweringDriver()
{
    const keldax::DriverIdentity driver = keldax::AnsweringDriver();
    return {QString::fromLocal8Bit(driver.path.data(), qsizetype(driver.path.size())), driver.simulated};
}

}  // namespace kcards
