// The register group of the window: which buttons an offset allows, each
// button reaching its width on the selected card, and refused data in an
// error box.
#include "cards/register_access.h"
#include "driver/keldax.h"
#include "tests/sim_bank_support.h"
#include "tests/window_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace kcards;
using namespace kui;

namespace {

// Past the registers the cards give a meaning to, so it holds what is written.
const QString plainOffset = u"1F00"_qs;

// Finds a button by its object name, since the data rows can only name buttons as strings. A name
// that matches nothing ends the whole program through qFatal, so callers use the pointer without a
// null check.
QPushButton *Button(const OpenWindow &window, const QString &name)
{
    auto *button = window->findChild<QPushButton *>(name);
    if (!button)
        qFatal("no button %s", qPrintable(name));
    return button;
}



}  // namespace

// Each test opens a window of its own. Qt Test runs initTestCase() once, but init() before every
// data row, so the bank is chosen again before each window opens.
class RegisterAccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    void init() { UseBank(""); }

    void allButtonsStartEnabled();
    void offsetEnablesButtons_data();
    void offsetEnablesButtons();
    void buttonsReachTheirWidth_data();
    void buttonsReachTheirWidth();
    void refusedDataWritesNothing_data();
    void refusedDataWritesNothing();
};

// The starting offset 0 is a multiple of 4, so it suits all three widths.
void RegisterAccessTest::allButtonsStartEnabled()
{
    OpenWindow window;
    QCOMPARE(window->OffsetEdit->text(), u"0"_qs);
    // The button's name goes into the failure text, because a failure inside the loop would not
    // tell which of the six it was.
    for (const QPushButton *button : {window->Read8Button, window->Write8Button, window->Read16Button,
                                      window->Write16Button, window->Read32Button, window->Write32Button})
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

// A valid offset allows 8 bits anywhere, 16 bits when even and 32 bits when a multiple of 4; an
// invalid one allows nothing.
void RegisterAccessTest::offsetEnablesButtons_data()
{
    QTest::addColumn<QString>("offset");
    QTest::addColumn<bool>("bits8");
    QTest::addColumn<bool>("bits16");
    QTest::addColumn<bool>("bits32");

    QTest::newRow("empty") << QString() << false << false << false;
    QTest::newRow("not hex") << u"g"_qs << false << false << false;
    // Hex 100000000 is one more than 32 bits can hold.
    QTest::newRow("nine significant digits") << u"100000000"_qs << false << false << false;
    QTest::newRow("leading space") << u" 4"_qs << false << false << false;
    QTest::newRow("odd") << u"1"_qs << true << false << false;
    QTest::newRow("even") << u"2"_qs << true << true << false;
    QTest::newRow("multiple of 4") << u"4"_qs << true << true << true;
    QTest::newRow("lower case multiple of 4") << u"1c"_qs << true << true << true;
    // The largest 32-bit offset is still valid, but odd, so only the 8-bit buttons stay enabled.
    QTest::newRow("all bits set") << u"FFFFFFFF"_qs << true << false << false;
    // This value is beyond a signed 32-bit integer, so the row fails if offsets are parsed as
    // signed.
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

// The wiring: each button reaches its width on the selected card and shows
// the core's answer. What each width writes and shows is tested on the core.
void RegisterAccessTest::buttonsReachTheirWidth_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("shown");

    // Data wider than the button is cut to its low bits, not refused: 1FF becomes FF here, and
    // ABCDE becomes BCDE in the 16-bit row.
    QTest::newRow("8 bits, cut") << 0 << u"Write8Button"_qs << u"Read8Button"_qs << u"1FF"_qs
                                 << u"RelOutPortB(0,1F00,FF)"_qs << u"FF"_qs;
    QTest::newRow("16 bits, second card") << 1 << u"Write16Button"_qs << u"Read16Button"_qs << u"ABCDE"_qs
                                          << u"RelOutPort(1,1F00,BCDE)"_qs << u"BCDE"_qs;
    // The recorded call prints the value without padding, while the edit shows it at the full
    // eight digits of its width.
    QTest::newRow("32 bits, third card") << 2 << u"Write32Button"_qs << u"Read32Button"_qs << u"1"_qs
                                         << u"RelOutPortL(2,1F00,1)"_qs << u"00000001"_qs;
}

void RegisterAccessTest::buttonsReachTheirWidth()
{
    QFETCH(int, card);
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QString, data);
    QFETCH(QString, call);
    QFETCH(QString, shown);

    OpenWindow window;
    SelectLeavingCurrentElsewhere(window, card);
    // Taken before the first click and compared after the last, so a log line added by either the
    // write or the read fails the test.
    const QString log = window->Core().Cards().at(std::size_t(card)).Log;
    window->OffsetEdit->setText(plainOffset);
    window->DataEdit->setText(data);
    // Cleared once the window is set up, so that the list compared below holds the click's calls
    // alone; it must be exactly one.
    KSimClearCalls();

    Button(window, write)->click();
    QCOMPARE(RecordedCallTexts(), QStringList{call});
    QCOMPARE(window->DataEdit->text(), shown);
    QCOMPARE(window->CurrentCard, card);

    SelectLeavingCurrentElsewhere(window, card);
    // Emptied so that the text compared next has to come from the read and cannot be left over
    // from the write.
    window->DataEdit->clear();
    Button(window, read)->click();
    QCOMPARE(window->DataEdit->text(), shown);
    QCOMPARE(window->CurrentCard, card);
    QCOMPARE(window->Core().Cards().at(std::size_t(card)).Log, log);
}

// The expected message quotes the data unchanged behind a $, spaces included.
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
    // Nine digits exceed 32 bits and are refused, unlike 1FF on an 8-bit button, which fits 32
    // bits and is cut.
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
    // Has to exist before the click, which is what raises the box.
    MessageBoxCatcher boxes;

    Button(window, button)->click();
    // QCOMPARE leaves the function on failure, so shown[0] is read only when there is exactly one
    // box.
    QCOMPARE(boxes.shown.size(), std::size_t(1));
    QCOMPARE(boxes.shown[0].title, u"KELDAX Sample"_qs);
    QCOMPARE(boxes.shown[0].text, message);
    QCOMPARE(boxes.shown[0].icon, int(QMessageBox::Critical));
    // No driver call at all may be recorded, and the refused text stays in the edit as it was
    // typed.
    QCOMPARE(RecordedCallTexts(), QStringList());
    QCOMPARE(window->DataEdit->text(), data);
}

// The window's widgets need the QApplication that QTEST_MAIN creates; the guiless variant would
// not provide one.
QTEST_MAIN(RegisterAccessTest)
#include "register_access_test.moc"
