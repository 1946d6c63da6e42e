// COSWaitForIRQ and AbortRequest from real threads: what ends a wait, the
// latch, the data delivered, and the errno of each way a wait fails.
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <ctime>

using simtest::DeadlineMs;
using simtest::Guard;
using simtest::WaitThread;

namespace {

// The tests compare these values with the raise times the bank reports. The cast comes before the
// multiplication so that the product is computed in 64 bits: 2 s and 5 ns give 2000000005.
std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// COSWaitForIRQ blocks, so most waits here run on a WaitThread. Before a test acts on a blocked
// wait it polls KSimPendingWaits until the wait is counted. Without that, an abort could come
// before the wait began, find nothing to end and leave it blocked.
class SimWaitsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void abortEndsAWait()
    {
        WaitThread wait(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        QCOMPARE(AbortRequest(0), 1);
        QCOMPARE(AbortRequest(0), 0);  // already ended
        const auto outcome = wait.Outcome();
        QVERIFY2(outcome, "abort did not wake the wait");
        QCOMPARE(outcome->result, 0);
        QCOMPARE(outcome->error, KELDAX_ERROR_ABORTED);
        // An aborted wait writes no data, so the buffer still holds its guard bytes.
        QCOMPARE(outcome->data[0], Guard);
        QCOMPARE(KSimPendingWaits(0), 0);
    }

    void abortWithNothingPending()
    {
        for (std::int32_t card = 0; card < 3; ++card)
            QCOMPARE(AbortRequest(card), 0);
        // Nothing was kept for later: the next wait takes an interrupt.
        const std::uint8_t bytes[3] = {9, 8, 7};
        // Latched before the wait starts. Had one of the aborts above been remembered, the wait
        // would return 0 instead of taking this interrupt.
        KSimInjectIRQ(1, bytes, 3);
        WaitThread wait(1, 1);
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
    }

    // A card takes one wait at a time. The second fails at once with its own errno, and the first
    // must stay blocked and still get the next interrupt.
    void secondWaitOnACard()
    {
        WaitThread first(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        {
            WaitThread second(0, 2);
            const auto outcome = second.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, KELDAX_ERROR_WAIT_PENDING);
            QCOMPARE(outcome->data[0], Guard);
        }
        QVERIFY(!first.Finished());
        const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
        KSimInjectIRQ(0, bytes, 6);
        const auto outcome = first.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        // Two groups deliver 2 x 3 = 6 bytes. The seventh must still be the guard byte, which
        // shows that nothing was written past them.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(outcome->data.data()), 7),
                 QByteArray("\x01\x02\x03\x04\x05\x06\xEE"));
        QCOMPARE(KSimIRQsDelivered(0), 1);
    }

    void interruptsLatchUntilTheNextWait()
    {
        const std::uint8_t older[3] = {1, 1, 1}, newer[3] = {2, 2, 2};
        KSimInjectIRQ(1, older, 3);
        KSimInjectIRQ(1, newer, 3);
        {
            WaitThread wait(1, 1);
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 1);
            QCOMPARE(outcome->data[0], 2);  // data at delivery time
        }
        // Both raised before one wait: one interrupt, so the next wait blocks.
        WaitThread wait(1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(1), 1, DeadlineMs);
        QCOMPARE(AbortRequest(1), 1);
        QVERIFY(wait.Outcome());
        // Still 1: neither the second raise, merged into the first, nor the aborted wait counts as
        // a delivery.
        QCOMPARE(KSimIRQsDelivered(1), 1);
    }

    void deliveryTellsWhenItsInterruptWasRaised()
    {
        std::int64_t raised = -1;
        // Returns how many interrupts the card has delivered, here none yet, and gives the raise
        // time of the last one through the pointer.
        QCOMPARE(KSimLastDeliveredIRQ(1, &raised), 0);
        // before and between enclose the first raise. A time taken at the second raise or at
        // delivery would normally lie after between.
        const std::int64_t before = MonotonicNanoseconds();
        KSimInjectIRQ(1, nullptr, 0);
        const std::int64_t between = MonotonicNanoseconds();
        KSimInjectIRQ(1, nullptr, 0);  // collapses into the first
        {
            WaitThread wait(1, 1);
            QVERIFY(wait.Outcome());
        }
        QCOMPARE(KSimLastDeliveredIRQ(1, &raised), 1);
        QVERIFY(raised >= before && raised <= between);  // the first raise, not the second or the delivery

        // This time the wait is already blocked when the interrupt comes. The result goes from 1
        // to 2 although there were three raises, because it counts deliveries.
        WaitThread wait(1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(1), 1, DeadlineMs);
        const std::int64_t pending = MonotonicNanoseconds();
        KSimInjectIRQ(1, nullptr, 0);
        QVERIFY(wait.Outcome());
        QCOMPARE(KSimLastDeliveredIRQ(1, &raised), 2);
        QVERIFY(raised >= pending);
    }

    // A wait fills 3 bytes for each group asked for, not for each group the card has. Card 1 asked
    // for 3 groups gives its own 3 bytes and 6 zeros, 9 in all.
    void cosDataOfGroups_data()
    {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QByteArray>("expected");  // then guard bytes
        QTest::newRow("1 group") << 1 << 1 << QByteArray("\x11\x12\x13", 3);
        QTest::newRow("2 groups") << 0 << 2 << QByteArray("\x11\x12\x13\x21\x22\x23", 6);
        QTest::newRow("2-group card asked for 1") << 0 << 1 << QByteArray("\x11\x12\x13", 3);
        // The explicit length is needed: without it QByteArray would stop at the first zero byte.
        QTest::newRow("1-group card asked for 3") << 1 << 3 << QByteArray("\x11\x12\x13\0\0\0\0\0\0", 9);
        QTest::newRow("plain card") << 2 << 1 << QByteArray("\0\0\0", 3);
    }
    void cosDataOfGroups()
    {
        QFETCH(int, card);
        QFETCH(int, groups);
        QFETCH(QByteArray, expected);
        // Outputs read back as inputs: writing the data ports sets the COS data.
        for (int g = 0; g < 2; ++g)
            for (int i = 0; i < 3; ++i)
                RelOutPortB(card, keldax::COSGroupPort(g, i), 0x11 + 0x10 * g + i);
        // On cards 0 and 1 the writes above latched an interrupt, so this wait ends without
        // further help. The last of them, g = 1 and i = 2, wrote 0x11 + 0x10 + 2 = 0x23.
        WaitThread wait(card, groups);
        if (card == 2) {  // plain cards never interrupt: only an abort ends the wait
            QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(2), 1, DeadlineMs);
            KSimInjectIRQ(2, nullptr, 0);
            QVERIFY(!wait.Finished());
            // The 1 confirms that the wait was still pending after the injected interrupt.
            QCOMPARE(AbortRequest(2), 1);
            const auto outcome = wait.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, KELDAX_ERROR_ABORTED);
            return;
        }
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        const auto *bytes = reinterpret_cast<const char *>(outcome->data.data());
        QCOMPARE(QByteArray(bytes, expected.size()), expected);
        // The bytes behind the 3 x groups expected ones must be untouched.
        for (std::size_t i = std::size_t(expected.size()); i < outcome->data.size(); ++i)
            QCOMPARE(outcome->data[i], Guard);
    }

    void badWaitArguments()
    {
        const std::uint8_t bytes[3] = {1, 2, 3};
        for (std::int32_t groups : {0, -1, 6, INT32_MIN}) {
            // These waits run on the test's own thread. With an interrupt latched, a group count
            // that was wrongly accepted would return 1 and fail the compare instead of blocking
            // the test.
            KSimInjectIRQ(0, bytes, 3);
            // Room for 3 x 6 = 18 bytes, should the call with 6 groups write its data after all.
            std::uint8_t data[32];
            std::memset(data, Guard, sizeof data);
            errno = 0;
            QCOMPARE(COSWaitForIRQ(0, groups, data), 0);
            QVERIFY(simtest::IsDriverError(errno));
            QCOMPARE(data[0], Guard);
        }
        errno = 0;
        QCOMPARE(COSWaitForIRQ(0, 1, nullptr), 0);
        QVERIFY(simtest::IsDriverError(errno));
    }

    void failNextWait()
    {
        WaitThread pending(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        // With a wait pending, the failure ends that wait with the given errno.
        KSimFailNextWait(0, 5);
        auto outcome = pending.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 0);
        QCOMPARE(outcome->error, 5);

        // No wait is pending on card 1, so the failure is kept for the next one. It comes before
        // the interrupt latched below and does not use it up.
        KSimFailNextWait(1, 1234);
        const std::uint8_t bytes[3] = {1, 2, 3};
        KSimInjectIRQ(1, bytes, 3);
        {
            WaitThread next(1, 1);
            outcome = next.Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            QCOMPARE(outcome->error, 1234);
        }
        WaitThread after(1, 1);  // only once; the interrupt is still there
        outcome = after.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
    }

    // Waits on a COS card and on a plain card both end when the bank is replaced, even though the
    // new bank has one card and so no card 2.
    void newBankEndsPendingWaits()
    {
        WaitThread cos(0, 2), plain(2, 1);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0) + KSimPendingWaits(2), 2, DeadlineMs);
        QVERIFY(KSimSetBank("cos1"));
        for (WaitThread *wait : {&cos, &plain}) {
            const auto outcome = wait->Outcome();
            QVERIFY(outcome);
            QCOMPARE(outcome->result, 0);
            // Accepts whatever IsDriverError takes for a driver error, not one particular errno.
            QVERIFY(simtest::IsDriverError(outcome->error));
        }
        QCOMPARE(GetNumCards(), 1);
    }
};

QTEST_GUILESS_MAIN(SimWaitsTest)
#include "sim_waits_test.moc"
