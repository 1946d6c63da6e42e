// Register reads and writes on the simulated cards: which buttons an offset
// allows, what each width writes and shows, and refused data.
#include "cards/register_width.h"
#include "driver/keldax.h"
#include "tests/test_support.h"
#include "tests/window_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// Past the registers the cards give a meaning to, so it holds what is written.
constexpr std::int32_t plainRegister = 0x1F00;
const QString plainOffset = u"1F00"_qs;

QPushButton *Button(const OpenWindow &window, const QString &name)
{
    auto *button = window->findChild<QPushButton *>(name);
    if (!button)
        qFatal("no button %s", qPrintable(name));
    return button;
}


// Stands in for a driver whose byte read answers more than a byte.
std::int32_t fakeAnswer = 0;
std::int32_t FakeRead(std::int32_t, std::int32_t) { return fakeAnswer; }

}  // namespace

class RegisterAccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    void init() { UseBank(""); }

    void allButtonsStartEnabled();
    void offsetEnablesButtons_data();
    void offsetEnablesButtons();
    void writeSendsWhatItShowsAndReadsItBack_data();
    void writeSendsWhatItShowsAndReadsItBack();
    void readShowsTheRegister_data();
    void readShowsTheRegister();
    void readShowsWhatTheDriverAnswers_data();
    void readShowsWhatTheDriverAnswers();
    void refusedDataWritesNothing_data();
    void refusedDataWritesNothing();
};

void RegisterAccessTest::allButtonsStartEnabled()
{
    OpenWindow window;
    QCOMPARE(window->OffsetEdit->text(), u"0"_qs);
    for (const QPushButton *button : {window->Read8Button, window->Write8Button, window->Read16Button,
                                      window->Write16Button, window->Read32Button, window->Write32Button})
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

void RegisterAccessTest::offsetEnablesButtons_data()
{
    QTest::addColumn<QString>("offset");
    QTest::addColumn<bool>("bits8");
    QTest::addColumn<bool>("bits16");
    QTest::addColumn<bool>("bits32");

    QTest::newRow("empty") << QString() << false << false << false;
    QTest::newRow("not hex") << u"g"_qs << false << false << false;
    QTest::newRow("nine significant digits") << u"100000000"_qs << false << false << false;
    QTest::newRow("leading space") << u" 4"_qs << false << false << false;
    QTest::newRow("odd") << u"1"_qs << true << false << false;
    QTest::newRow("even") << u"2"_qs << true << true << false;
    QTest::newRow("multiple of 4") << u"4"_qs << true << true << true;
    QTest::newRow("lower case multiple of 4") << u"1c"_qs << true << true << true;
    QTest::newRow("all bits set") << u"FFFFFFFF"_qs << true << false << false;
    QTest::newRow("top bit, multiple of 4") << u"80000000"_qs << true << true << true;
}

void RegisterAccessTest::offsetEnablesButtons()
{
    QFETCH(QString, offset);
    QFETCH(bool, bits8);
    QFETCH(bool, bits16);
    QFETCH(bool, bits32);

    OpenWindow window;
    window->OffsetEdit->setText(offset);
    QCOMPARE(window->Read8Button->isEnabled(), bits8);
    QCOMPARE(window->Write8Button->isEnabled(), bits8);
    QCOMPARE(window->Read16Button->isEnabled(), bits16);
    QCOMPARE(window->Write16Button->isEnabled(), bits16);
    QCOMPARE(window->Read32Button->isEnabled(), bits32);
    QCOMPARE(window->Write32Button->isEnabled(), bits32);
}

void RegisterAccessTest::writeSendsWhatItShowsAndReadsItBack_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("shown");

    QTest::newRow("8 bits cut to a byte") << 0 << u"Write8Button"_qs << u"Read8Button"_qs << u"1FF"_qs
                                          << u"RelOutPortB(0,1F00,FF)"_qs << u"FF"_qs;
    QTest::newRow("8 bits padded") << 0 << u"Write8Button"_qs << u"Read8Button"_qs << u"a"_qs
                                   << u"RelOutPortB(0,1F00,A)"_qs << u"0A"_qs;
    QTest::newRow("16 bits cut to low 16") << 0 << u"Write16Button"_qs << u"Read16Button"_qs << u"ABCDE"_qs
                                           << u"RelOutPort(0,1F00,BCDE)"_qs << u"BCDE"_qs;
    QTest::newRow("32 bits padded") << 0 << u"Write32Button"_qs << u"Read32Button"_qs << u"1"_qs
                                    << u"RelOutPortL(0,1F00,1)"_qs << u"00000001"_qs;
    QTest::newRow("32 bits all set") << 0 << u"Write32Button"_qs << u"Read32Button"_qs << u"ffffffff"_qs
                                     << u"RelOutPortL(0,1F00,FFFFFFFF)"_qs << u"FFFFFFFF"_qs;
    QTest::newRow("second card") << 1 << u"Write8Button"_qs << u"Read8Button"_qs << u"5A"_qs
                                 << u"RelOutPortB(1,1F00,5A)"_qs << u"5A"_qs;
    QTest::newRow("third card") << 2 << u"Write16Button"_qs << u"Read16Button"_qs << u"1234"_qs
                                << u"RelOutPort(2,1F00,1234)"_qs << u"1234"_qs;
}

void RegisterAccessTest::writeSendsWhatItShowsAndReadsItBack()
{
    QFETCH(int, card);
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QString, data);
    QFETCH(QString, call);
    QFETCH(QString, shown);

    OpenWindow window;
    SelectLeavingCurrentElsewhere(window, card);
    const QString log = window->Core().Cards().at(std::size_t(card)).Log;
    window->OffsetEdit->setText(plainOffset);
    window->DataEdit->setText(data);
    KSimClearCalls();

    Button(window, write)->click();
    QCOMPARE(RecordedCallTexts(), QStringList{call});
    QCOMPARE(window->DataEdit->text(), shown);
    QCOMPARE(window->Core().CurrentCard(), card);

    SelectLeavingCurrentElsewhere(window, card);
    window->DataEdit->clear();
    Button(window, read)->click();
    QCOMPARE(window->DataEdit->text(), shown);
    QCOMPARE(window->Core().CurrentCard(), card);
    QCOMPARE(window->Core().Cards().at(std::size_t(card)).Log, log);
}

void RegisterAccessTest::readShowsTheRegister_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("shown");

    QTest::newRow("8 bits, two digits") << 0 << u"Read8Button"_qs << plainOffset << 0x0Au
                                        << u"RelInPortB(0,1F00)"_qs << u"0A"_qs;
    QTest::newRow("8 bits, low byte") << 0 << u"Read8Button"_qs << plainOffset << 0x12345678u
                                      << u"RelInPortB(0,1F00)"_qs << u"78"_qs;
    QTest::newRow("16 bits, four digits") << 1 << u"Read16Button"_qs << plainOffset << 0x0Au
                                          << u"RelInPort(1,1F00)"_qs << u"000A"_qs;
    QTest::newRow("16 bits, upper half") << 1 << u"Read16Button"_qs << u"1F02"_qs << 0x12345678u
                                         << u"RelInPort(1,1F02)"_qs << u"1234"_qs;
    QTest::newRow("32 bits, eight digits") << 2 << u"Read32Button"_qs << plainOffset << 0x0Au
                                           << u"RelInPortL(2,1F00)"_qs << u"0000000A"_qs;
    QTest::newRow("32 bits, all set") << 2 << u"Read32Button"_qs << plainOffset << 0xFFFFFFFFu
                                      << u"RelInPortL(2,1F00)"_qs << u"FFFFFFFF"_qs;
    // The offset reaches the driver as the same 32 bits; the card has no such register.
    QTest::newRow("offset all set") << 0 << u"Read8Button"_qs << u"FFFFFFFF"_qs << 0u
                                    << u"RelInPortB(0,FFFFFFFF)"_qs << u"FF"_qs;
}

void RegisterAccessTest::readShowsTheRegister()
{
    QFETCH(int, card);
    QFETCH(QString, button);
    QFETCH(QString, offset);
    QFETCH(quint32, stored);
    QFETCH(QString, call);
    QFETCH(QString, shown);

    OpenWindow window;
    SelectLeavingCurrentElsewhere(window, card);
    const QString log = window->Core().Cards().at(std::size_t(card)).Log;
    RelOutPortL(card, plainRegister, std::int32_t(stored));
    window->OffsetEdit->setText(offset);
    KSimClearCalls();

    Button(window, button)->click();
    QCOMPARE(RecordedCallTexts(), QStringList{call});
    QCOMPARE(window->DataEdit->text(), shown);
    QCOMPARE(window->Core().CurrentCard(), card);
    QCOMPARE(window->Core().Cards().at(std::size_t(card)).Log, log);
}

// The simulated cards answer a byte read with a byte, so a driver that
// answers more is put in through the width's read function.
void RegisterAccessTest::readShowsWhatTheDriverAnswers_data()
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

void RegisterAccessTest::readShowsWhatTheDriverAnswers()
{
    QFETCH(int, bits);
    QFETCH(qint32, answer);
    QFETCH(QString, shown);

    RegisterWidth faulty = bits == 8 ? Register8 : bits == 16 ? Register16 : Register32;
    faulty.read = &FakeRead;
    fakeAnswer = answer;
    CardCore core(NoIRQDetection);
    core.Enumerate();
    QCOMPARE(RegisterText(core.ReadRegister(0, faulty, 0), faulty), shown);
}

void RegisterAccessTest::refusedDataWritesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("message");

    QTest::newRow("leading space") << u"Write8Button"_qs << u" 1"_qs << u"'$ 1' is not a valid integer value."_qs;
    QTest::newRow("trailing space") << u"Write16Button"_qs << u"1 "_qs
                                    << u"'$1 ' is not a valid integer value."_qs;
    QTest::newRow("not hex") << u"Write32Button"_qs << u"XYZ"_qs << u"'$XYZ' is not a valid integer value."_qs;
    QTest::newRow("empty") << u"Write8Button"_qs << QString() << u"'$' is not a valid integer value."_qs;
    QTest::newRow("too long") << u"Write32Button"_qs << u"100000000"_qs
                              << u"'$100000000' is not a valid integer value."_qs;
}

void RegisterAccessTest::refusedDataWritesNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, data);
    QFETCH(QString, message);

    OpenWindow window;
    window->OffsetEdit->setText(plainOffset);
    window->DataEdit->setText(data);
    KSimClearCalls();
    MessageBoxCatcher boxes;

    Button(window, button)->click();
    QCOMPARE(boxes.shown.size(), std::size_t(1));
    QCOMPARE(boxes.shown[0].title, u"KELDAX Sample"_qs);
    QCOMPARE(boxes.shown[0].text, message);
    QCOMPARE(boxes.shown[0].icon, int(QMessageBox::Critical));
    QCOMPARE(RecordedCallTexts(), QStringList());
    QCOMPARE(window->DataEdit->text(), data);
}

QTEST_MAIN(RegisterAccessTest)
#include "register_access_test.moc"
