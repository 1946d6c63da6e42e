// keldaxctl's --vcd during an interrupt storm. The writer alone: interrupts
// of a 2-group card per second into a file, each a COS change and a pulse of
// the IRQ marker, as keldaxctl wait writes them. Then the storm as `keldaxctl
// wait` takes it (card core, no window, keldaxctl's event loop), in Turns
// without and with every interrupt written to a dump; the target is a
// storm at least 0.9 times as fast with the dump.
#include "bench/bench_support.h"
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "sim/keldax_sim.h"
#include "tests/linked_driver.h"
#include "tools/keldaxctl/vcd_bit_names.h"
#include "tools/keldaxctl/vcd_writer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace kcards;
using namespace kirq;
using namespace kctl;

using namespace std::chrono_literals;

namespace {

constexpr int WriterChanges = 1'000'000;
constexpr auto Turn = 1s;
constexpr int Turns = 3;  // of each kind, alternating, so a busy moment hits both

std::int64_t MicrosecondsSince(EventTime origin, EventTime at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at - origin).count();
}

// Changes per second the writer takes, each a new pseudo-random COS data
// (about half of the 48 bits flip, far more than a storm's inputs do).
double WriterRate(const QString &path, qint64 &fileBytes)
{
    TCOSData data(2, TCOSGroup{});
    std::uint32_t seed = 12345;
    const auto start = BenchClock::now();
    {
        VCDWriter vcd(path);
        const int value = vcd.AddValue(VCDCardScope(0), VCDCOSBitNames(2));
        vcd.AddMarker(VCDCardScope(0), VCDIRQMarkerName());
        vcd.Begin();
        for (int i = 0; i < WriterChanges; ++i) {
            for (TCOSGroup &group : data)
                for (std::uint8_t &port : group) {
                    seed = seed * 1664525u + 1013904223u;
                    port = std::uint8_t(seed >> 24);
                }
            vcd.Change(i * 3, value, data);
            vcd.Mark(i * 3);
        }
        vcd.Close(WriterChanges * 3);
    }
    const std::chrono::duration<double> elapsed = BenchClock::now() - start;
    fileBytes = QFileInfo(path).size();
    return WriterChanges / elapsed.count();
}

struct StormRates {
    double plain = 0;
    double withDump = 0;
};

StormRates StormWithAndWithoutDump(const QString &path)
{
    VCDWriter vcd(path);  // opened first, as keldaxctl does, and outlives the core's workers
    KSimSetBank("cos2");
    CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    core.Enumerate();
    const EventTime origin = EventClock::now();
    const int value = vcd.AddValue(VCDCardScope(0), VCDCOSBitNames(2));
    vcd.AddMarker(VCDCardScope(0), VCDIRQMarkerName());
    vcd.Begin();
    bool dumping = false;
    QObject::connect(&core, &CardCore::IRQRecorded, [&](std::int32_t, std::int32_t, const TCOSData &data, EventTime at) {
        if (dumping) {
            vcd.Change(MicrosecondsSince(origin, at), value, data);
            vcd.Mark(MicrosecondsSince(origin, at));
        }
    });

    KSimSetAutoIRQ(0, KSIM_STORM);
    core.DetectIRQs(0);
    RunEventLoopFor(200ms);  // warm up
    StormRates rates;
    for (int i = 0; i < 2 * Turns; ++i) {
        dumping = i % 2 == 1;
        const auto countBefore = core.Cards()[0].IRQCount;
        const auto start = BenchClock::now();
        RunEventLoopFor(Turn);
        const std::chrono::duration<double> elapsed = BenchClock::now() - start;
        (dumping ? rates.withDump : rates.plain) += double(core.Cards()[0].IRQCount - countBefore) / elapsed.count();
    }
    dumping = false;
    KSimSetAutoIRQ(0, 0);
    vcd.Close(MicrosecondsSince(origin, EventClock::now()));
    rates.plain /= Turns;
    rates.withDump /= Turns;
    return rates;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);  // as keldaxctl runs: no window, Qt's default event loop
    std::printf("VCD dump during an interrupt storm (2-group COS card, as keldaxctl wait)\n");
    QTemporaryDir dir;

    qint64 fileBytes = 0;
    const double writer = WriterRate(dir.filePath(QStringLiteral("writer.vcd")), fileBytes);
    const StormRates storm = StormWithAndWithoutDump(dir.filePath(QStringLiteral("storm.vcd")));

    PrintRow("writer alone: interrupts per second", QString::number(writer, 'f', 0));
    PrintRow("writer alone: ns per interrupt, bytes per interrupt",
             QString::number(1e9 / writer, 'f', 0) + QStringLiteral(", ")
                 + QString::number(double(fileBytes) / WriterChanges, 'f', 1));
    PrintRow("storm without dump: interrupts per second", QString::number(storm.plain, 'f', 0));
    PrintRow("storm with dump: interrupts per second", QString::number(storm.withDump, 'f', 0));
    PrintRow("with / without (target >= 0.9)", QString::number(storm.withDump / storm.plain, 'f', 2));
    PrintRow("writer time per storm second (writer's share)",
             QString::number(100 * storm.plain / writer, 'f', 1) + QStringLiteral(" %"));
    return 0;
}
