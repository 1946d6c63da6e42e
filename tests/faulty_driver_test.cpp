// The window on a driver that answers nonsense: counts, sizes and names out
// of range, waits that end at once with odd codes and odd results, and
// interrupts carrying every byte value. The window must stay consistent
// with what the driver said and never name a card the driver does not have.
#include "cards/card_count.h"
#include "driver/keldax_registers.h"
#include "irq/irq_workers.h"
#include "tests/scripted_driver/scripted_driver.h"
#include "tests/scripted_driver/startup_script.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <climits>

using namespace kcards;
using namespace kirq;

namespace {

// Five COS groups of three bytes each, the fifteen bytes per interrupt that the view test sends.
constexpr std::int32_t COS5Card = 0x0E90;
constexpr std::int32_t COS1Card = 0x0E50;

// `nameSize` is what the driver claims and need not fit `name`. An honest size counts the final
// NUL, as 4 does for "abc". A `result` of 0 is a failed query.
CardAnswer Card(std::int32_t nameSize, std::string name, std::int32_t base = 0x300,
                std::int32_t deviceId = COS1Card, std::int32_t result = 1)
{
    return {result, deviceId, base, nameSize, std::move(name)};
}

}  // namespace

// QTest::addColumn and QFETCH need the type registered as a metatype, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(StartupScript)

class FaultyDriverTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    // Qt Test runs this after each test function and each data row, so a stray call fails the row
    // where it first shows up.
    void cleanup() { QCOMPARE(KScriptStrayCalls(), 0); }

    void startUpFollowsWhateverTheDriverAnswers_data();
    void startUpFollowsWhateverTheDriverAnswers();
    void waitsEndingAtOnceEndTheWorkerWithTheirText_data();
    void waitsEndingAtOnceEndTheWorkerWithTheirText();
    void interruptsCarryEveryByteValueIntoTheView();
    void registerReadsShowWhateverTheDriverReturns_data();
    void registerReadsShowWhateverTheDriverReturns();
    void closeWakesTheWorkersOfEveryCard();
    void linesTheDriverSaysReachEveryCardsLog();
};

void FaultyDriverTest::startUpFollowsWhateverTheDriverAnswers_data()
{
    QTest::addColumn<StartupScript>("script");
    const std::string longName(300, 'N');
    // Starts at 1 because a NUL would end the name early: 255 bytes, which with the terminator
    // make the size of 256 used below.
    const std::string allBytes = [] {
        std::string bytes;
        for (int b = 1; b < 256; ++b)
            bytes += char(b);
        return bytes;
    }();

    // Counts: the table is held to the cards a machine can hold.
    QTest::newRow("largest count") << StartupScript{INT32_MAX, 0, {Card(4, "abc")}};
    QTest::newRow("one past the limit") << StartupScript{keldax::MaxCards + 1, 0, {}};
    QTest::newRow("at the limit") << StartupScript{keldax::MaxCards, 0, {Card(2, "x")}};
    QTest::newRow("negative, legacy driver absent") << StartupScript{-7, keldax::LegacyDriverAbsent, {Card(4, "abc")}};
    QTest::newRow("most negative") << StartupScript{INT32_MIN, 0x1AA55, {}};
    QTest::newRow("none, 0x61 all ones") << StartupScript{0, -1, {}};
    // One below the constant, so a comparison looser than equality would show.
    QTest::newRow("none, near miss") << StartupScript{0, keldax::LegacyDriverAbsent - 1, {}};
    // Name sizes and names.
    QTest::newRow("huge name size") << StartupScript{1, 0, {Card(INT32_MAX, longName)}};
    QTest::newRow("negative name size") << StartupScript{1, 0, {Card(INT32_MIN, longName)}};
    QTest::newRow("size 257, name fills the buffer") << StartupScript{1, 0, {Card(257, longName)}};
    QTest::newRow("sizes 0 and 1") << StartupScript{2, 0, {Card(0, "ab"), Card(1, "ab")}};
    QTest::newRow("every byte value") << StartupScript{1, 0, {Card(256, allBytes)}};
    // The explicit length of 7 carries the name past its inner NUL; built from the bare literal it
    // would be just "ab". The terminator makes the size 8.
    QTest::newRow("NUL inside the name") << StartupScript{1, 0, {Card(8, std::string("ab\0cdef", 7))}};
    // Bases, identifiers and results.
    QTest::newRow("base all ones, odd id") << StartupScript{2, 0, {Card(3, "ab", -1, INT32_MIN), Card(3, "cd", 0, -1)}};
    // The base lies so close to INT32_MAX that adding a port offset of 8 or more no longer fits in
    // 32 signed bits.
    QTest::newRow("widest COS card") << StartupScript{1, 0, {Card(3, "ab", 0x7FFFFFF8, COS5Card)}};
    // The result is 0 although name, base and identifier are filled in, so only the result tells
    // that the query failed.
    QTest::newRow("failed queries keep their outs") << StartupScript{3, 0, {Card(5, "bad", 0x2A0, COS1Card, 0)}};
    // Both results are negative yet mean success, which a test for `> 0` would miss.
    QTest::newRow("odd success results") << StartupScript{2, 0, {Card(3, "ab", 0x20, COS1Card, -1), Card(3, "cd", 0x20, 0, INT32_MIN)}};
}

void FaultyDriverTest::startUpFollowsWhateverTheDriverAnswers()
{
    QFETCH(StartupScript, script);
    Apply(script);
    // The script must be applied and the catcher alive before the window opens, because start-up
    // is what asks the driver and shows the boxes.
    MessageBoxCatcher boxes;
    OpenWindow window;
    // An empty string means no fault; otherwise the comparison prints the fault's text.
    QCOMPARE(StartupFault(*window.form, script, boxes.shown), QString());
    QCOMPARE(CloseFault(*window.form, script), QString());
}

void FaultyDriverTest::waitsEndingAtOnceEndTheWorkerWithTheirText_data()
{
    QTest::addColumn<std::int32_t>("errorCode");
    QTest::addColumn<QString>("text");
    const QString &driverError = logged::driverError;
    QTest::newRow("aborted") << 995 << logged::aborted;
    QTest::newRow("already pending") << 1 << logged::alreadyPending;
    QTest::newRow("no code") << 0 << driverError;
    QTest::newRow("negative") << -1 << driverError;
    QTest::newRow("most negative") << INT32_MIN << driverError;
    // This is 0x103E3, whose low 16 bits are 995: code that cut the value to 16 bits would report
    // an abort.
    QTest::newRow("995 in the high bits") << (995 | 0x10000) << driverError;
}

void FaultyDriverTest::waitsEndingAtOnceEndTheWorkerWithTheirText()
{
    QFETCH(std::int32_t, errorCode);
    QFETCH(QString, text);
    Apply({1, 0, {Card(3, "ab")}});
    OpenWindow window;
    // Queued before the click, so the worker's first wait finds its end ready.
    KScriptQueueWait(0, 0, errorCode, nullptr, 0);
    window->IRQButton->click();
    // Six lines are the opening's four, the notice that detection began, and the text of how it
    // ended.
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(*window.form, 0).size(), 6, 10000);
    QCOMPARE(LogLines(*window.form, 0).last(), text);
    // Once no worker is left, no further report can come from one, so the size checked next is
    // final.
    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), 10000);
    QCOMPARE(LogLines(*window.form, 0).size(), 6);  // reported once
}

void FaultyDriverTest::interruptsCarryEveryByteValueIntoTheView()
{
    Apply({2, 0, {Card(3, "ab", 0x300, 0), Card(3, "cd", 0x2A0, COS5Card)}});
    OpenWindow window;
    // Card 1 is used so that the last check can show card 0's count untouched.
    window->CardCombo->setCurrentIndex(1);
    window->IRQButton->click();

    // Fifteen bytes per interrupt, and any nonzero result means one arrived.
    const std::int32_t results[] = {1, -1, INT32_MIN, INT32_MAX, 2};
    TCOSData expected(5);
    // `first` runs 0, 15, ... 255, which makes 18 interrupts. The last one starts at 255 and wraps
    // to 0 through 13 in the cast to a byte.
    for (int first = 0, irq = 1; first < 256; first += 15, ++irq) {
        std::uint8_t data[15];
        for (int i = 0; i < 15; ++i)
            data[i] = std::uint8_t(first + i);
        // Relies on a TCOSGroup being exactly three bytes, so that five of them take the fifteen
        // without gaps.
        std::memcpy(expected.data(), data, sizeof data);
        // With `irq` starting at 1, the results are taken from the second on: -1, INT32_MIN,
        // INT32_MAX, 2, then 1.
        KScriptQueueWait(1, results[irq % std::size(results)], 0, data, 15);
        QTRY_COMPARE_WITH_TIMEOUT(window->Core().Cards()[1].IRQCount, irq, 10000);
        QCOMPARE(window->Core().Cards()[1].COSData, expected);
        // The label may lag behind the core's count, so it is waited for; the data label is then
        // read at once and must already match.
        QTRY_COMPARE_WITH_TIMEOUT(window->GenIRQLabel->text(), QString::number(irq) + QStringLiteral(" IRQ(s) detected"), 10000);
        QString shown;
        // The first interrupt gives "  00 01 02  03 04 05" and so on up to 0E.
        for (const TCOSGroup &group : expected)
            shown += QString::asprintf("  %02X %02X %02X", group[0], group[1], group[2]);
        QCOMPARE(window->COSDataLabel->text().remove(u'\n'), shown);  // five groups take two lines
    }
    QCOMPARE(window->Core().Cards()[0].IRQCount, 0);
}

void FaultyDriverTest::registerReadsShowWhateverTheDriverReturns_data()
{
    QTest::addColumn<std::int32_t>("answer");
    QTest::addColumn<QString>("read8");
    QTest::addColumn<QString>("read16");
    QTest::addColumn<QString>("read32");
    // The 8-bit read is expected to show the low 16 bits in at least two digits, not one byte:
    // 0x12345 gives 2345, and INT32_MIN, whose low bits are zero, gives 00.
    QTest::newRow("all ones") << -1 << "FFFF" << "FFFF" << "FFFFFFFF";
    QTest::newRow("sign bit only") << INT32_MIN << "00" << "0000" << "80000000";
    QTest::newRow("above a byte") << 0x12345 << "2345" << "2345" << "00012345";
}

void FaultyDriverTest::registerReadsShowWhateverTheDriverReturns()
{
    QFETCH(std::int32_t, answer);
    QFETCH(QString, read8);
    QFETCH(QString, read16);
    QFETCH(QString, read32);
    Apply({1, 0, {Card(3, "ab")}});
    KScriptSetRegisterAnswer(answer);
    OpenWindow window;
    window->Read8Button->click();
    QCOMPARE(window->DataEdit->text(), read8);
    window->Read16Button->click();
    QCOMPARE(window->DataEdit->text(), read16);
    window->Read32Button->click();
    QCOMPARE(window->DataEdit->text(), read32);
}

void FaultyDriverTest::closeWakesTheWorkersOfEveryCard()
{
    Apply({3, 0, {Card(3, "a", 0x300, COS1Card), Card(3, "b", 0x310, COS5Card), Card(3, "c", 0x320, COS1Card)}});
    {
        OpenWindow window;
        for (int card = 0; card < 3; ++card) {
            // The button acts on the selected card, so each card is selected before its click.
            window->CardCombo->setCurrentIndex(card);
            window->IRQButton->click();
        }
        // Closing waits until all three workers are blocked in the driver; otherwise the test
        // might not exercise waking them.
        QTRY_COMPARE_WITH_TIMEOUT(KScriptPendingWaits(-1), 3, 10000);
        window->close();
        QCOMPARE(KScriptCallCount("AbortRequest"), 3);
    }
    // Checked after the scope has destroyed the window, when no wait may remain on any card.
    QCOMPARE(KScriptPendingWaits(-1), 0);
}

// Whichever library it is, not only our simulator: the window's user sees
// no standard error.
void FaultyDriverTest::linesTheDriverSaysReachEveryCardsLog()
{
    Apply({2, 0, {Card(3, "ab"), Card(3, "cd", 0x2A0)}});
    OpenWindow window;
    const QString line = QStringLiteral("a line of the driver's own");
    // Said once, after the window is open, and tied to no card, yet expected in both logs.
    KScriptSay(line.toUtf8().constData());
    for (int card = 0; card < 2; ++card)
        QTRY_VERIFY_WITH_TIMEOUT(LogLines(*window.core, card).contains(line), 10000);
}

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it
// or the test would not link.
QTEST_MAIN(FaultyDriverTest)
#include "faulty_driver_test.moc"
