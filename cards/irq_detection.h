// Interrupt detection as the card core drives it. The workers that wait in
// the driver live elsewhere (irq/); the core owns whichever detection it was
// built with and, by destroying it, ends and joins its workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class CardCore;

class IRQDetection {
public:
    virtual ~IRQDetection() = default;

    // UI thread. Starts a worker that waits for the card's interrupts, one
    // after another, and reports each, and its end, to the core.
    virtual void Start(std::int32_t card, std::int32_t groups) = 0;

    // UI thread. Tells every worker of ours still waiting on the card to end
    // after what it is doing now (a wait, or a hand-off the UI thread has not
    // run yet); true if there was one. Ending a wait is the caller's
    // AbortRequest; the detection repeats it until those workers have ended.
    virtual bool Stop(std::int32_t card) = 0;

    // Workers started and not yet joined.
    virtual std::size_t LiveWorkers() const = 0;
};

// Builds the core's detection; it reports to that core.
using IRQDetectionFactory = std::function<std::unique_ptr<IRQDetection>(CardCore &core)>;
