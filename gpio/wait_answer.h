// What COSWaitForIRQ returns for a wait's end, and its errno: 1 with an
// interrupt, errno EOVERFLOW when the kernel dropped edges before it (a
// line says how many); else 0 with the wait's errno.
#pragma once

#include "driver/library_kit.h"
#include "gpio/gpio_card.h"

#include <cerrno>
#include <cstdint>

namespace kgpio {

inline std::int32_t WaitAnswer(const WaitResult &result)
{
    return keldax::EndWait(result.error == 0 ? 1 : 0,
                           result.error != 0 ? result.error : result.dropped != 0 ? EOVERFLOW : 0);
}

}  // namespace kgpio
