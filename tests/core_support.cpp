/*
 * Lets tests watch a card core and its threads from outside. Threads are counted by parsing
 * Linux's /proc, a card's log is cut into lines, and a wait loop keeps Qt events running until a
 * condition holds. The texts at the end are the expected side of comparisons with those log lines.
 */
#include "tests/core_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QTest>

using namespace kcards;

const IRQDetectionFactory NoIRQDetection;

qsizetype RunningThreads(const QByteArray &name)
{
    // The kernel's flag of a task in its exit (PF_EXITING), set before a
    // join can return.
    constexpr unsigned long Exiting = 0x4;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    qsizetype running = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;  // gone meanwhile
        // "tid (name) state ppid pgrp session tty tpgid flags ...": the
        // name may hold spaces and parentheses, so it ends at the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        // A thread that ends between the open and the read can leave an empty line, which has no
        // parentheses to find.
        if (open < 0 || close < open)
            continue;
        // Skipping two characters drops the ") ", so fields[0] is the state and fields[6] the
        // flags.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 7 || (fields[6].toULong() & Exiting) != 0)
            continue;
        // The kernel keeps at most 15 bytes of a thread's name, so a longer `name` would match
        // nothing.
        if (name.isEmpty() || line.mid(open + 1, close - open - 1) == name)
            ++running;
    }
    return running;
}

QStringList LogLines(const CardCore &core, int card)
{
    QStringList lines = core.Cards().at(std::size_t(card)).Log.split(QStringLiteral("\r\n"));
    // Text ending in a line break splits into one empty string too many; an empty log splits into
    // just that one and gives no lines. Blank lines before it are kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once, and once more
    // after the last wait.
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
    // A set value of 0 is returned as 0; a negative or too large one gives the fallback.
    return ok ? value : fallback;
}

namespace logged {
// LogLines makes four lines of either opening: two texts, each followed by an empty line.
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
