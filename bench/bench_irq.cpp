// Interrupts delivered end to end in an interrupt storm: simulator wait,
// worker, blocking hand-off, RecordIRQ on the UI thread of a live window.
// Reference: two plain threads doing a blocking round trip. The storm again
// in two child processes of the bench, one on a bank in its own memory and
// one on a shared bank, to show what sharing costs.
// Then the latency of one interrupt at a fixed rate, from the simulator
// raising it to the core's IRQRecorded reaching the UI thread, beside a
// futex ping-pong between two threads.
#include "bench/bench_support.h"
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "sim/keldax_sim.h"
#include "tests/linked_driver.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace kcards;
using namespace kirq;
using namespace kui;

using namespace std::chrono_literals;

namespace {

constexpr auto Measured = 2s;
constexpr std::int32_t LatencyRate = 1000;  // interrupts per second
// Makes the bench measure the storm alone and print its rate.
constexpr char StormOnly[] = "--storm-only";
constexpr int StormRuns = 2;  // per bank, alternating; the best counts

double Microseconds(std::chrono::nanoseconds duration) { return double(duration.count()) / 1000.0; }

QString Spread(std::vector<double> &microseconds)
{
    const double p50 = Quantile(microseconds, 0.5), p99 = Quantile(microseconds, 0.99),
                 max = Quantile(microseconds, 1.0);
    return QStringLiteral("p50 %1, p99 %2, max %3 us (%4 samples)")
        .arg(p50, 0, 'f', 1)
        .arg(p99, 0, 'f', 1)
        .arg(max, 0, 'f', 1)
        .arg(microseconds.size());
}

// Round trips per second between a requesting and an answering thread.
double RoundTripFloor()
{
    std::mutex mutex;
    std::condition_variable changed;
    bool request = false;
    bool stop = false;
    long answered = 0;

    std::thread answering([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return request || stop; });
            if (stop)
                return;
            request = false;
            ++answered;
            changed.notify_all();
        }
    });

    const auto start = BenchClock::now();
    long sent = 0;
    while (BenchClock::now() - start < Measured) {
        std::unique_lock lock(mutex);
        request = true;
        ++sent;
        changed.notify_all();
        changed.wait(lock, [&] { return !request; });
    }
    const std::chrono::duration<double> elapsed = BenchClock::now() - start;
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    answering.join();
    return double(sent) / elapsed.count();
}

// Raw futex calls, without the spinning std::atomic::wait does first: each
// hop puts a thread to sleep and wakes the other, as an interrupt does.
void FutexWait(std::uint32_t &word, std::uint32_t whileValue)
{
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, whileValue, nullptr, nullptr, 0);
}

void FutexWake(std::uint32_t &word)
{
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Round-trip times, in microseconds, of a turn bounced between two threads.
std::vector<double> FutexRoundTrips()
{
    enum : std::uint32_t { measurersTurn, answerersTurn, stop };
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t word = measurersTurn;
    std::atomic_ref<std::uint32_t> turn(word);

    std::thread answering([&] {
        for (;;) {
            std::uint32_t now;
            while ((now = turn.load()) == measurersTurn)
                FutexWait(word, measurersTurn);
            if (now == stop)
                return;
            turn.store(measurersTurn);
            FutexWake(word);
        }
    });

    std::vector<double> roundTrips;
    const auto start = BenchClock::now();
    while (BenchClock::now() - start < Measured) {
        const auto sent = BenchClock::now();
        turn.store(answerersTurn);
        FutexWake(word);
        while (turn.load() == answerersTurn)
            FutexWait(word, answerersTurn);
        roundTrips.push_back(Microseconds(BenchClock::now() - sent));
    }
    turn.store(stop);
    FutexWake(word);
    answering.join();
    return roundTrips;
}

// Raise-to-record times of the interrupts the card's worker delivers while
// the event loop runs for `duration`: from the simulator raising each one
// to the core's IRQRecorded reaching a slot on the UI thread, in total and
// up to the return of the wait. The worker waits in its hand-off while the
// slot runs, so the simulator's latest delivery is the one being recorded;
// a recording that is not the delivery after the one before is counted
// apart. The first recording only sets the count going: its delivery may
// predate the connection.
struct Latencies {
    std::vector<double> recorded, waitReturned;
    long unmatched = 0;
};

Latencies MeasureLatencies(CardCore &core, std::int32_t card, std::chrono::milliseconds duration)
{
    Latencies latencies;
    std::optional<std::int64_t> lastDelivery;
    const auto connection = QObject::connect(&core, &CardCore::IRQRecorded, [&](std::int32_t from, std::int32_t, const TCOSData &, EventTime at) {
        const EventTime recorded = EventClock::now();
        if (from != card)
            return;
        std::int64_t raisedNs = 0;
        const std::int64_t delivery = KSimLastDeliveredIRQ(card, &raisedNs);
        const std::optional<std::int64_t> previous = std::exchange(lastDelivery, delivery);
        if (!previous)
            return;
        if (delivery != *previous + 1) {
            ++latencies.unmatched;
            return;
        }
        const EventTime raised{std::chrono::nanoseconds(raisedNs)};
        latencies.recorded.push_back(Microseconds(recorded - raised));
        latencies.waitReturned.push_back(Microseconds(at - raised));
    });
    RunEventLoopFor(duration);
    QObject::disconnect(connection);
    return latencies;
}

// Interrupts per second the window records in a storm on card 0;
// `measuring` is called as the measurement starts, after the warm-up.
double StormRate(TMainForm &form, const std::function<void()> &measuring = [] {})
{
    KSimSetAutoIRQ(0, KSIM_STORM);
    form.IRQButtonClick();
    RunEventLoopFor(200ms);  // warm up
    measuring();
    const auto countBefore = form.Core().Cards()[0].IRQCount;
    const auto start = BenchClock::now();
    RunEventLoopFor(Measured);
    const std::chrono::duration<double> elapsed = BenchClock::now() - start;
    return double(form.Core().Cards()[0].IRQCount - countBefore) / elapsed.count();
}

// The child's part: the storm alone, its rate on stdout.
int PrintStormRate(int argc, char *argv[])
{
    PrepareLikeTheProgram();
    QApplication app(argc, argv);
    KSimSetBank("cos2");
    CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    TMainForm form(core);
    form.show();
    std::printf("%.0f\n", StormRate(form));
    KSimSetAutoIRQ(0, 0);
    form.close();
    return 0;
}

// The best storm rate of the bench run as a child on the bank so named.
double ChildStormRate(const QString &bankName, double best)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK_NAME"), bankName);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(StormOnly)});
    child.waitForFinished(-1);
    return std::max(best, QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble());
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], StormOnly) == 0)
        return PrintStormRate(argc, argv);
    PrepareLikeTheProgram();
    QApplication app(argc, argv);
    std::printf("Interrupt path (storm on a 2-group COS card, window live, card selected)\n");

    double privateStorm = 0, sharedStorm = 0;
    const QString sharedName = QStringLiteral("bench-storm-%1").arg(QCoreApplication::applicationPid());
    for (int run = 0; run < StormRuns; ++run) {
        privateStorm = ChildStormRate(QStringLiteral("private"), privateStorm);
        sharedStorm = ChildStormRate(sharedName, sharedStorm);
    }

    const double floor = RoundTripFloor();
    std::vector<double> futexRoundTrips = FutexRoundTrips();

    KSimSetBank("cos2");
    double rate = 0;
    int labelChanges = 0;
    Latencies latencies;
    {
        CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
        TMainForm form(core);
        form.show();
        QString lastLabel;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (form.GenIRQLabel->text() != lastLabel) {
                lastLabel = form.GenIRQLabel->text();
                ++labelChanges;
            }
        });
        sampler.start(4);

        rate = StormRate(form, [&] { labelChanges = 0; });
        sampler.stop();  // the storm's figure only

        KSimSetAutoIRQ(0, LatencyRate);
        RunEventLoopFor(200ms);  // the storm drains
        latencies = MeasureLatencies(core, 0, Measured);
        KSimSetAutoIRQ(0, 0);
        form.close();
    }

    PrintRow("ours: interrupts per second", QString::number(rate, 'f', 0));
    PrintRow("floor: mutex+condvar round trips per second", QString::number(floor, 'f', 0));
    PrintRow("ours / floor (target >= 0.5)", QString::number(rate / floor, 'f', 2));
    PrintRow("count label changes per second during the storm",
             QString::number(labelChanges / std::chrono::duration<double>(Measured).count(), 'f', 0));
    std::printf("The same storm in a child process, best of %d each\n", StormRuns);
    PrintRow("bank in the program's own memory: interrupts/s", QString::number(privateStorm, 'f', 0));
    PrintRow("bank shared with other programs: interrupts/s", QString::number(sharedStorm, 'f', 0));
    PrintRow("shared / own (target >= 0.8)", QString::number(sharedStorm / privateStorm, 'f', 2));

    std::printf("Interrupt latency (%d interrupts/s on the same card and window)\n", int(LatencyRate));
    PrintRow("ours: raised to IRQRecorded on the UI thread", Spread(latencies.recorded));
    PrintRow("  of which raised to the wait's return", Spread(latencies.waitReturned));
    if (latencies.unmatched > 0)
        PrintRow("  recordings not matched to a delivery", QString::number(latencies.unmatched));
    PrintRow("reference: futex ping-pong round trip", Spread(futexRoundTrips));
    return 0;
}
