// The driver's twelve functions (driver/keldax.h) over the comedi devices,
// on the comedilib this library is built with (TheComedilib). A wait that
// took an interrupt after comedi's buffer overran returns it with errno
// EOVERFLOW (and a line on standard error says so).
#include "comedi/driver.h"
#include "comedi/the_comedilib.h"
#include "driver/card_calls.h"

namespace {

// Never destroyed: a worker may still be in a wait while the program exits.
kcomedi::Driver &TheDriver()
{
    static auto *driver =
        new kcomedi::Driver(kcomedi::TheComedilib(), kcomedi::DeviceDirectory(), kcomedi::ReportToStandardError);
    return *driver;
}

}  // namespace

KELDAX_CARD_LIBRARY_EXPORTS(TheDriver())
