// When an interrupt happened: its time is taken on the worker as its wait
// returns, not when the UI thread gets round to the hand-off, and times
// never go back.
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "tests/linked_driver.h"
#include "tests/sim_bank_support.h"

#include <QTest>

#include <chrono>
#include <thread>
#include <vector>

using namespace kcards;
using namespace kirq;

using namespace std::chrono_literals;

class IRQTimesTest : public QObject {
    Q_OBJECT

private slots:
    void timeIsTakenBeforeTheHandOff();
};

void IRQTimesTest::timeIsTakenBeforeTheHandOff()
{
    UseBank("cos1");
    CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    core.Enumerate();
    std::vector<EventTime> times;
    QObject::connect(&core, &CardCore::IRQRecorded, &core,
                     [&times](std::int32_t, std::int32_t, const TCOSData &, EventTime at) { times.push_back(at); });
    core.DetectIRQs(0);

    for (std::size_t irq = 0; irq < 3; ++irq) {
        QVERIFY(WaitUntil([] { return KSimPendingWaits(0) == 1; }));
        const EventTime raised = EventClock::now();
        const std::uint8_t data[3] = {std::uint8_t(irq), 0, 0};
        KSimInjectIRQ(0, data, 3);
        // The UI thread is busy: the worker's hand-off waits for it, with the
        // interrupt's time taken already.
        std::this_thread::sleep_for(300ms);
        const EventTime busyEnd = EventClock::now();
        QVERIFY(WaitUntil([&] { return times.size() == irq + 1; }));
        QVERIFY(raised <= times[irq]);
        QVERIFY2(times[irq] < busyEnd, "the time was taken at the hand-off, not when the wait returned");
        QVERIFY(irq == 0 || times[irq - 1] <= times[irq]);
    }
    core.AbortIRQDetection(0);
    QVERIFY(WaitUntil([&core] { return core.LiveIRQWorkers() == 0; }));
}

QTEST_GUILESS_MAIN(IRQTimesTest)
#include "irq_times_test.moc"
