// Register reads and writes on the card core, without a window: the driver
// call each width makes, what a write keeps of its data, and what a read
// shows of what the driver answers.
#include "cards/card_core.h"
#include "driver/keldax.h"
#include "tests/linked_driver.h"
#include "tests/sim_bank_support.h"

#include <QTest>

using namespace kcards;

namespace {

// Past the registers the cards give a meaning to, so it holds what is written.
constexpr std::uint32_t PlainRegister = 0x1F00;

const RegisterWidth &Width(int bits)
{
    return bits == 8 ? Register8 : bits == 16 ? Register16 : Register32;
}

// Stands in for a driver whose byte read answers more than a byte.
std::int32_t fakeAnswer = 0;
std::int32_t FakeRead(std::int32_t, std::int32_t) { return fakeAnswer; }

}  // namespace

class CardCoreRegistersTest : public QObject {
    Q_OBJECT

private slots:
    void init() { UseBank(""); }

    void writeKeepsWhatTheRegisterHolds_data();
    void writeKeepsWhatTheRegisterHolds();
    void readShowsTheRegister_data();
    void readShowsTheRegister();
    void readShowsWhatTheDriverAnswers_data();
    void readShowsWhatTheDriverAnswers();
};

void CardCoreRegistersTest::writeKeepsWhatTheRegisterHolds_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("bits");
    QTest::addColumn<quint32>("data");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("shown");

    QTest::newRow("8 bits cut to a byte") << 0 << 8 << 0x1FFu << u"RelOutPortB(0,1F00,FF)"_qs << u"FF"_qs;
    QTest::newRow("8 bits padded") << 0 << 8 << 0xAu << u"RelOutPortB(0,1F00,A)"_qs << u"0A"_qs;
    QTest::newRow("16 bits cut to low 16") << 0 << 16 << 0xABCDEu << u"RelOutPort(0,1F00,BCDE)"_qs << u"BCDE"_qs;
    QTest::newRow("32 bits padded") << 0 << 32 << 1u << u"RelOutPortL(0,1F00,1)"_qs << u"00000001"_qs;
    QTest::newRow("32 bits all set") << 0 << 32 << 0xFFFFFFFFu << u"RelOutPortL(0,1F00,FFFFFFFF)"_qs
                                     << u"FFFFFFFF"_qs;
    QTest::newRow("second card") << 1 << 8 << 0x5Au << u"RelOutPortB(1,1F00,5A)"_qs << u"5A"_qs;
    QTest::newRow("third card") << 2 << 16 << 0x1234u << u"RelOutPort(2,1F00,1234)"_qs << u"1234"_qs;
}

// The value returned is what was written, and a read of the same width
// gives it back.
void CardCoreRegistersTest::writeKeepsWhatTheRegisterHolds()
{
    QFETCH(int, card);
    QFETCH(int, bits);
    QFETCH(quint32, data);
    QFETCH(QString, call);
    QFETCH(QString, shown);

    CardCore core(keldaxtest::LinkedDriver(), NoIRQDetection);
    core.Enumerate();
    const QString log = core.Cards().at(std::size_t(card)).Log;
    KSimClearCalls();

    const std::uint32_t written = core.WriteRegister(card, Width(bits), PlainRegister, data);
    QCOMPARE(RecordedCallTexts(), QStringList{call});
    QCOMPARE(RegisterText(written, Width(bits)), shown);
    QCOMPARE(RegisterText(core.ReadRegister(card, Width(bits), PlainRegister), Width(bits)), shown);
    QCOMPARE(core.Cards().at(std::size_t(card)).Log, log);  // register access logs nothing
}

void CardCoreRegistersTest::readShowsTheRegister_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("bits");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("shown");

    QTest::newRow("8 bits, two digits") << 0 << 8 << PlainRegister << 0x0Au << u"RelInPortB(0,1F00)"_qs << u"0A"_qs;
    QTest::newRow("8 bits, low byte") << 0 << 8 << PlainRegister << 0x12345678u << u"RelInPortB(0,1F00)"_qs
                                      << u"78"_qs;
    QTest::newRow("16 bits, four digits") << 1 << 16 << PlainRegister << 0x0Au << u"RelInPort(1,1F00)"_qs
                                          << u"000A"_qs;
    QTest::newRow("16 bits, upper half") << 1 << 16 << PlainRegister + 2 << 0x12345678u << u"RelInPort(1,1F02)"_qs
                                         << u"1234"_qs;
    QTest::newRow("32 bits, eight digits") << 2 << 32 << PlainRegister << 0x0Au << u"RelInPortL(2,1F00)"_qs
                                           << u"0000000A"_qs;
    QTest::newRow("32 bits, all set") << 2 << 32 << PlainRegister << 0xFFFFFFFFu << u"RelInPortL(2,1F00)"_qs
                                      << u"FFFFFFFF"_qs;
    // The offset reaches the driver as the same 32 bits; the card has no such register.
    QTest::newRow("offset all set") << 0 << 8 << 0xFFFFFFFFu << 0u << u"RelInPortB(0,FFFFFFFF)"_qs << u"FF"_qs;
}

void CardCoreRegistersTest::readShowsTheRegister()
{
    QFETCH(int, card);
    QFETCH(int, bits);
    QFETCH(quint32, offset);
    QFETCH(quint32, stored);
    QFETCH(QString, call);
    QFETCH(QString, shown);

    CardCore core(keldaxtest::LinkedDriver(), NoIRQDetection);
    core.Enumerate();
    RelOutPortL(card, std::int32_t(PlainRegister), std::int32_t(stored));
    KSimClearCalls();

    QCOMPARE(RegisterText(core.ReadRegister(card, Width(bits), offset), Width(bits)), shown);
    QCOMPARE(RecordedCallTexts(), QStringList{call});
}

// The simulated cards answer a byte read with a byte, so a driver that
// answers more is the core's driver with the width's read function replaced.
void CardCoreRegistersTest::readShowsWhatTheDriverAnswers_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint32>("answer");
    QTest::addColumn<QString>("shown");

    QTest::newRow("8 bits, above a byte") << 8 << 0x1A5 << u"1A5"_qs;
    QTest::newRow("8 bits, all of the low 16") << 8 << 0xABCD << u"ABCD"_qs;
    QTest::newRow("8 bits, high half dropped") << 8 << 0x12345 << u"2345"_qs;
    QTest::newRow("8 bits, negative") << 8 << -1 << u"FFFF"_qs;
    QTest::newRow("16 bits, high half dropped") << 16 << 0x12345 << u"2345"_qs;
    QTest::newRow("16 bits, negative") << 16 << -2 << u"FFFE"_qs;
    QTest::newRow("32 bits, negative") << 32 << -1 << u"FFFFFFFF"_qs;
}

void CardCoreRegistersTest::readShowsWhatTheDriverAnswers()
{
    QFETCH(int, bits);
    QFETCH(qint32, answer);
    QFETCH(QString, shown);

    keldax::Driver faulty = keldaxtest::LinkedDriver();
    faulty.*Width(bits).read = &FakeRead;
    fakeAnswer = answer;
    CardCore core(faulty, NoIRQDetection);
    core.Enumerate();
    QCOMPARE(RegisterText(core.ReadRegister(0, Width(bits), 0), Width(bits)), shown);
}

QTEST_GUILESS_MAIN(CardCoreRegistersTest)
#include "card_core_registers_test.moc"
