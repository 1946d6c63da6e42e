// Input changes the simulator makes by itself: storm mode, which answers
// every wait at once, and periodic rates served by the generator thread, on
// COS cards with interrupts and on plain cards without.
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QTest>

#include <array>
#include <future>
#include <limits>

using simtest::DeadlineMs;
using simtest::WaitThread;

class SimGeneratedInputsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void stormAnswersEveryWaitWithNewData()
    {
        KSimSetAutoIRQ(0, KSIM_STORM);
        auto storm = std::async(std::launch::async, [] {
            std::array<std::uint8_t, 6> previous{}, data{};
            for (int i = 0; i < 2000; ++i) {
                // Returns the index of the failing pass, so any result but 2000 tells where it
                // stopped. The first pass compares with zeros, so its data must not be all zero.
                if (COSWaitForIRQ(0, 2, data.data()) != 1 || data == previous)
                    return i;
                previous = data;
            }
            return 2000;
        });
        // The future from std::async joins its thread when destroyed, so leaving the test with the
        // wait still blocked would hang here.
        if (storm.wait_for(simtest::Deadline) != std::future_status::ready) {
            KSimSetBank("");  // frees the blocked wait before failing
            QFAIL("a wait blocked in storm mode");
        }
        QCOMPARE(storm.get(), 2000);
        QCOMPARE(KSimIRQsDelivered(0), 2000);
        KSimSetAutoIRQ(0, 0);
        WaitThread calm(0, 2);  // storm off: waits block again
        // The abort must not come before the wait is registered, or it would find nothing to end
        // and not return 1.
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        QCOMPARE(AbortRequest(0), 1);
        QVERIFY(calm.Outcome());
    }

    // A rate out of range is refused, never taken as another one.
    void rateOutOfRangeRefused()
    {
        KSimSetAutoIRQ(1, 5);
        for (const std::int32_t rate : {KSIM_MAX_RATE + 1, -2, std::numeric_limits<std::int32_t>::min()}) {
            KSimSetAutoIRQ(1, rate);
            QCOMPARE(KSimAutoIRQRate(1), 5);
        }
        KSimSetAutoIRQ(1, KSIM_MAX_RATE);
        QCOMPARE(KSimAutoIRQRate(1), KSIM_MAX_RATE);
        KSimSetAutoIRQ(1, 0);
    }

    void periodicInputChanges_data()
    {
        QTest::addColumn<QByteArray>("bank");  // empty: default bank with KSimSetAutoIRQ(1, 200)
        QTest::addColumn<int>("card");
        QTest::newRow("control API") << QByteArray() << 1;
        // Commas separate the cards, numbered from 0, so card 1 is the cos3 with rate 200.
        QTest::newRow("bank config") << QByteArray("plain,cos3:200") << 1;
    }
    void periodicInputChanges()
    {
        QFETCH(QByteArray, bank);
        QFETCH(int, card);
        if (bank.isEmpty())
            KSimSetAutoIRQ(card, 200);
        else
            QVERIFY(KSimSetBank(bank.constData()));
        std::array<std::uint8_t, 20> previous{};
        for (int i = 0; i < 3; ++i) {
            WaitThread wait(card, 5);
            const auto outcome = wait.Outcome();
            QVERIFY2(outcome, "no generated interrupt arrived");
            QCOMPARE(outcome->result, 1);
            // Each wake must bring data unlike the last; the first is compared with zeros.
            QVERIFY(outcome->data != previous);
            previous = outcome->data;
        }
        KSimSetAutoIRQ(card, 0);
    }

    void plainCardInputsChangeWithoutInterrupts_data()
    {
        QTest::addColumn<QByteArray>("bank");  // empty: default bank with KSimSetAutoIRQ(2, 200)
        QTest::addColumn<int>("card");
        QTest::newRow("control API") << QByteArray() << 2;
        QTest::newRow("bank config") << QByteArray("cos1,plain:200") << 1;
    }
    void plainCardInputsChangeWithoutInterrupts()
    {
        QFETCH(QByteArray, bank);
        QFETCH(int, card);
        if (!bank.isEmpty())
            QVERIFY(KSimSetBank(bank.constData()));
        WaitThread wait(card, 1);
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(card), 1, DeadlineMs);
        // Taken before the control call starts the rate; in the bank config row the inputs may
        // already be changing, which does no harm, as any later difference counts.
        const std::int32_t first = RelInPortB(card, keldax::COSGroupPort(0, 0));
        if (bank.isEmpty())
            KSimSetAutoIRQ(card, 200);
        // A fast rate may bring `first` round again: once seen changed, it has changed.
        bool changed = false;
        QTRY_VERIFY_WITH_TIMEOUT((changed = changed || RelInPortB(card, keldax::COSGroupPort(0, 0)) != first),
                                 DeadlineMs);
        // The inputs have changed by now, so a wait still open shows that the change raised no
        // interrupt; the delivered count and status register must agree.
        QVERIFY(!wait.Finished());
        QCOMPARE(KSimIRQsDelivered(card), 0);
        QCOMPARE(RelInPortL(card, keldax::RegIRQStatus), 0);
        // Nothing else ends this wait, so the abort must find it, return 1 and leave the aborted
        // error as its outcome.
        QCOMPARE(AbortRequest(card), 1);
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->error, KELDAX_ERROR_ABORTED);
    }

};

QTEST_GUILESS_MAIN(SimGeneratedInputsTest)
#include "sim_generated_inputs_test.moc"
