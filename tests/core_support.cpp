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
