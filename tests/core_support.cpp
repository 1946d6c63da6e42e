/*
 * Lets tests drive the card core by running the event loop until a condition holds, cut its log
 * into lines to compare with fixed texts, and read numeric settings from the environment.
 */
#include "tests/core_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

using namespace kcards;

const IRQDetectionFactory NoIRQDetection;

QStringList LogLines(const CardCore &core, int card)
{
    QStringList lines = core.Cards().at(std::size_t(card)).Log.split(QStringLiteral("\r\n"));
    // "a\r\n" splits into "a" and an empty piece, and an empty log into one empty piece. Only that
    // last piece goes, so blank lines inside the log still count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tried before the deadline, so even a zero timeout tests it once.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Waiting this way handles events; a plain sleep would hold up whatever workers post to
        // this thread.
        QTest::qWait(1);
    }
    return true;
}

void NameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("KELDAX Sample"));
}

unsigned EnvironmentNumber(const char *name, unsigned fallback)
{
    bool ok = false;
    // A negative, oversized or empty text fails to convert and gives the fallback, while "0"
    // counts as a real 0.
    const unsigned value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

namespace logged {
const QString cosOpening = QStringLiteral(
    "KELDAX provides generic IRQ-handling functions for all cards and special IRQ-handling functions for COS "
    "cards like this one.\r\n\r\nClick \"Detect Generic IRQs\" to handle IRQs generically for the card "
    "selected above, or \"Detect COS IRQs\" to handle IRQs for the card selected above by updating COS "
    "data.\r\n\r\n");
const QString genericOpening = QStringLiteral(
    "KELDAX provides generic IRQ-handling functions for all cards.\r\n\r\nClick \"Detect Generic IRQs\" to "
    "handle IRQs for the card selected above.\r\n\r\n");
const QString noCards = QStringLiteral(
    "No cards found. The cards may not be installed, or they may be installed using a driver other than "
    "KELDAX.sys.");
const QString detecting = QStringLiteral(
    "Detecting COS IRQs; change the input data to see the COS data update, and the IRQs count. "
    "Click \"Abort IRQ Detect\" to cancel when done.");
const QString aborting = QStringLiteral("Aborting IRQ detection...");
const QString nothingToAbort = QStringLiteral("No IRQ request to abort.");
const QString aborted = QStringLiteral("IRQ request aborted.");
const QString alreadyPending =
    QStringLiteral("Error: this card already has a pending IRQ request. IRQ request aborted.");
const QString driverError = QStringLiteral("Some error occurred in the driver. IRQ request aborted.");
}  // namespace logged
