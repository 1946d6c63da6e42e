// What COSWaitForIRQ returns for a wait's end, and its errno: 1 with an
// interrupt, errno EOVERFLOW when the kernel dropped edges before it (a
// line says how many); else 0 with the wait's errno.
#pragma once

#include "gpio/gpio_card.h"

#include <cerrno>
#include <cstdint>

namespace kgpio {

inline std::int32_t WaitAnswer(const WaitResult &result)
{
    if (result.error != 0)
        errno = result.error;
    else if (result.dropped != 0)
        errno = EOVERFLOW;
    return result.error == 0 ? 1 : 0;
}

}  // namespace kgpio
