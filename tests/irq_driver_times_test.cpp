// An interrupt's time on a driver that knows when its kernel saw the edge
// (KeldaxIRQTime, as the GPIO library exports it): the worker reports that
// time, not when its wait returned; an interrupt the driver has no time for
// gets the worker's own, taken as its wait returned.
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "tests/core_support.h"
#include "tests/linked_driver.h"
#include "tests/scripted_driver/scripted_driver.h"

#include <QTest>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace kcards;
using namespace kirq;

class IRQDriverTimesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        KScriptReset();
        KScriptSetCardCount(1);
        KScriptSetCardInfo(0, 1, 0x0E50, 0x300, 2, "ab", 2);  // one COS group
    }
    void cleanup() { QCOMPARE(KScriptStrayCalls(), 0); }

    void interruptCarriesTheDriversTime();
};

void IRQDriverTimesTest::interruptCarriesTheDriversTime()
{
    CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    core.Enumerate();
    std::vector<EventTime> times;
    QObject::connect(&core, &CardCore::IRQRecorded, &core,
                     [&times](std::int32_t, std::int32_t, const TCOSData &, EventTime at) { times.push_back(at); });
    core.DetectIRQs(0);

    // Stamps far from now, so a time taken by the worker cannot match them.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(EventClock::now().time_since_epoch());
    const std::uint64_t stamps[] = {std::uint64_t(now.count() / 2), std::uint64_t(now.count() / 2) + 1, 0,
                                    std::uint64_t(now.count() / 3)};
    const std::uint8_t data[3] = {1, 2, 3};
    for (std::size_t irq = 0; irq < std::size(stamps); ++irq) {
        const EventTime queued = EventClock::now();
        KScriptQueueIRQAt(0, data, 3, stamps[irq]);
        QVERIFY(WaitUntil([&] { return times.size() == irq + 1; }));
        if (stamps[irq] != 0) {
            QCOMPARE(times[irq].time_since_epoch().count(),
                     EventTime(std::chrono::nanoseconds(stamps[irq])).time_since_epoch().count());
        } else {
            QVERIFY(queued <= times[irq]);
            QVERIFY(times[irq] <= EventClock::now());
        }
    }
    core.AbortIRQDetection(0);
    QVERIFY(WaitUntil([&core] { return core.LiveIRQWorkers() == 0; }));
}

QTEST_GUILESS_MAIN(IRQDriverTimesTest)
#include "irq_driver_times_test.moc"
