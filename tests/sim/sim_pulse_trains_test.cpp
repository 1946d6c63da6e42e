// Pulse trains, which run on the clock without a thread: GO/DONE, their
// done bits in the IRQ status, and auto-out starts.
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QDeadlineTimer>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using keldax::RegGoDone;
using keldax::RegIRQStatus;
using simtest::StartTrain;

class SimPulseTrainsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void pulseTrainRunsUntilReset()
    {
        // 255 x (65535 + 65535) us: half a minute, so it surely still runs.
        StartTrain(0, 23, 0xFF, 0xFFFF, 0xFFFF);
        // Output bit 23 is 1 << 23 = 0x00800000. The same bit shows as 0x80 in the third byte, and
        // the low 16 bits stay 0.
        QCOMPARE(RelInPortL(0, RegGoDone), 0x00800000);
        QCOMPARE(RelInPortB(0, RegGoDone + 2), 0x80);
        QCOMPARE(RelInPort(0, RegGoDone), 0x0000);
        QCOMPARE(RelInPortL(0, RegIRQStatus) & 0x00FFFFFF, 0);  // not done
        RelOutPortB(0, keldax::RegReset, keldax::ResetCommand);
        QCOMPARE(RelInPortL(0, RegGoDone), 0);
    }

    // 0x45 is 69 pulses of 0x0800 + 0x0400 = 3072 us each, 211,968 us in all.
    void pulseTrainEndsByItself()
    {
        // The register sequence of the window's START: ~0.21 s.
        StartTrain(1, 0, 0x45, 0x0800, 0x0400);
        // The deadline turns a train that does not end into a failed compare below instead of a
        // hang.
        QDeadlineTimer deadline(simtest::DeadlineMs);
        while (RelInPortL(1, RegGoDone) != 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(1ms);
        QCOMPARE(RelInPortL(1, RegGoDone), 0);
        QCOMPARE(RelInPortL(1, RegIRQStatus) & 0xFF, 0x01);  // its done bit
        // Writing a 1 clears the done bit. The whole status must then be 0, so no other bit was
        // set beside it.
        RelOutPortL(1, RegIRQStatus, 0x01);
        QCOMPARE(RelInPortL(1, RegIRQStatus), 0);
    }

    // A train lasts count x (inactive + active). Either factor at 0 gives no duration, yet the
    // done bit is still set: bits 5 and 6 make 0x20 + 0x40 = 0x60.
    void emptyPulseTrainEndsAtOnce()
    {
        StartTrain(0, 5, 0, 0xFFFF, 0xFFFF);
        QCOMPARE(RelInPortL(0, RegGoDone), 0);
        StartTrain(0, 6, 0xFF, 0, 0);
        QCOMPARE(RelInPortL(0, RegGoDone), 0);
        QCOMPARE(RelInPortL(0, RegIRQStatus), 0x60);
        RelOutPortB(0, keldax::RegIRQGlobalClear, 0xFF);  // clears all status
        QCOMPARE(RelInPortL(0, RegIRQStatus), 0);
    }

    void autoOutStart_data()
    {
        QTest::addColumn<int>("autoOut");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("starts");
        QTest::newRow("auto-out on") << 0x01 << 0xFF << true;
        QTest::newRow("auto-out off") << 0x00 << 0xFF << false;
        QTest::newRow("no pulse count") << 0x01 << 0x00 << false;
    }
    // Nothing here writes GO/DONE: with auto-out on and a pulse count set, the write of the active
    // time is the start. It therefore comes last, after the count and the inactive time. 255
    // pulses at full durations last long enough to be seen running.
    void autoOutStart()
    {
        QFETCH(int, autoOut);
        QFETCH(int, count);
        QFETCH(bool, starts);
        const std::int32_t bank = keldax::PulseBank(23);
        RelOutPortB(0, keldax::RegAutoOut, autoOut);
        RelOutPortB(0, bank + keldax::BankPulseCount, count);
        RelOutPort(0, bank + keldax::BankInactiveTime, 0xFFFF);
        QCOMPARE(RelInPortL(0, RegGoDone), 0);  // the inactive duration alone starts nothing
        RelOutPort(0, bank + keldax::BankActiveTime, 0xFFFF);
        QCOMPARE(RelInPortL(0, RegGoDone), starts ? 0x00800000 : 0);
    }
};

QTEST_GUILESS_MAIN(SimPulseTrainsTest)
#include "sim_pulse_trains_test.moc"
