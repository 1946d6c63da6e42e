// The pulse-train test (START): the fixed register sequence that resets a
// card, makes all its ports outputs, sets up its interrupt registers and
// starts a train on one output bit, logging each step. The GO/DONE monitor
// that follows it is the card core's.
#pragma once

#include "driver/keldax_functions.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kcards {

// What the sequence needs from its caller.
struct PulseTrainSteps {
    std::function<void(const QString &line)> log;
    // Asked for twice: for the mode register, and for how the train starts.
    std::function<bool()> autoOutMode;
    // The GO/DONE read that ends the sequence.
    std::function<std::uint32_t()> readStatus;
};

// START on the card for bit 0..23, up to the status it took, which it logs
// and returns.
std::uint32_t RunPulseTrain(const keldax::Driver &driver, std::int32_t card, int bit, const PulseTrainSteps &steps);

// The monitor's lines: a changed status, and STOP's two.
QString StatusReadText(std::uint32_t status);
QString StoppedReadingText();
QString LastReadText(std::uint32_t status);

}  // namespace kcards
