// Interrupt detection as the card core drives it. The workers that wait in
// the driver live elsewhere (irq/); the core owns whichever detection it was
// built with and, by destroying it, ends and joins its workers.
#pragma once

#include "cards/card_data.h"
#include "cards/event_time.h"
#include "driver/keldax_functions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kcards {

// What a detection reports, each on the UI thread: an interrupt's COS data
// with the time its wait returned, and the end of a wait with its reason's
// code.
struct IRQReports {
    std::function<void(std::int32_t card, const TCOSData &data, EventTime at)> irq;
    std::function<void(std::int32_t card, std::uint32_t errorCode)> done;
};

class IRQDetection {
public:
    virtual ~IRQDetection() = default;

    // UI thread. Starts a worker that waits for the card's interrupts, one
    // after another, and reports each, and its end.
    virtual void Start(std::int32_t card, std::int32_t groups) = 0;

    // UI thread. Tells every worker of ours still waiting on the card to end
    // after what it is doing now (a wait, or a hand-off the UI thread has not
    // run yet); true if there was one. Ending a wait is the caller's
    // AbortRequest; the detection repeats it until those workers have ended.
    virtual bool Stop(std::int32_t card) = 0;

    // Workers started and not yet joined.
    virtual std::size_t LiveWorkers() const = 0;
};

// Builds a core's detection, which waits through the core's driver and
// reports through `reports`. A core built with an empty factory detects
// nothing: commands that only read and write registers start no worker owner.
using IRQDetectionFactory =
    std::function<std::unique_ptr<IRQDetection>(const keldax::Driver &driver, IRQReports reports)>;

}  // namespace kcards
