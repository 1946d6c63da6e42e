// A core that goes takes its interrupt workers' threads with it: once its
// destruction returns, no thread of theirs is left, however loaded the
// machine. (A worker thread still ending then held data that a program
// ending at that moment lost: LeakSanitizer's report at the exit of
// keldaxctl wait.)
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "tests/sim_bank_support.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace kcards;

namespace {

// Ends of a core to repeat: often enough that a thread outliving its core
// would be caught on a loaded machine more than once.
constexpr int Repeats = 60;

qsizetype Threads()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Busy threads on every core while it lives, as other programs make the
// machine, so that a worker's last steps are often delayed.
class Load {
public:
    Load()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                while (!stop_)
                    std::this_thread::yield();
            });
    }
    ~Load()
    {
        stop_ = true;
        for (std::thread &thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

class IRQWorkersEndTest : public QObject {
    Q_OBJECT

private slots:
    void threadsGoWithTheCore_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("after the detection was aborted") << "aborted";
        QTest::newRow("while the worker waits") << "waiting";
        QTest::newRow("while an interrupt is handed over") << "interrupt";
    }

    void threadsGoWithTheCore()
    {
        QFETCH(QString, end);
        UseBank("cos1");
        const Load load;
        const qsizetype before = Threads();
        for (int repeat = 0; repeat < Repeats; ++repeat) {
            {
                CardCore core(kirq::MakeIRQWorkers);
                core.Enumerate();
                bool ended = false;
                QObject::connect(&core, &CardCore::IRQDetectionEnded, &core, [&ended] { ended = true; });
                core.DetectIRQs(0);
                QVERIFY(WaitUntil([] { return KSimPendingWaits(0) == 1; }));
                if (end == QLatin1String("aborted")) {
                    core.AbortIRQDetection(0);
                    QVERIFY(WaitUntil([&ended] { return ended; }));
                } else if (end == QLatin1String("interrupt")) {
                    KSimInjectIRQ(0, nullptr, 0);
                }
            }
            QCOMPARE(Threads(), before);
        }
    }
};

QTEST_GUILESS_MAIN(IRQWorkersEndTest)
#include "irq_workers_end_test.moc"
