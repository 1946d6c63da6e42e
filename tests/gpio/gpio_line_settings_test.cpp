// Line settings on a fake kernel: bias, active-low, drive and debounce as
// they reach the kernel's line config, in either order with the control
// word; what active-low makes of the registers; settings kept while the
// port is an input again; and what is refused and said.
#include "fake_kernel.h"
#include "gpio/driver.h"
#include "tests/said_lines.h"

#include <QTest>

#include <cerrno>

using namespace kgpio;
using kgpiotest::FakeKernel;

// Drives a card through the driver's own interface and then looks at what the fake kernel was
// asked for. Each test builds a fresh Bench, changes lines with SetLine or writes registers with
// Write, and compares the flags, debounce, levels and holders the fake reports, together with the
// lines the driver said. Lines are numbered through the ports, so 0-7 are A, 8-15 B and 16-23 C.
// The declaration lets the settings be a column of a Qt Test table and has to stand outside any
// namespace.
Q_DECLARE_METATYPE(KeldaxLineSettings)

namespace {

constexpr std::uint8_t AllOutputs = 0x80;
constexpr std::uint8_t AllInputs = 0x9B;
// Group 0's control register follows its ports A, B and C at offsets 0 to 2.
constexpr std::int64_t Control = 3;

// The order of the members matters: the driver is built last, from the kernel, and its callback
// writes to said, so it must also be destroyed first. The callback holds this, so a Bench must not
// be copied or moved.
struct Bench {
    // The chip is added after the driver has been built, so the tests rely on CardAt finding a
    // chip that appeared later.
    explicit Bench(unsigned lines = 24) { kernel.AddChip("sim", lines); }
    Card &card() { return *driver.CardAt(0); }
    // Hands over the lines and empties the store, so each call returns only what was said since
    // the last one.
    std::vector<std::string> Said() { return std::exchange(said, {}); }

    FakeKernel kernel;
    std::vector<std::string> said;
    Driver driver{kernel, "/dev", [this](const std::string &line) { said.push_back(line); }};
};

KeldaxLineSettings Settings(std::int32_t bias, std::int32_t activeLow = 0, std::int32_t drive = KeldaxDrivePushPull,
                            std::uint32_t debounce = 0)
{
    return {bias, activeLow, drive, debounce};
}

}  // namespace

class GpioLineSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void settingsReachTheKernel_data();
    void settingsReachTheKernel();
    void activeLowTurnsTheRegisters();
    void settingsStayWhileThePortIsAnInputAgain();
    void viewShowsTheKernelsLine();
    void refused_data();
    void refused();
    void lineHeldElsewhereIsRefusedAndSaid();
};

// The flags column is the exact set expected, not a minimum. Drive applies only to outputs and
// debounce only to inputs; a setting that does not fit the present direction is accepted but left
// out of the kernel's flags.
void GpioLineSettingsTest::settingsReachTheKernel_data()
{
    QTest::addColumn<KeldaxLineSettings>("settings");
    QTest::addColumn<bool>("output");
    QTest::addColumn<quint64>("flags");
    QTest::addColumn<quint32>("debounce");
    const quint64 in = GPIO_V2_LINE_FLAG_INPUT, out = GPIO_V2_LINE_FLAG_OUTPUT;
    QTest::newRow("pull-up") << Settings(KeldaxBiasPullUp) << false << (in | GPIO_V2_LINE_FLAG_BIAS_PULL_UP) << 0u;
    QTest::newRow("pull-down") << Settings(KeldaxBiasPullDown) << false << (in | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN)
                               << 0u;
    QTest::newRow("bias off") << Settings(KeldaxBiasOff) << false << (in | GPIO_V2_LINE_FLAG_BIAS_DISABLED) << 0u;
    QTest::newRow("active-low") << Settings(KeldaxBiasAsIs, 1) << false << (in | GPIO_V2_LINE_FLAG_ACTIVE_LOW) << 0u;
    QTest::newRow("debounce") << Settings(KeldaxBiasAsIs, 0, KeldaxDrivePushPull, 5000) << false << in << 5000u;
    QTest::newRow("drive waits for an output")
        << Settings(KeldaxBiasAsIs, 0, KeldaxDriveOpenDrain) << false << in << 0u;
    QTest::newRow("open-drain") << Settings(KeldaxBiasAsIs, 0, KeldaxDriveOpenDrain) << true
                                << (out | GPIO_V2_LINE_FLAG_OPEN_DRAIN) << 0u;
    QTest::newRow("open-source pulled up")
        << Settings(KeldaxBiasPullUp, 0, KeldaxDriveOpenSource) << true
        << (out | GPIO_V2_LINE_FLAG_OPEN_SOURCE | GPIO_V2_LINE_FLAG_BIAS_PULL_UP) << 0u;
    QTest::newRow("debounce waits for an input")
        << Settings(KeldaxBiasAsIs, 0, KeldaxDrivePushPull, 5000) << true << out << 0u;
}

void GpioLineSettingsTest::settingsReachTheKernel()
{
    QFETCH(KeldaxLineSettings, settings);
    QFETCH(bool, output);
    QFETCH(quint64, flags);
    QFETCH(quint32, debounce);
    // Settings and control word must give the same result in either order, so each order gets a
    // new Bench. Rows for inputs write no control word and rely on the port starting as an input.
    for (const bool settingsFirst : {true, false}) {
        Bench bench;
        if (settingsFirst)
            QCOMPARE(bench.card().SetLine(10, settings), 0);
        if (output)
            QVERIFY(bench.card().Write(Control, 1, AllOutputs));
        if (!settingsFirst)
            QCOMPARE(bench.card().SetLine(10, settings), 0);
        QCOMPARE(bench.kernel.Flags(0, 10), flags);
        QCOMPARE(bench.kernel.Debounce(0, 10), debounce);
        // The port's other lines keep the plain direction.
        QCOMPARE(bench.kernel.Flags(0, 11), output ? quint64(GPIO_V2_LINE_FLAG_OUTPUT) : quint64(GPIO_V2_LINE_FLAG_INPUT));
        QCOMPARE(bench.kernel.Debounce(0, 11), 0u);
        QVERIFY(bench.Said().empty());
    }
}

// Level and SetLevel deal in the electrical level, the registers in the logical value, and
// active-low inverts between them for its own line only.
void GpioLineSettingsTest::activeLowTurnsTheRegisters()
{
    Bench bench;
    QCOMPARE(bench.card().SetLine(0, Settings(KeldaxBiasAsIs, 1)), 0);
    QCOMPARE(bench.card().SetLine(8, Settings(KeldaxBiasAsIs, 1)), 0);
    bench.kernel.SetLevel(0, 8, true);
    QCOMPARE(bench.card().Read(1, 1), 0x00u);  // port B: line 8 high reads 0, the others low 0
    // 0x89 is 1000 1001 in binary: bits 3 and 0 turn both halves of C to inputs, while A and B
    // stay outputs.
    QVERIFY(bench.card().Write(Control, 1, 0x89));  // A and B outputs, C inputs
    // A0 is active-low, so its 1 drives the line low; A1 is plain and its 0 is low as well.
    // Writing 0x02 swaps both bits, and both lines go high.
    QVERIFY(bench.card().Write(0, 1, 0x01));
    QVERIFY(!bench.kernel.Level(0, 0));
    QVERIFY(!bench.kernel.Level(0, 1));
    QVERIFY(bench.card().Write(0, 1, 0x02));
    QVERIFY(bench.kernel.Level(0, 0));
    QVERIFY(bench.kernel.Level(0, 1));
}

void GpioLineSettingsTest::settingsStayWhileThePortIsAnInputAgain()
{
    Bench bench;
    QCOMPARE(bench.card().SetLine(3, Settings(KeldaxBiasPullUp)), 0);
    QVERIFY(bench.card().KeepsSettings());
    // The port must become an output first, so that the second step is a real return to input. The
    // reset then finds inputs already and must leave the pull-up in place too.
    for (const auto &[offset, value] : {std::pair<std::int64_t, std::uint8_t>{Control, AllOutputs},
                                       {Control, AllInputs}, {keldax::RegReset, keldax::ResetCommand}}) {
        QVERIFY(bench.card().Write(offset, 1, value));
        const quint64 direction = value == AllOutputs ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
        QCOMPARE(bench.kernel.Flags(0, 3), direction | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
    }
    // Back to the defaults, the port is let go as any input no one needs.
    QCOMPARE(bench.card().SetLine(3, KeldaxLineSettings{}), 0);
    QVERIFY(!bench.kernel.Held(0, 3));
    QVERIFY(!bench.card().KeepsSettings());
}

void GpioLineSettingsTest::viewShowsTheKernelsLine()
{
    Bench bench;
    const KeldaxLineSettings settings = Settings(KeldaxBiasPullDown, 1, KeldaxDrivePushPull, 250);
    KeldaxLineView view{};
    QCOMPARE(bench.card().ViewLine(17, view), 0);
    QVERIFY(!view.used);
    QCOMPARE(view.kept, KeldaxLineSettings{});
    QCOMPARE(bench.card().SetLine(17, settings), 0);
    QCOMPARE(bench.card().ViewLine(17, view), 0);
    QCOMPARE(view.chipOffset, 17u);
    QVERIFY(view.used && !view.output);
    // Only the start is compared, as the rest depends on the user running the test.
    QVERIFY(QByteArray(view.consumer).startsWith("keldax uid "));
    QCOMPARE(view.kernel, settings);
    QCOMPARE(view.kept, settings);
}

// The line rows carry valid settings and the settings rows a valid line, so each has one reason to
// be refused. With 12 lines, 11 is the last valid number and 12 the first refused.
void GpioLineSettingsTest::refused_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<KeldaxLineSettings>("settings");
    QTest::addColumn<int>("error");
    QTest::newRow("no such line") << 12 << Settings(KeldaxBiasPullUp) << ERANGE;
    QTest::newRow("negative line") << -1 << Settings(KeldaxBiasPullUp) << ERANGE;
    QTest::newRow("bias unknown") << 0 << Settings(KeldaxBiasOff + 1) << EINVAL;
    QTest::newRow("active-low not 0 or 1") << 0 << Settings(KeldaxBiasAsIs, 2) << EINVAL;
    QTest::newRow("drive unknown") << 0 << Settings(KeldaxBiasAsIs, 0, KeldaxDriveOpenSource + 1) << EINVAL;
}

void GpioLineSettingsTest::refused()
{
    QFETCH(int, line);
    QFETCH(KeldaxLineSettings, settings);
    QFETCH(int, error);
    Bench bench(12);
    QCOMPARE(bench.card().SetLine(line, settings), error);
    KeldaxLineView view{};
    QCOMPARE(bench.card().ViewLine(line, view), line >= 0 && line < 12 ? 0 : ERANGE);
    // A refusal must come before anything is requested from the kernel.
    QVERIFY(!bench.kernel.Held(0, 0));
}

void GpioLineSettingsTest::lineHeldElsewhereIsRefusedAndSaid()
{
    // The refusal must be the same whether the driver already holds the rest of port A or not. In
    // the second round, setting A0 succeeds although A5 is taken.
    for (const bool portHeld : {false, true}) {
        Bench bench;
        bench.kernel.HoldElsewhere(0, 5, "bench-relay");
        if (portHeld)
            QCOMPARE(bench.card().SetLine(0, Settings(KeldaxBiasPullUp)), 0);
        // Drops whatever the preparation said, so that only the refusal is examined.
        bench.Said();
        QCOMPARE(bench.card().SetLine(5, Settings(KeldaxBiasPullDown)), EBUSY);
        const std::vector<std::string> said = bench.Said();
        QVERIFY2(SaidOnce(said, {"line 5 (A5)", "\"bench-relay\"", "not set"}),
                 said.empty() ? "nothing said" : said[0].c_str());
        KeldaxLineView view{};
        QCOMPARE(bench.card().ViewLine(5, view), 0);
        QCOMPARE(view.kept, KeldaxLineSettings{});
        // The refused setting leaves no trace: settings are kept only in the round where A0 got
        // one.
        QCOMPARE(bench.card().KeepsSettings(), portHeld);
    }
    // A fourth different setting in one port would not fit one request.
    Bench bench;
    // The port's untouched lines count as one setting too. With A0 and A1 set differently and the
    // rest plain, three are in use, and A2 would bring the fourth.
    for (int line = 0; line < 2; ++line)
        QCOMPARE(bench.card().SetLine(line, Settings(KeldaxBiasPullUp + line)), 0);
    QCOMPARE(bench.card().SetLine(2, Settings(KeldaxBiasOff)), EINVAL);
    QVERIFY(SaidOnce(bench.Said(), {"at most 3 different settings", "not set"}));
    // The limit is counted per port, so B0 can still take the setting A2 was refused.
    QCOMPARE(bench.card().SetLine(8, Settings(KeldaxBiasOff)), 0);  // another port's
}

QTEST_GUILESS_MAIN(GpioLineSettingsTest)
#include "gpio_line_settings_test.moc"
