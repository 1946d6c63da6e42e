// What the simulator says about its bank (a bank it cannot set up, a
// recording it cannot replay or that a call diverged from): one line on
// standard error, and the same line to the program's listener, if it set
// one (KSimListen), for programs whose user does not see standard error.
#pragma once

#include "sim/keldax_sim.h"

namespace ksim {

// Says one line, given without its end, printf-style.
void SayBankLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the listener; once this returns, the old one is not called again.
void SetBankListener(KSimListener listener, void *context);

}  // namespace ksim
