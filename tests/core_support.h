// What tests of the card core share, with or without a window.
#pragma once

#include "cards/card_core.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// For a core whose test needs no interrupt workers.
extern const kcards::IRQDetectionFactory NoIRQDetection;

// A card's log split into lines, without the final empty one.
QStringList LogLines(const kcards::CardCore &core, int card);

// Runs the event loop until `condition` holds, in steps of about a
// millisecond (QTRY_* steps 50); false if it still fails after `timeoutMs`.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// The name every interrupt worker's thread carries.
constexpr char IRQWorkerThreadName[] = "keldax-irq";

// The threads of this process, or those of them named `name`, that are
// still running: one that a join let go of may be listed a moment longer
// while the kernel ends it, with none of its code left to run, and is not
// counted.
qsizetype RunningThreads(const QByteArray &name = {});

// The application name the window's error boxes carry.
void NameTheApplication();

// A number from the environment (a test's knob), or the fallback when the
// variable is unset or not a number.
unsigned EnvironmentNumber(const char *name, unsigned fallback);

// What the core logs and shows, as the user reads it: written out here once,
// not taken from the code under test.
namespace logged {
extern const QString cosOpening;
extern const QString genericOpening;
extern const QString noCards;
extern const QString detecting;
extern const QString aborting;
extern const QString nothingToAbort;
extern const QString aborted;
extern const QString alreadyPending;
extern const QString driverError;
}  // namespace logged
