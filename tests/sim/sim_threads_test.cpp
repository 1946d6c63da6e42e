// Every kind of call at once from several threads, with the generator
// running: nothing deadlocks, waits keep receiving, and (under TSan) no
// state is touched outside the bank mutex.
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"
#include "sim_test_support.h"

#include <QDeadlineTimer>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using simtest::DeadlineMs;

class SimThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(simtest::SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void manyThreadsAtOnce()
    {
        // Card 0 gets interrupts from the generator and card 1 from the injecting thread below, so
        // both waiters have a source.
        KSimSetAutoIRQ(0, 1000);
        std::atomic<bool> stop{false};
        std::atomic<int> received{0};
        std::vector<std::thread> threads;
        for (std::int32_t card : {0, 1}) {
            threads.emplace_back([card, &received] {
                std::uint8_t data[6];
                // Runs until a wait returns something other than 1, which the aborts at the end
                // bring about.
                while (COSWaitForIRQ(card, 2, data) == 1)
                    ++received;
            });
        }
        threads.emplace_back([&stop] {
            const std::uint8_t bytes[3] = {1, 2, 3};
            for (int i = 0; !stop; ++i) {
                // Cycles through 1, 2 and 3 bytes of data.
                KSimInjectIRQ(1, bytes, i % 3 + 1);
                RelOutPortB(1, keldax::COSGroupPort(0, 0), i);
            }
        });
        threads.emplace_back([&stop] {
            for (int i = 0; !stop; ++i) {
                RelOutPortL(2, 0x100 + 4 * (i % 16), i);
                RelInPortL(0, keldax::RegGoDone);
                // One pulse of 1 + 1 us, so trains keep starting and ending while the other calls
                // run.
                simtest::StartTrain(0, i % keldax::PulseBitCount, 1, 1, 1);
                InPortB(0x300 + i % 0x40);
                KSimRecordCalls(i % 2);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(received > 100, DeadlineMs);
        stop = true;
        // Threads 2 and 3 make the calls and threads 0 and 1 wait. The callers and the generator
        // stop first, so that the waiters come to rest in a pending wait which an abort can find.
        threads[3].join();
        threads[2].join();
        KSimSetAutoIRQ(0, 0);
        // End both waiters; an abort between two waits finds nothing, so retry.
        for (std::int32_t card : {0, 1}) {
            QDeadlineTimer deadline(DeadlineMs);
            // One abort that returns 1 is enough per card: it ends the waiter's loop, and the
            // joins below can return.
            while (!deadline.hasExpired() && (KSimPendingWaits(card) == 0 || AbortRequest(card) == 0))
                std::this_thread::sleep_for(1ms);
        }
        threads[1].join();
        threads[0].join();
    }
};

QTEST_GUILESS_MAIN(SimThreadsTest)
#include "sim_threads_test.moc"
