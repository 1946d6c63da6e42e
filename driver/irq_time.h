// When a driver library's interrupt happened, as its kernel stamped it: a
// function beside the twelve (which carry no time), for a driver whose
// kernel stamps each edge (the GPIO library). A program finds it through
// driver/driver_identity.h and reads it on the thread of the wait, right
// after COSWaitForIRQ returns; a driver without it (the simulator, a
// vendor's) leaves the program to take the time itself.
#pragma once

#include "driver/library_kit.h"

#include <cstdint>

extern "C" {
// The CLOCK_MONOTONIC time in nanoseconds of the interrupt the calling
// thread's latest COSWaitForIRQ returned with; 0 when that wait returned
// none or its driver knows no time for it.
typedef uint64_t (*KeldaxIRQTimeFunction)(void);
uint64_t KeldaxIRQTime(void);
}

namespace keldax {

// The name a program finds KeldaxIRQTime by in the library that answers.
inline constexpr const char *IRQTimeSymbol = "KeldaxIRQTime";

// What the calling thread's KeldaxIRQTime answers; each wait sets it.
inline std::uint64_t &LastIRQTime()
{
    static thread_local std::uint64_t at = 0;
    return at;
}

}  // namespace keldax

// Defines the library's KeldaxIRQTime, once in a library that has one.
#define KELDAX_IRQ_TIME_EXPORT                                                 \
    KELDAX_EXPORT uint64_t KeldaxIRQTime(void) { return keldax::LastIRQTime(); }
