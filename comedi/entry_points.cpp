// The driver's twelve functions (driver/keldax.h) over the comedi devices,
// on the comedilib this library is built with (TheComedilib).
#include "comedi/driver.h"
#include "comedi/the_comedilib.h"
#include "driver/keldax.h"
#include "driver/keldax_limits.h"
#include "driver/library_kit.h"
#include "driver/library_lines.h"
#include "driver/real_card_exports.h"

#include <cerrno>

using namespace kcomedi;

namespace {

// Never destroyed: a worker may still be in a wait while the program exits.
Driver &TheDriver()
{
    static auto *driver = new Driver(TheComedilib(), DeviceDirectory(), ReportToProgram);
    return *driver;
}

std::int32_t RelIn(std::int32_t card, std::int32_t offset, int width)
{
    return keldax::CardRead(TheDriver(), card, offset, width);
}

std::int32_t RelOut(std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    return keldax::CardWrite(TheDriver(), card, offset, value, width);
}

}  // namespace

KELDAX_REAL_CARD_EXPORTS(TheDriver(), RelIn, RelOut)

// A wait that took an interrupt after comedi's buffer overran returns it
// with errno EOVERFLOW (and a line says so).
KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    WaitResult result{EINVAL};
    if (groups > 0 && groups <= keldax::MaxCOSGroups && data) {
        Card *c = TheDriver().CardAt(card);
        result = c ? c->Wait(groups, data) : WaitResult{ENODEV};
    }
    return keldax::WaitAnswer(result);
}

KELDAX_LISTEN_EXPORT

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    Card *c = TheDriver().CardAt(card);
    return c && c->Abort() ? 1 : 0;
}
