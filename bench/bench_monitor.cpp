// The GO/DONE monitor's tick rate and tick intervals while a long pulse train
// runs. Reference: Qt's own precise 1 ms QTimer in the same run.
#include "bench/bench_support.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "cards/card_core.h"
#include "cards/register_watch.h"
#include "irq/irq_workers.h"
#include "sim/keldax_sim.h"
#include "tests/linked_driver.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cstdio>

using namespace kcards;
using namespace kirq;
using namespace kui;

using namespace std::chrono_literals;

namespace {

constexpr auto Measured = 2s;

struct TickFigures {
    double perSecond = 0;
    double p50 = 0, p99 = 0, max = 0;  // milliseconds
};

using Ticks = std::vector<BenchClock::time_point>;

// Runs the event loop for the Measured time while the connection that
// `record` makes adds each tick's time.
template <typename Record>
TickFigures MeasureTicks(Record record)
{
    Ticks ticks;
    ticks.reserve(10000);
    const QMetaObject::Connection connection = record(ticks);
    RunEventLoopFor(Measured);
    QObject::disconnect(connection);

    TickFigures figures;
    if (ticks.size() < 2)
        return figures;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    const std::chrono::duration<double> span = ticks.back() - ticks.front();
    figures.perSecond = double(intervals.size()) / span.count();
    figures.p50 = Quantile(intervals, 0.50);
    figures.p99 = Quantile(intervals, 0.99);
    figures.max = intervals.back();
    return figures;
}

void Print(const char *who, const TickFigures &f)
{
    PrintRow(QStringLiteral("%1: ticks per second").arg(QLatin1String(who)), QString::number(f.perSecond, 'f', 1));
    PrintRow(QStringLiteral("%1: interval p50 / p99 / max (ms)").arg(QLatin1String(who)),
             QStringLiteral("%1 / %2 / %3").arg(f.p50, 0, 'f', 3).arg(f.p99, 0, 'f', 3).arg(f.max, 0, 'f', 3));
}

}  // namespace

int main(int argc, char *argv[])
{
    PrepareLikeTheProgram();
    QApplication app(argc, argv);
    std::printf("GO/DONE monitor (1 ms) while a pulse train runs\n");

    KSimSetBank("cos2");
    TickFigures ours;
    {
        CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
        TMainForm form(core);
        form.show();
        form.PulseTrainAndMonitorClick();
        // Stretch the train the test configured to about 17 s, so the
        // monitor keeps running for the whole measurement.
        const int bit = form.comboBitIndex->currentIndex();
        const std::int32_t bank = keldax::PulseBank(bit);
        RelOutPortB(0, bank + keldax::BankPulseCount, 0xFF);
        RelOutPort(0, bank + keldax::BankInactiveTime, 0xFFFF);
        RelOutPortL(0, keldax::RegGoDone, std::int32_t(keldax::GoMask(bit)));
        // Each tick reads the status once; the core reports each read's time.
        ours = MeasureTicks([&core](Ticks &ticks) {
            return QObject::connect(&core, &CardCore::StatusRead,
                                    [&ticks](std::int32_t, std::uint32_t, EventTime at) { ticks.push_back(at); });
        });
        form.stopregreadtimerbuttonClick();
        form.close();
    }

    // keldaxctl watch's register reads at 1 ms, on the same kind of timer.
    KSimSetBank("plain:1000");
    TickFigures watched;
    {
        RegisterWatch watch(keldaxtest::LinkedDriver(), Register8, 0, 1, {});
        watch.Start(0);
        watched = MeasureTicks([&watch](Ticks &ticks) {
            return QObject::connect(&watch, &RegisterWatch::Sampled,
                                    [&ticks](std::int32_t, std::uint32_t, EventTime at) { ticks.push_back(at); });
        });
        watch.Stop();
    }

    QTimer qtTimer;
    qtTimer.setTimerType(Qt::PreciseTimer);
    qtTimer.start(1);
    const TickFigures reference = MeasureTicks([&qtTimer](Ticks &ticks) {
        return QObject::connect(&qtTimer, &QTimer::timeout, [&ticks] { ticks.push_back(BenchClock::now()); });
    });

    Print("ours (timer_regread)", ours);
    Print("watch (keldaxctl watch -i 1)", watched);
    Print("reference (QTimer, Qt::PreciseTimer)", reference);
    std::printf("  targets: ours and watch >= 990 ticks per second, p99 < 1.5 ms on an idle machine\n");
    return 0;
}
