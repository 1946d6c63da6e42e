#include "tests/core_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

std::unique_ptr<IRQDetection> NoIRQDetection(CardCore &)
{
    return nullptr;
}

QStringList LogLines(const CardCore &core, int card)
{
    QStringList lines = core.Cards().at(std::size_t(card)).Log.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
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
    const unsigned value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

namespace logged {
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
