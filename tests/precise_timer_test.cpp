// The monitor's 1 ms timer: it ticks on its own, stops, and never replays
// missed periods.
#include "cards/precise_timer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <thread>

using namespace kcards;

class PreciseTimerTest : public QObject {
    Q_OBJECT

private slots:
    void ticksRepeatedlyUntilStopped();
    void lateEventLoopSeesOneTickNotABurst();
    void destroyedWhileRunning();
};

void PreciseTimerTest::ticksRepeatedlyUntilStopped()
{
    PreciseTimer timer;
    timer.SetInterval(1);
    QSignalSpy ticks(&timer, &PreciseTimer::Timeout);
    QVERIFY(!timer.IsActive());

    timer.Start();
    QVERIFY(timer.IsActive());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 5000);

    timer.Stop();
    QVERIFY(!timer.IsActive());
    const auto stoppedAt = ticks.count();
    QTest::qWait(50);
    QCOMPARE(ticks.count(), stoppedAt);
}

void PreciseTimerTest::lateEventLoopSeesOneTickNotABurst()
{
    PreciseTimer timer;
    timer.SetInterval(1);
    QSignalSpy ticks(&timer, &PreciseTimer::Timeout);
    timer.Start();

    // About fifty periods pass while the loop is busy elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCoreApplication::processEvents();
    QVERIFY2(ticks.count() >= 1 && ticks.count() < 10, qPrintable(QString::number(ticks.count())));
}

// The expiry pending on the closed descriptor must not reach the loop: the
// loop would then watch a descriptor that is gone, which Qt warns about
// (or one reused for another file).
void PreciseTimerTest::destroyedWhileRunning()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    auto timer = std::make_unique<PreciseTimer>();
    timer->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY(timer->IsActive());
    timer.reset();
    QTest::qWait(20);
}

QTEST_MAIN(PreciseTimerTest)
#include "precise_timer_test.moc"
