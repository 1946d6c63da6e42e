// The cards on a fake kernel: what reads, writes and control words do to
// the lines, COS data worked out from edge events, and the faults a user
// meets (a busy line, a chip not allowed, a chip unplugged, dropped edges).
#include "driver/keldax.h"
#include "fake_kernel.h"
#include "gpio/driver.h"
#include "tests/said_lines.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>

using namespace kgpio;
using kgpiotest::FakeKernel;

namespace {

// A fake kernel, the driver on it, and the lines the driver said.
struct Bench {
    FakeKernel kernel;
    SaidLines said;
    Driver driver{kernel, "/dev", said.Catcher()};

    Card &CardAt(int card) { return *driver.CardAt(card); }
    // What was said since the last call.
    std::vector<std::string> Said() { return said.Take(); }
    std::uint32_t Levels(int chip, unsigned first, unsigned count)
    {
        std::uint32_t levels = 0;
        for (unsigned i = 0; i < count; ++i)
            levels |= std::uint32_t(kernel.Level(chip, first + i)) << i;
        return levels;
    }
    std::uint32_t Outputs(int chip, unsigned first, unsigned count)
    {
        std::uint32_t outputs = 0;
        for (unsigned i = 0; i < count; ++i)
            outputs |= std::uint32_t(kernel.Output(chip, first + i)) << i;
        return outputs;
    }
};

struct Interrupt {
    WaitResult result;
    // Three bytes a group, for its ports A, B and C in that order.
    QByteArray data;
};

// A wait on `card` of chip 0 on another thread, returned once it sleeps
// with the levels read: edges from then on are its interrupts.
std::future<Interrupt> StartWait(Bench &bench, int card, int groups, int portsRead)
{
    // Taken before the thread starts; taken later, it could already include the wait's own reads
    // and the loop below would never end.
    const int before = bench.kernel.GetValuesCalls();
    auto wait = std::async(std::launch::async, [&bench, card, groups] {
        Interrupt interrupt{{}, QByteArray(groups * 3, '\0')};
        interrupt.result = bench.CardAt(card).Wait(groups, reinterpret_cast<std::uint8_t *>(interrupt.data.data()));
        return interrupt;
    });
    // `portsRead` is how many GetValues calls the wait makes at its start, one for each port of
    // eight lines: 3 for 24 lines, 6 for 48, 15 for 120. A number too high spins here forever; 0
    // returns without knowing that the wait has begun.
    while (bench.kernel.GetValuesCalls() < before + portsRead)
        std::this_thread::yield();
    return wait;
}

// Waits on the calling thread, so it suits cases where the answer is already there: an edge held
// from before, or a wait refused at once. With neither, it blocks the test.
Interrupt WaitNow(Bench &bench, int card, int groups)
{
    Interrupt interrupt{{}, QByteArray(groups * 3, '\0')};
    interrupt.result = bench.CardAt(card).Wait(groups, reinterpret_cast<std::uint8_t *>(interrupt.data.data()));
    return interrupt;
}

QString Text(const std::vector<std::string> &lines)
{
    QStringList text;
    for (const std::string &line : lines)
        text.append(QString::fromStdString(line));
    return text.join(u'\n');
}

}  // namespace

class GpioCardTest : public QObject {
    Q_OBJECT

private slots:
    void noLineChangesWithoutAModeWord_data();
    void noLineChangesWithoutAModeWord();
    void writesDriveOutputPorts_data();
    void writesDriveOutputPorts();
    void registersAGpioCardLacks_data();
    void registersAGpioCardLacks();
    void pulseTrainOnTheBitsLine();
    void inputsAgainLetTheLinesGo_data();
    void inputsAgainLetTheLinesGo();
    void cosDataFromEvents_data();
    void cosDataFromEvents();
    void edgesAsTheDriverTakesThem_data();
    void edgesAsTheDriverTakesThem();
    void edgesWhileThePortsAreReadKeepTheirOrder();
    void droppedEdgesAreSaid();
    void waitEnds_data();
    void waitEnds();
    void busyLineIsSaidOnce();
    void armingEdgesChangesNoLine();
    void anotherKeepersLineNamesIt();
    void chipNotAllowedIsListed();
    void largeChipIsSeveralCards();
};

using Action = std::function<void(Card &)>;
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(FakeKernel::Unplug)

void GpioCardTest::noLineChangesWithoutAModeWord_data()
{
    QTest::addColumn<Action>("action");

    QTest::newRow("listing") << Action([](Card &c) {
        std::int32_t id = 0, base = 0, size = 64;
        char name[64];
        c.Query(&id, &base, &size, name);
    });
    // Begins at -1 so that wide reads also straddle the first register; single bytes run up to
    // 0x5F, far beyond the card's three groups.
    QTest::newRow("reading every register, every width") << Action([](Card &c) {
        for (int width : {1, 2, 4})
            for (int offset = -1; offset < 0x60; ++offset)
                c.Read(offset, width);
    });
    // 0B is the control register of group 2. A value with bit 7 clear is no mode word but sets or
    // resets one bit of port C, here C0 to 0.
    QTest::newRow("the refresh's write of 0 to 0B") << Action([](Card &c) { c.Write(0x0B, 1, 0); });
    // Each group has four registers, A, B, C and control, so these writes reach ports A and B of
    // group 0, A of group 1 and C of group 2.
    QTest::newRow("data to input ports") << Action([](Card &c) {
        c.Write(0, 2, 0xFFFF);
        c.Write(4, 1, 0xFF);
        c.Write(0x0A, 1, 0xFF);
    });
    // The control registers of the three groups; 0x0F asks for C7 to be set, which must not drive
    // a line while C is an input.
    QTest::newRow("bit set on input ports C") << Action([](Card &c) {
        for (int control : {3, 7, 0x0B})
            c.Write(control, 1, 0x0F);
    });
    // 0x9B makes all ports inputs, so even this real mode word must leave directions and levels
    // alone.
    QTest::newRow("a mode word of all inputs") << Action([](Card &c) { c.Write(3, 1, 0x9B); });
    QTest::newRow("registers a GPIO card lacks") << Action([](Card &c) {
        c.Write(0x28, 1, 0xFF);
        c.Write(0x50, 4, -1);
        c.Write(0xFC, 1, 1);
        c.Write(0x124, 2, 0x400);
    });
}

void GpioCardTest::noLineChangesWithoutAModeWord()
{
    QFETCH(Action, action);
    Bench bench;
    bench.kernel.AddChip("sim", 72);
    bench.kernel.SetDirection(0, 5, true);  // driven by another program before
    bench.kernel.SetLevel(0, 5, true);
    bench.kernel.SetLevel(0, 30, true);

    action(bench.CardAt(0));

    QCOMPARE(bench.Outputs(0, 0, 24), 1u << 5);
    QCOMPARE(bench.Outputs(0, 24, 24), 0u);
    QCOMPARE(bench.Outputs(0, 48, 24), 0u);
    QCOMPARE(bench.Levels(0, 0, 24), 1u << 5);
    QCOMPARE(bench.Levels(0, 24, 24), 1u << 6);
    // Levels alone would miss a write of the value a line already had, so the calls are counted
    // too.
    QCOMPARE(bench.kernel.SetValuesCalls(), 0);
    for (unsigned line = 0; line < 72; ++line)
        QVERIFY2(!bench.kernel.Held(0, line), "a line stays held after the action");
}

// `width` is in bytes, and the lowest byte of `value` goes to `offset`, the next to the register
// after it.
struct Access {
    std::int64_t offset;
    int width;
    std::uint32_t value;
};
Q_DECLARE_METATYPE(std::vector<Access>)

void GpioCardTest::writesDriveOutputPorts_data()
{
    QTest::addColumn<int>("modeWord");
    QTest::addColumn<std::vector<Access>>("writes");
    QTest::addColumn<uint>("outputs");  // lines 0..23, after the mode word
    QTest::addColumn<uint>("levels");   // after the writes
    QTest::addColumn<int>("valueRequests");
    QTest::addColumn<int>("inputWritesSaid");  // ports written that drive nothing, a line each

    QTest::newRow("byte to A") << 0x80 << std::vector<Access>{{0, 1, 0xA5}} << 0xFFFFFFu << 0x0000A5u << 1 << 0;
    // The low byte 5A goes to A and A5 to B, which gives levels 0x00A55A; each port is a request
    // of its own, hence two value calls.
    QTest::newRow("word to A and B, one request a port")
        << 0x80 << std::vector<Access>{{0, 2, 0xA55A}} << 0xFFFFFFu << 0x00A55Au << 2 << 0;
    // A1, B2 and C3 go to ports A, B and C in three value calls, then 80 reaches the control
    // register. As a mode word it sets the outputs back to 0 without a value call, so registers
    // must be written in rising order.
    QTest::newRow("long ending in a mode word: outputs back to 0")
        << 0x80 << std::vector<Access>{{0, 4, 0x80C3B2A1}} << 0xFFFFFFu << 0u << 3 << 0;
    QTest::newRow("bit set C7") << 0x80 << std::vector<Access>{{3, 1, 0x0F}} << 0xFFFFFFu << 0x800000u << 1 << 0;
    QTest::newRow("bit set then reset C7")
        << 0x80 << std::vector<Access>{{3, 1, 0x0F}, {3, 1, 0x0E}} << 0xFFFFFFu << 0u << 2 << 0;
    QTest::newRow("C upper in: only C lower written")
        << 0x88 << std::vector<Access>{{2, 1, 0xFF}} << 0x0FFFFFu << 0x0F0000u << 1 << 0;
    // Two writes to B give one message, and the write to A after them still works, so an ignored
    // port does not stop the others.
    QTest::newRow("B in: its writes drive nothing, said once")
        << 0x82 << std::vector<Access>{{1, 1, 0xFF}, {1, 1, 0xFF}, {0, 1, 0x01}} << 0xFF00FFu << 0x000001u << 1 << 1;
    QTest::newRow("A in: as a mode word of group 0 says")
        << 0x90 << std::vector<Access>{{0, 1, 0xFF}} << 0xFFFF00u << 0u << 0 << 1;
    // The long's top byte is 0 and goes to the control register, where it resets C0, an input too.
    // Three messages are expected, one each for A, B and C.
    QTest::newRow("all in: nothing driven") << 0x9B << std::vector<Access>{{0, 4, 0x00FFFFFF}} << 0u << 0u << 0 << 3;
}

void GpioCardTest::writesDriveOutputPorts()
{
    QFETCH(int, modeWord);
    QFETCH(std::vector<Access>, writes);
    QFETCH(uint, outputs);
    QFETCH(uint, levels);
    QFETCH(int, valueRequests);
    QFETCH(int, inputWritesSaid);
    Bench bench;
    bench.kernel.AddChip("sim", 48);
    Card &card = bench.CardAt(0);

    // Sets the directions first; the checks up to the loop hold before a data write is made.
    QVERIFY(card.Write(3, 1, std::uint32_t(modeWord)));
    QCOMPARE(bench.Outputs(0, 0, 24), outputs);
    QCOMPARE(bench.Levels(0, 0, 24), 0u);  // a mode word makes its outputs 0
    QCOMPARE(card.Read(3, 1), std::uint32_t(modeWord));
    for (const Access &write : writes)
        QVERIFY(card.Write(write.offset, write.width, write.value));
    QCOMPARE(bench.Levels(0, 0, 24), levels);
    // The mode word is not in this number: it sets its zeros through the line configuration, which
    // the kernel does not count as SetValues.
    QCOMPARE(bench.kernel.SetValuesCalls(), valueRequests);
    // 0xFFFFFF drops the control register, the top byte of the read, and `outputs` the ports that
    // are inputs.
    QCOMPARE(card.Read(0, 4) & 0xFFFFFF & outputs, levels & outputs);  // outputs read back
    QCOMPARE(bench.Outputs(0, 24, 24), 0u);  // group 1 untouched
    const std::vector<std::string> said = bench.Said();
    QCOMPARE(int(said.size()), inputWritesSaid);
    // Each message must be the one about writing to an input, so an unrelated message cannot make
    // up the expected number.
    for (const std::string &line : said)
        QVERIFY2(line.find("is an input here") != std::string::npos, line.c_str());
}

void GpioCardTest::registersAGpioCardLacks_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("expected");

    QTest::newRow("IRQ enable") << qint64(0x28) << 1 << 0xFFu;
    QTest::newRow("IRQ enables") << qint64(0x30) << 4 << 0xFFFFFFFFu;
    // The pulse-train registers are there: 0 until written, and a write of 0
    // starts and changes nothing.
    QTest::newRow("IRQ status: no train ended") << qint64(0x40) << 4 << 0u;
    QTest::newRow("GO/DONE: no train running") << qint64(0x50) << 4 << 0u;
    QTest::newRow("a pulse-train bank's active time") << qint64(0x124) << 2 << 0u;
    QTest::newRow("group 2 of a two-group card") << qint64(0x08) << 4 << 0xFFFFFFFFu;
    QTest::newRow("group 1 C and control: 9B until a mode word") << qint64(0x06) << 2 << 0x9B00u;
    QTest::newRow("negative offset") << qint64(-2) << 2 << 0xFFFFu;
}

void GpioCardTest::registersAGpioCardLacks()
{
    QFETCH(qint64, offset);
    QFETCH(int, width);
    QFETCH(uint, expected);
    Bench bench;
    bench.kernel.AddChip("sim", 48);
    Card &card = bench.CardAt(0);
    QCOMPARE(card.Read(offset, width), expected);
    // Writes 0, which differs from each expected value, so a register that stored it would show in
    // the read after.
    QVERIFY(card.Write(offset, width, 0));  // ignored, not refused
    QCOMPARE(card.Read(offset, width), expected);
}

void GpioCardTest::pulseTrainOnTheBitsLine()
{
    // Three pulses on B1 (bit 9), 200 us high and 300 us low; GO/DONE shows
    // the train until it ends, and IRQ status then says it ended.
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    Card &card = bench.CardAt(0);
    QVERIFY(card.Write(3, 1, 0x80));
    const std::int64_t bank = keldax::PulseBank(9);
    QVERIFY(card.Write(bank + keldax::BankPulseCount, 1, 3));
    QVERIFY(card.Write(bank + keldax::BankInactiveTime, 2, 300));
    QVERIFY(card.Write(bank + keldax::BankActiveTime, 2, 200));
    QCOMPARE(card.Read(bank + keldax::BankInactiveTime, 2), 300u);
    const int before = bench.kernel.SetValuesCalls();

    QVERIFY(card.Write(keldax::RegGoDone, 4, keldax::GoMask(9)));
    QTRY_COMPARE_WITH_TIMEOUT(card.Read(keldax::RegGoDone, 4), 0u, 5000);
    QCOMPARE(bench.kernel.SetValuesCalls() - before, 6);  // up and down, three times
    QCOMPARE(bench.Levels(0, 8, 8), 0u);
    QCOMPARE(card.Read(keldax::RegIRQStatus, 4), keldax::IRQStatusTrainDone(9));
    QVERIFY(card.Write(keldax::RegIRQStatus, 4, keldax::IRQStatusTrainDone(9)));
    QCOMPARE(card.Read(keldax::RegIRQStatus, 4), 0u);
}

void GpioCardTest::inputsAgainLetTheLinesGo_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<uint>("value");

    QTest::newRow("a reset") << qint64(0xFC) << 1u;
    QTest::newRow("a mode word of all inputs") << qint64(3) << 0x9Bu;
}

void GpioCardTest::inputsAgainLetTheLinesGo()
{
    QFETCH(qint64, offset);
    QFETCH(uint, value);
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    Card &card = bench.CardAt(0);
    QVERIFY(card.Write(3, 1, 0x80));
    QVERIFY(card.Write(0, 1, 0xA5));
    QVERIFY(card.Drives());

    QVERIFY(card.Write(offset, 1, value));
    QVERIFY(!card.Drives());
    QCOMPARE(card.Read(3, 1), 0x9Bu);
    QCOMPARE(bench.Outputs(0, 0, 24), 0u);
    for (unsigned line = 0; line < 24; ++line)
        QVERIFY2(!bench.kernel.Held(0, line), "a line stays held");
}

struct Edge {
    unsigned line;
    bool rising;
    std::uint64_t time;
};
Q_DECLARE_METATYPE(std::vector<Edge>)

void GpioCardTest::cosDataFromEvents_data()
{
    // In the expected data each byte is a port, in the order A, B, C of group 0 and then of group
    // 1, so line n is bit n % 8 of byte n / 8.
    QTest::addColumn<quint64>("levels");  // lines 0..47 when the wait starts
    QTest::addColumn<std::vector<Edge>>("edges");
    QTest::addColumn<QList<QByteArray>>("interrupts");

    QTest::newRow("one rising edge") << quint64(0) << std::vector<Edge>{{3, true, 100}}
                                     << QList<QByteArray>{QByteArray::fromHex("080000000000")};
    QTest::newRow("levels read at the start are kept")
        << quint64((1ull << 9) | (1ull << 32)) << std::vector<Edge>{{0, true, 100}}
        << QList<QByteArray>{QByteArray::fromHex("010200000100")};
    QTest::newRow("rise and fall: an interrupt each, the state after each")
        << quint64(0) << std::vector<Edge>{{0, true, 1}, {0, false, 2}, {17, true, 3}}
        << QList<QByteArray>{QByteArray::fromHex("010000000000"), QByteArray::fromHex("000000000000"),
                             QByteArray::fromHex("000002000000")};
    QTest::newRow("two ports: in time order, not read order")
        << quint64(0) << std::vector<Edge>{{0, true, 20}, {8, true, 10}}
        << QList<QByteArray>{QByteArray::fromHex("000100000000"), QByteArray::fromHex("010100000000")};
    // The highest line of the card, 47, is bit 7 of byte 5.
    QTest::newRow("group 1 C7") << quint64(0) << std::vector<Edge>{{47, true, 5}}
                                << QList<QByteArray>{QByteArray::fromHex("000000000080")};
}

void GpioCardTest::cosDataFromEvents()
{
    QFETCH(quint64, levels);
    QFETCH(std::vector<Edge>, edges);
    QFETCH(QList<QByteArray>, interrupts);
    Bench bench;
    bench.kernel.AddChip("sim", 48);
    for (unsigned line = 0; line < 48; ++line)
        bench.kernel.SetLevel(0, line, (levels >> line) & 1);

    auto first = StartWait(bench, 0, 2, 6);
    std::vector<FakeKernel::EdgeAt> at;
    for (const Edge &edge : edges)
        at.push_back({edge.line, edge.rising, edge.time});
    bench.kernel.Edges(0, at);
    std::vector<Interrupt> got{first.get()};
    while (got.size() < std::size_t(interrupts.size()))
        got.push_back(WaitNow(bench, 0, 2));
    // Each interrupt carries its edge's kernel time; the table's are apart
    // and in the interrupts' order once sorted.
    std::vector<std::uint64_t> times;
    for (const Edge &edge : edges)
        times.push_back(edge.time);
    std::sort(times.begin(), times.end());
    for (qsizetype i = 0; i < interrupts.size(); ++i) {
        QCOMPARE(got[std::size_t(i)].result.error, 0);
        QCOMPARE(got[std::size_t(i)].data.toHex(), interrupts[i].toHex());
        QCOMPARE(got[std::size_t(i)].result.at, times[std::size_t(i)]);
    }
    // A later read of the lines is not what the interrupts carry.
    QCOMPARE(bench.CardAt(0).Read(0, 1), std::uint32_t(bench.Levels(0, 0, 8)));
}

// Edges made at once, then the interrupt after them.
struct EdgeStep {
    std::vector<Edge> edges;
    QByteArray interrupt;
};
Q_DECLARE_METATYPE(std::vector<EdgeStep>)
Q_DECLARE_METATYPE(FakeKernel::EdgeSupport)

void GpioCardTest::edgesAsTheDriverTakesThem_data()
{
    // An 8-line card (port A alone), its lines' interrupts as the kernel's
    // card drivers give them: lines 0..`special`-1 `support`, the rest
    // `others`.
    QTest::addColumn<unsigned>("special");
    QTest::addColumn<FakeKernel::EdgeSupport>("support");
    QTest::addColumn<FakeKernel::EdgeSupport>("others");
    QTest::addColumn<std::vector<EdgeStep>>("steps");
    QTest::addColumn<int>("error");  // of the first wait
    QTest::addColumn<QStringList>("said");
    using S = FakeKernel::EdgeSupport;

    // Both refused with EINVAL: the edge it takes, and the levels read at
    // each interrupt, since a fall is never told.
    QTest::newRow("one edge of each line, not both") << 8u << S::OneOnly << S::OneOnly
        << std::vector<EdgeStep>{{{{0, true, 1}}, QByteArray("01ffff")},
                                 {{{0, false, 2}, {3, true, 3}}, QByteArray("08ffff")}}
        << 0 << QStringList{"port A", "refuses both edges", "Invalid argument",
                            "rising edges only on A0 A1 A2 A3 A4 A5 A6 A7;", "read at each interrupt"};
    // Interrupts on two lines, rising only; the other lines have none, and
    // their levels come with each interrupt all the same.
    QTest::newRow("rising only on two lines, none on the rest") << 2u << S::RisingOnly << S::None
        << std::vector<EdgeStep>{{{{1, true, 1}}, QByteArray("02ffff")},
                                 {{{2, true, 2}, {1, false, 3}, {0, true, 4}}, QByteArray("05ffff")}}
        << 0 << QStringList{"port A", "rising edges only on A0 A1; no interrupt on A2 A3 A4 A5 A6 A7;"};
    // Both edges or nothing, each event labelled by the level the kernel
    // read late: a pulse too short for it is two falls, and the levels are
    // the line's.
    QTest::newRow("both edges only, labelled by a late read") << 8u << S::BothOnly << S::BothOnly
        << std::vector<EdgeStep>{{{{0, true, 1}, {0, false, 2}}, QByteArray("00ffff")}, {{}, QByteArray("00ffff")},
                                 {{{5, true, 3}}, QByteArray("20ffff")}}
        << 0 << QStringList{};
    QTest::newRow("no interrupt on any line") << 8u << S::None << S::None << std::vector<EdgeStep>{}
        << int(EOPNOTSUPP) << QStringList{"port A", "No such device", "no interrupt on A0 A1 A2 A3 A4 A5 A6 A7;"};
}

void GpioCardTest::edgesAsTheDriverTakesThem()
{
    QFETCH(unsigned, special);
    QFETCH(FakeKernel::EdgeSupport, support);
    QFETCH(FakeKernel::EdgeSupport, others);
    QFETCH(std::vector<EdgeStep>, steps);
    QFETCH(int, error);
    QFETCH(QStringList, said);
    Bench bench;
    bench.kernel.AddChip("dio", 8);
    for (unsigned line = 0; line < 8; ++line)
        bench.kernel.SetEdgeSupport(0, line, line < special ? support : others);

    if (error != 0) {
        QCOMPARE(WaitNow(bench, 0, 1).result.error, error);
    } else {
        auto first = StartWait(bench, 0, 1, 1);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::vector<FakeKernel::EdgeAt> at;
            for (const Edge &edge : steps[i].edges)
                at.push_back({edge.line, edge.rising, edge.time});
            bench.kernel.Edges(0, at);
            const Interrupt interrupt = i == 0 ? first.get() : WaitNow(bench, 0, 1);
            QCOMPARE(interrupt.result.error, 0);
            QCOMPARE(interrupt.data.toHex(), steps[i].interrupt);
        }
    }
    std::vector<std::string> words;
    for (const QString &word : said)
        words.push_back(word.toStdString());
    const std::vector<std::string> lines = bench.Said();
    QVERIFY2(said.isEmpty() ? lines.empty() : SaidOnce(lines, words), qPrintable(Text(lines)));
}

void GpioCardTest::edgesWhileThePortsAreReadKeepTheirOrder()
{
    // An edge of C6 wakes the wait; as it goes from port to port, A0 rises
    // (port A read already), then B0 (port B being read). The interrupts
    // come in the kernel's time order all the same, each with the levels
    // the lines had right after its edge.
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    auto first = StartWait(bench, 0, 1, 3);
    bench.kernel.EdgesAtNextRead(0, 8, [&bench] {
        bench.kernel.Edges(0, {{0, true, 0}});
        bench.kernel.Edges(0, {{8, true, 0}});
    });
    bench.kernel.Edges(0, {{22, true, 1}});
    QCOMPARE(first.get().data.toHex(), QByteArray("000040"));
    QCOMPARE(WaitNow(bench, 0, 1).data.toHex(), QByteArray("010040"));
    QCOMPARE(WaitNow(bench, 0, 1).data.toHex(), QByteArray("010140"));
}

void GpioCardTest::droppedEdgesAreSaid()
{
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    auto first = StartWait(bench, 0, 1, 3);
    bench.kernel.Edges(0, {{0, true, 1}});
    QCOMPARE(first.get().result.dropped, 0u);

    // Three edges lost from a full queue, the last of which left line 1 high.
    bench.kernel.DropEvents(0, 0, 3);
    bench.kernel.SetLevel(0, 1, true);
    bench.kernel.Edges(0, {{0, false, 9}});
    const Interrupt after = WaitNow(bench, 0, 1);
    QCOMPARE(after.result.error, 0);
    QCOMPARE(after.result.dropped, 3u);
    QCOMPARE(after.data.toHex(), QByteArray("020000"));
    const std::vector<std::string> said = bench.Said();
    QVERIFY2(SaidOnce(said, {"dropped 3 edge(s)", "port A"}), qPrintable(Text(said)));
}

void GpioCardTest::waitEnds_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<FakeKernel::Unplug>("unplug");
    QTest::addColumn<int>("error");

    QTest::newRow("aborted") << false << FakeKernel::Unplug::Fails << int(KELDAX_ERROR_ABORTED);
    QTest::newRow("chip unplugged") << true << FakeKernel::Unplug::Fails << int(ENODEV);
    QTest::newRow("chip unplugged, its requests hang up") << true << FakeKernel::Unplug::HangsUp << int(ENODEV);
    QTest::newRow("chip unplugged, no reader woken") << true << FakeKernel::Unplug::WakesNoReader << int(ENODEV);
}

void GpioCardTest::waitEnds()
{
    QFETCH(bool, unplugged);
    QFETCH(FakeKernel::Unplug, unplug);
    QFETCH(int, error);
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    Card &card = bench.CardAt(0);
    QVERIFY(!card.Abort());  // nothing pending

    auto wait = StartWait(bench, 0, 1, 3);
    QCOMPARE(WaitNow(bench, 0, 1).result.error, int(KELDAX_ERROR_WAIT_PENDING));
    if (unplugged)
        bench.kernel.Remove(0, unplug);
    else
        QVERIFY(card.Abort());
    QCOMPARE(wait.get().result.error, error);
    if (!unplugged) {
        // An edge while no wait is pending is held for the next one.
        bench.kernel.Edges(0, {{2, true, 7}});
        const Interrupt held = WaitNow(bench, 0, 1);
        QCOMPARE(held.result.error, 0);
        QCOMPARE(held.data.toHex(), QByteArray("040000"));
        QVERIFY(bench.Said().empty());
        // The abort's wake-up went with its wait: the next wait sleeps until
        // an edge, rather than waking again and again to read nothing.
        const int reads = bench.kernel.ReadEventsCalls();
        auto next = StartWait(bench, 0, 1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int readsWhileWaiting = bench.kernel.ReadEventsCalls() - reads;
        bench.kernel.Edges(0, {{2, false, 8}});
        QCOMPARE(next.get().data.toHex(), QByteArray("000000"));
        QCOMPARE(readsWhileWaiting, 0);
        return;
    }
    const std::vector<std::string> said = bench.Said();
    QVERIFY2(SaidOnce(said, {"gpiochip0", "gone"}), qPrintable(Text(said)));
    QCOMPARE(card.Read(0, 4), 0xFFFFFFFFu);
    QVERIFY(!card.Write(3, 1, 0x80));
    QCOMPARE(WaitNow(bench, 0, 1).result.error, ENODEV);
    QVERIFY(!card.Query(nullptr, nullptr, nullptr, nullptr));
    QVERIFY2(bench.Said().empty(), "said once");
}

void GpioCardTest::busyLineIsSaidOnce()
{
    // A line another program holds is that line's matter only: the rest of
    // its port is driven, read and watched; it reads 1, said once.
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    bench.kernel.HoldElsewhere(0, 9, "gpioset");
    Card &card = bench.CardAt(0);

    QVERIFY(!card.Write(3, 1, 0x80));  // B1 is not driven
    QCOMPARE(bench.Outputs(0, 0, 24), 0xFFFDFFu);
    const std::vector<std::string> said = bench.Said();
    QVERIFY2(SaidOnce(said, {"port B", "line 9 (B1)", "\"gpioset\"", "reads 1", "not driven"}), qPrintable(Text(said)));
    QVERIFY(card.Write(1, 1, 0x00));
    QCOMPARE(card.Read(1, 1), 0x02u);

    QVERIFY(card.Write(3, 1, 0x82));  // port B inputs
    auto wait = StartWait(bench, 0, 1, 3);
    QVERIFY(!bench.kernel.Watched(0, 9));
    bench.kernel.Edges(0, {{8, true, 3}});
    const Interrupt interrupt = wait.get();
    QCOMPARE(interrupt.result.error, 0);
    QCOMPARE(interrupt.data.toHex(), QByteArray("000300"));
    QVERIFY(!card.Write(3, 1, 0x80));
    QVERIFY2(bench.Said().empty(), "a busy line is said once");
}

void GpioCardTest::armingEdgesChangesNoLine()
{
    // Line 5 another program left an output, high; line 6 an input.
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    bench.kernel.SetDirection(0, 5, true);
    bench.kernel.SetLevel(0, 5, true);

    auto wait = StartWait(bench, 0, 1, 3);
    QVERIFY(bench.kernel.Output(0, 5));
    QVERIFY(bench.kernel.Level(0, 5));
    QVERIFY(!bench.kernel.Watched(0, 5));
    QVERIFY(bench.kernel.Watched(0, 6));
    bench.kernel.Edges(0, {{6, true, 4}});
    const Interrupt interrupt = wait.get();
    QCOMPARE(interrupt.result.error, 0);
    QCOMPARE(interrupt.data.toHex(), QByteArray("600000"));
    QCOMPARE(bench.Outputs(0, 0, 24), 1u << 5);
    QVERIFY(bench.Said().empty());
}

void GpioCardTest::anotherKeepersLineNamesIt()
{
    // Two keepers of one chip (another user's, say): the second names the
    // first's user and process for the line it cannot have.
    Bench bench;
    bench.kernel.AddChip("sim", 24);
    std::vector<std::string> said;
    Driver other(bench.kernel, "/dev", [&said](const std::string &line) { said.push_back(line); });
    QVERIFY(bench.CardAt(0).Write(3, 1, 0x80));
    QCOMPARE(other.CardAt(0)->Read(0, 1), 0xFFu);
    const std::string holder = "\"keldax uid " + std::to_string(getuid()) + " pid " + std::to_string(getpid()) + "\"";
    QVERIFY2(SaidOnce(said, {"line 0 (A0)", holder}), qPrintable(Text(said)));
}

void GpioCardTest::chipNotAllowedIsListed()
{
    Bench bench;
    bench.kernel.AddChip("first", 24);
    bench.kernel.AddChip("denied", 24);
    bench.kernel.Deny(1);
    bench.kernel.AddChip("third", 8, 0x300);
    // A chip that cannot be opened keeps its place as a card, so the third chip is still card 2.
    QCOMPARE(bench.driver.CardCount(), 3);

    char name[256];
    // `size` goes in as the length of the buffer and comes back as the length of the text with its
    // terminator.
    std::int32_t id = -1, base = -1, size = sizeof name;
    QVERIFY(!bench.CardAt(1).Query(&id, &base, &size, name));
    // A failed query still fills in the name, with the reason and the node's owner as NodeAccess
    // gives it.
    const std::string text = name;
    for (const char *word : {"/dev/gpiochip1", "Permission denied", "root:root", "udev"})
        QVERIFY2(text.find(word) != std::string::npos, name);
    QCOMPARE(size, std::int32_t(text.size() + 1));
    QCOMPARE(bench.CardAt(1).Read(0, 1), 0xFFu);
    QVERIFY(!bench.CardAt(1).Write(3, 1, 0x80));
    // The wait passes on the error of opening the chip.
    QCOMPARE(WaitNow(bench, 1, 1).result.error, EACCES);

    // The query before has overwritten it with the length of its text.
    size = sizeof name;
    QVERIFY(bench.CardAt(2).Query(&id, &base, &size, name));
    // Eight lines fill port A alone, so the name lists the rest of the group as missing.
    QCOMPARE(std::string(name), std::string("third (gpiochip2, 8 lines, no line at B0-C7)"));
    QCOMPARE(id, 0x0E50);
    // The base given to AddChip, which the driver can learn through IOBase.
    QCOMPARE(base, 0x300);
}

void GpioCardTest::largeChipIsSeveralCards()
{
    Bench bench;
    bench.kernel.AddChip("big", 130);
    // A card holds at most five groups of 24 lines, which is 120; the remaining 10 lines make a
    // second card.
    QCOMPARE(bench.driver.CardCount(), 2);
    Card &second = bench.CardAt(1);
    QVERIFY(second.Write(3, 1, 0x80));
    QVERIFY(second.Write(0, 1, 0x03));
    QCOMPARE(bench.Levels(0, 120, 10), 0x003u);
    // Looks at the first 24 lines, group 0 of the first card, where a mode word sent to the wrong
    // card would show.
    QCOMPARE(bench.Outputs(0, 0, 120 - 96), 0u);
    // The mode word makes all ports outputs, and just the ten lines that exist are driven: eight
    // of A and two of B.
    QCOMPARE(bench.Outputs(0, 120, 10), 0x3FFu);
    QCOMPARE(second.Read(1, 1), 0xFCu);  // B2..B7: no line, read as 1s
}

// Runs with a plain QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(GpioCardTest)
#include "gpio_card_test.moc"
