// The driver's twelve functions (driver/keldax.h) over the GPIO chips. A
// wait that took an interrupt after the kernel dropped edges returns it
// with errno EOVERFLOW (and a line on standard error says how many).
#include "driver/card_calls.h"
#include "gpio/driver.h"
#include "gpio/linux_kernel.h"

namespace {

// Never destroyed: a worker may still be in a wait while the program exits.
kgpio::Driver &TheDriver()
{
    static auto *driver = new kgpio::Driver(*new kgpio::LinuxKernel, kgpio::ChipDirectory(), kgpio::ReportToStandardError);
    return *driver;
}

}  // namespace

KELDAX_CARD_LIBRARY_EXPORTS(TheDriver())
