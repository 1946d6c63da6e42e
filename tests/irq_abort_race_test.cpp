// Abort IRQ Detect at the moments the simulated cards never produce by
// themselves, on the scripted driver: the click lands while the worker is
// entering its wait, after its last look at the stop request and before the
// driver counts the wait as pending, so AbortRequest finds nothing to end.
// The detection must end all the same, as an abort, whatever then ends the
// wait, and leave the card free for the next one.
#include "tests/scripted_driver/scripted_driver.h"
#include "tests/scripted_driver/startup_script.h"

#include <QPushButton>
#include <QtTest>

namespace {

// The owner repeats its abort every 50 ms, so the end comes within
// milliseconds; without that it never comes. The bound leaves room for a
// loaded machine and a sanitizer.
constexpr int Promptly = 5000;
// Conditions that hold within milliseconds unless broken.
constexpr int Eventually = 5000;

const StartupScript oneCOSCard{1, 0, {{1, 0x0E50, 0x300, 3, "ab"}}};

// The card's log lines since `before`, one string, so that a failure shows them all.
QString NewLog(const OpenWindow &window, qsizetype before)
{
    return LogLines(*window.form, 0).mid(before).join(u'\n');
}

QString Lines(const QStringList &lines)
{
    return lines.join(u'\n');
}

}  // namespace

class IRQAbortRaceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    void cleanup() { QCOMPARE(KScriptStrayCalls(), 0); }

    void abortWhileTheWorkerEntersItsWait_data();
    void abortWhileTheWorkerEntersItsWait();
};

void IRQAbortRaceTest::abortWhileTheWorkerEntersItsWait_data()
{
    QTest::addColumn<int>("driverError");  // 0: the wait, let go, blocks until aborted
    // Only an abort repeated after the wait became pending ends it.
    QTest::newRow("then waits") << 0;
    // Not the driver's abort code: the stop alone makes it an abort.
    QTest::newRow("then fails with a driver error") << 5;
}

void IRQAbortRaceTest::abortWhileTheWorkerEntersItsWait()
{
    QFETCH(int, driverError);
    Apply(oneCOSCard);
    KScriptHoldWaits(0, 1);
    OpenWindow window;
    const qsizetype before = LogLines(*window.form, 0).size();
    window->IRQButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(KScriptHeldWaits(0), 1, Eventually);

    window->AbortButton->click();
    QCOMPARE(KScriptPendingWaits(0), 0);  // so the AbortRequest just made ended nothing
    QCOMPARE(NewLog(window, before), Lines({logged::detecting, logged::aborting}));
    if (driverError != 0)
        KScriptQueueWait(0, 0, driverError, nullptr, 0);
    KScriptHoldWaits(0, 0);

    QTRY_COMPARE_WITH_TIMEOUT(NewLog(window, before), Lines({logged::detecting, logged::aborting, logged::aborted}),
                              Promptly);
    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), Promptly);
    QVERIFY(window->isVisible());

    // The card is free: the next detection waits instead of finding one pending.
    window->IRQButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(KScriptPendingWaits(0), 1, Eventually);
    QCOMPARE(LogLines(*window.form, 0).mid(before).last(), logged::detecting);
}

QTEST_MAIN(IRQAbortRaceTest)
#include "irq_abort_race_test.moc"
