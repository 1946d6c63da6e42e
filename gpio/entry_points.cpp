// The driver's twelve functions (driver/keldax.h) over the GPIO chips.
// Absolute ports reach no card: GPIO gives no port I/O, and the legacy
// kernel driver's probe (port 0x61) reads 0xFF, not its "absent" pattern,
// since this library needs no such driver.
#include "driver/keldax.h"
#include "driver/keldax_limits.h"
#include "driver/library_kit.h"
#include "driver/library_lines.h"
#include "gpio/driver.h"
#include "gpio/linux_kernel.h"

#include <cerrno>

using namespace kgpio;

namespace {

// Never destroyed: a worker may still be in a wait while the program exits.
Driver &TheDriver()
{
    static Driver *driver = new Driver(*new LinuxKernel, ChipDirectory(), ReportToProgram);
    return *driver;
}

std::int32_t RelIn(std::int32_t card, std::int32_t offset, int width)
{
    Card *c = TheDriver().CardAt(card);
    return std::int32_t(c ? c->Read(offset, width) : keldax::AllOnes(width));
}

std::int32_t RelOut(std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    Card *c = TheDriver().CardAt(card);
    return c && c->Write(offset, width, std::uint32_t(value)) ? 1 : 0;
}

}  // namespace

KELDAX_EXPORT int32_t GetNumCards(void) { return TheDriver().CardCount(); }

KELDAX_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize, char *name)
{
    if (Card *c = TheDriver().CardAt(card))
        return c->Query(deviceId, base, nameSize, name) ? 1 : 0;
    if (deviceId)
        *deviceId = 0;
    if (base)
        *base = 0;
    if (name && nameSize && *nameSize > 0)
        name[0] = '\0';
    if (nameSize)
        *nameSize = 0;
    return 0;
}

KELDAX_EXPORT int32_t InPortB(int32_t) { return keldax::UnansweredByte; }
KELDAX_EXPORT int32_t OutPortB(int32_t, int32_t) { return 0; }

KELDAX_EXPORT int32_t RelInPortB(int32_t card, int32_t offset) { return RelIn(card, offset, 1); }
KELDAX_EXPORT int32_t RelInPort(int32_t card, int32_t offset) { return RelIn(card, offset, 2); }
KELDAX_EXPORT int32_t RelInPortL(int32_t card, int32_t offset) { return RelIn(card, offset, 4); }
KELDAX_EXPORT int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value) { return RelOut(card, offset, value, 1); }
KELDAX_EXPORT int32_t RelOutPort(int32_t card, int32_t offset, int32_t value) { return RelOut(card, offset, value, 2); }
KELDAX_EXPORT int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value) { return RelOut(card, offset, value, 4); }

// A wait that took an interrupt after the kernel dropped edges returns it
// with errno EOVERFLOW (and a line on standard error says how many).
KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    WaitResult result{EINVAL};
    if (groups > 0 && groups <= keldax::MaxCOSGroups && data) {
        Card *c = TheDriver().CardAt(card);
        result = c ? c->Wait(groups, data) : WaitResult{ENODEV};
    }
    return keldax::EndWait(result.error == 0 ? 1 : 0,
                           result.error != 0 ? result.error : result.dropped != 0 ? EOVERFLOW : 0);
}

KELDAX_LISTEN_EXPORT

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    Card *c = TheDriver().CardAt(card);
    return c && c->Abort() ? 1 : 0;
}
