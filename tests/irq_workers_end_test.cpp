// The threads of a core's interrupt workers. A core that goes takes them
// with it: once its destruction returns, no thread of theirs is left,
// however loaded the machine. (A worker thread still ending then held data
// that a program ending at that moment lost: LeakSanitizer's report at the
// exit of keldaxctl wait.) And none takes the user's signals while it
// waits in the driver.
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "tests/linked_driver.h"
#include "tests/sim_bank_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace kcards;

namespace {

// Ends of a core to repeat: often enough that a thread outliving its core
// would be caught on a loaded machine more than once.
constexpr int Repeats = 60;

QStringList ThreadFolders()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    QStringList folders;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << tasks.filePath(task);
    return folders;
}

// Threads that SIGINT may be delivered to: those not blocking it.
qsizetype ThreadsTakingSIGINT()
{
    qsizetype taking = 0;
    for (const QString &folder : ThreadFolders()) {
        QFile status(folder + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;  // a thread that has just ended
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigBlk:"))
                taking += (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGINT - 1))) == 0;
    }
    return taking;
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
        const qsizetype before = RunningThreads();
        for (int repeat = 0; repeat < Repeats; ++repeat) {
            {
                CardCore core(keldaxtest::LinkedDriver(), kirq::MakeIRQWorkers);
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
            QCOMPARE(RunningThreads(), before);
        }
    }

    // A signal delivered to a worker would land inside the driver's wait,
    // where it may end the wait as an error, or (under ThreadSanitizer) wait
    // there unhandled: the program's own thread takes them.
    void workerTakesNoSignals()
    {
        UseBank("cos1");
        CardCore core(keldaxtest::LinkedDriver(), kirq::MakeIRQWorkers);
        core.Enumerate();
        const qsizetype before = ThreadsTakingSIGINT();
        core.DetectIRQs(0);
        QVERIFY(WaitUntil([] { return KSimPendingWaits(0) == 1; }));
        QCOMPARE(ThreadsTakingSIGINT(), before);
        core.AbortIRQDetection(0);
    }
};

QTEST_GUILESS_MAIN(IRQWorkersEndTest)
#include "irq_workers_end_test.moc"
