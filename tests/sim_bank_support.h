// Tests on the simulated cards: a fresh bank and the recorded driver calls
// (plus what every core test shares).
#pragma once

#include "sim/keldax_sim.h"
#include "tests/core_support.h"

#include <QString>
#include <QStringList>

#include <vector>

// Sets up the bank (KELDAX_SIM_BANK syntax; "" is the default bank) and
// records driver calls from now on.
void UseBank(const char *description);

std::vector<KSimCall> RecordedCalls();
// Calls as text, e.g. "RelOutPortB(0,FC,1)" (hex arguments, card and port
// included; unused arguments left out), optionally only those of `function`.
QStringList RecordedCallTexts(const char *function = nullptr);
