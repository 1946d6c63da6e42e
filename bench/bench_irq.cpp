// Interrupts delivered end to end in an interrupt storm: simulator wait,
// worker, blocking hand-off, RecordIRQ on the UI thread of a live window.
// Reference: two plain threads doing a blocking round trip.
#include "bench/bench_support.h"
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "sim/keldax_sim.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr auto measured = 2s;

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
    while (BenchClock::now() - start < measured) {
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

}  // namespace

int main(int argc, char *argv[])
{
    PrepareLikeTheProgram();
    QApplication app(argc, argv);
    std::printf("Interrupt path (storm on a 2-group COS card, window live, card selected)\n");

    const double floor = RoundTripFloor();

    KSimSetBank("cos2");
    double rate = 0;
    int labelChanges = 0;
    {
        CardCore core(MakeIRQWorkers);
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

        KSimSetAutoIRQ(0, KSIM_STORM);
        form.IRQButtonClick();
        RunEventLoopFor(200ms);  // warm up
        const auto countBefore = form.Core().Cards()[0].IRQCount;
        labelChanges = 0;
        const auto start = BenchClock::now();
        RunEventLoopFor(measured);
        const std::chrono::duration<double> elapsed = BenchClock::now() - start;
        rate = double(form.Core().Cards()[0].IRQCount - countBefore) / elapsed.count();
        KSimSetAutoIRQ(0, 0);
        form.close();
    }

    PrintRow("ours: interrupts per second", QString::number(rate, 'f', 0));
    PrintRow("floor: mutex+condvar round trips per second", QString::number(floor, 'f', 0));
    PrintRow("ours / floor (target >= 0.5)", QString::number(rate / floor, 'f', 2));
    PrintRow("count label changes per second during the storm",
             QString::number(labelChanges / std::chrono::duration<double>(measured).count(), 'f', 0));
    return 0;
}
