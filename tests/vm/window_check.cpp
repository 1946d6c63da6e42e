// The window on a real card in the virtual machine (tests/vm/guest_checks.sh,
// tests/vm/comedi_checks.sh): the program's own window and core, on the
// driver library the loader finds, driven through its controls by name as
// a user would, while the card's lines are moved and seen from outside.
// KELDAX_GPIO_SIM_CHIP names a gpio-sim chip's configfs directory, or
// KELDAX_COMEDI_SIM_DIR the simulated comedi card's debugfs directory;
// KELDAX_WINDOW_CARD is a pattern its card list entry matches.
#include "driver/driver_loader.h"
#include "tests/contract/stimulus.h"
#include "tests/window_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace kui;

namespace {

constexpr int Lines = 24;
constexpr int Eventually = 20000;  // ms: an emulated CPU makes every step slow

template <typename Control> Control *Find(const TMainForm &form, const char *name)
{
    auto *control = form.findChild<Control *>(QString::fromLatin1(name));
    if (!control)
        qFatal("the window has no control %s", name);
    return control;
}

}  // namespace

class WindowCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsTheChipAsACard();
    void readsTheLines_data();
    void readsTheLines();
    void countsTheEdgesOfPullWrites();
    void leavesInputsUndrivenUntilAControlWord();
    void drivesTheLinesItWrites_data();
    void drivesTheLinesItWrites();
    void controlWordMakesThePortsInputsAgain();

private:
    // Lines 8p..8p+7, as the card drives them: the byte of port p; -1 when
    // a line's value cannot be read.
    int Driven(int port);
    // Whether port p drives none of its lines against `pulls`: each is an
    // input (gpio-sim shows its pull, comedi no output at all).
    bool Undriven(int port, int pulls);
    void SetPulls(int port, int byte);
    void Press(const char *button);
    // What the read button shows for the offset; -1 when not a number.
    int Register(const char *readButton, int offset);
    int IRQCount() const;

    std::unique_ptr<contract::Stimulus> chip_;
    QRegularExpression cardName_;
    std::unique_ptr<OpenWindow> window_;
    int card_ = -1;
};

void WindowCheck::initTestCase()
{
    NameTheApplication();
    const keldax::LoadedDriver loaded = keldax::LoadDriverLibrary();
    QVERIFY2(loaded.driver, loaded.failure.c_str());
    const char *gpioChip = std::getenv("KELDAX_GPIO_SIM_CHIP");
    const char *comediDir = std::getenv("KELDAX_COMEDI_SIM_DIR");
    const char *card = std::getenv("KELDAX_WINDOW_CARD");
    QVERIFY2(card && *card, "KELDAX_WINDOW_CARD gives no pattern of the card's name");
    cardName_ = QRegularExpression(QString::fromLocal8Bit(card));
    QVERIFY2(cardName_.isValid(), card);
    std::string error;
    if (gpioChip && *gpioChip)
        chip_ = contract::MakeGpioSimStimulus(gpioChip, error);
    else if (comediDir && *comediDir)
        chip_ = contract::MakeComediSimStimulus(comediDir, error);
    else
        QFAIL("neither KELDAX_GPIO_SIM_CHIP nor KELDAX_COMEDI_SIM_DIR names the card's lines");
    QVERIFY2(chip_, error.c_str());
    error = chip_->Reset();
    QVERIFY2(error.empty(), error.c_str());
    window_ = std::make_unique<OpenWindow>(*loaded.driver);
}

void WindowCheck::cleanupTestCase()
{
    window_.reset();
}

int WindowCheck::Driven(int port)
{
    int byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::optional<bool> level = chip_->Output(8 * port + bit);
        if (!level)
            return -1;
        byte |= int(*level) << bit;
    }
    return byte;
}

bool WindowCheck::Undriven(int port, int pulls)
{
    for (int bit = 0; bit < 8; ++bit) {
        const std::optional<bool> level = chip_->Output(8 * port + bit);
        if (level && *level != ((pulls >> bit & 1) != 0))
            return false;
    }
    return true;
}

void WindowCheck::SetPulls(int port, int byte)
{
    for (int bit = 0; bit < 8; ++bit)
        QVERIFY(chip_->SetInput(8 * port + bit, (byte >> bit & 1) != 0));
}

void WindowCheck::Press(const char *name)
{
    auto *button = Find<QPushButton>(*window_->form, name);
    QVERIFY2(button->isEnabled(), name);  // an offset the width does not fit
    QTest::mouseClick(button, Qt::LeftButton);
}

int WindowCheck::Register(const char *readButton, int offset)
{
    Find<QLineEdit>(*window_->form, "OffsetEdit")->setText(QString::number(offset, 16));
    Find<QLineEdit>(*window_->form, "DataEdit")->clear();
    Press(readButton);
    bool ok = false;
    const int value = Find<QLineEdit>(*window_->form, "DataEdit")->text().toInt(&ok, 16);
    return ok ? value : -1;
}

// "N IRQ(s) detected", or 0 before the first.
int WindowCheck::IRQCount() const
{
    return Find<QLabel>(*window_->form, "GenIRQLabel")->text().section(u' ', 0, 0).toInt();
}

void WindowCheck::listsTheChipAsACard()
{
    auto *cards = Find<QComboBox>(*window_->form, "CardCombo");
    for (int i = 0; i < cards->count(); ++i)
        if (cardName_.match(cards->itemText(i)).hasMatch())
            card_ = i;
    QVERIFY2(card_ >= 0, qPrintable("no card matching " + cardName_.pattern() + " in the card list"));
    cards->setCurrentIndex(card_);
    QCOMPARE(window_->form->CurrentCard, card_);
    QVERIFY(Find<QPushButton>(*window_->form, "IRQButton")->isVisible());
}

void WindowCheck::readsTheLines_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    // Pulled to A5 3C 0F.
    QTest::newRow("port A, 8 bits") << QByteArray("Read8Button") << 0 << 0xA5;
    QTest::newRow("port B, 8 bits") << QByteArray("Read8Button") << 1 << 0x3C;
    QTest::newRow("port C, 8 bits") << QByteArray("Read8Button") << 2 << 0x0F;
    QTest::newRow("ports A and B, 16 bits") << QByteArray("Read16Button") << 0 << 0x3CA5;
    QTest::newRow("port C and the control register (no mode word yet), 16 bits")
        << QByteArray("Read16Button") << 2 << 0x9B0F;
}

void WindowCheck::readsTheLines()
{
    QFETCH(QByteArray, button);
    QFETCH(int, offset);
    QFETCH(int, value);
    QVERIFY(card_ >= 0);
    SetPulls(0, 0xA5);
    SetPulls(1, 0x3C);
    SetPulls(2, 0x0F);
    QCOMPARE(Register(button.constData(), offset), value);
}

void WindowCheck::countsTheEdgesOfPullWrites()
{
    QVERIFY(card_ >= 0);
    QVERIFY(chip_->Reset().empty());
    Press("IRQButton");
    // Detection starts in the worker's first wait: line C7 moves, once a
    // second, until an interrupt shows; from then on no edge is missed.
    bool high = true;
    for (int tries = 0; IRQCount() == 0; ++tries, high = !high) {
        QVERIFY2(tries < 20, "no interrupt from line C7 in 20 s");
        QVERIFY(chip_->SetInput(Lines - 1, high));
        WaitUntil([this] { return IRQCount() > 0; }, 1000);
    }
    // Until an interrupt of a move before is no longer on its way.
    for (int count = -1; IRQCount() != count;) {
        count = IRQCount();
        QTest::qWait(500);
    }
    const int before = IRQCount();
    auto *cosData = Find<QLabel>(*window_->form, "COSDataLabel");
    for (int edge = 1; edge <= 4; ++edge) {
        const bool level = edge % 2 == 1;
        QVERIFY(chip_->SetInput(0, level));
        QTRY_COMPARE_WITH_TIMEOUT(IRQCount(), before + edge, Eventually);
        // "  AA BB CC": port A after the edge.
        QCOMPARE(cosData->text().mid(2, 2), level ? QStringLiteral("01") : QStringLiteral("00"));
    }
    QTest::qWait(200);  // an interrupt too many would show by now
    QCOMPARE(IRQCount(), before + 4);
    Press("AbortButton");
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(*window_->form, card_).last(), logged::aborted, Eventually);
}

// Reading and the refresh drive nothing: a write to a port no control word
// made an output leaves its lines at their pulls.
void WindowCheck::leavesInputsUndrivenUntilAControlWord()
{
    QVERIFY(card_ >= 0);
    for (int port = 0; port < 3; ++port)
        SetPulls(port, 0xFF);
    Find<QLineEdit>(*window_->form, "OffsetEdit")->setText(QStringLiteral("0"));
    Find<QLineEdit>(*window_->form, "DataEdit")->setText(QStringLiteral("00"));
    Press("Write8Button");
    for (int port = 0; port < 3; ++port)
        QVERIFY(Undriven(port, 0xFF));
}

// In order, on the lines pulled high: the window holds the lines it drives
// for as long as it runs, so a control word then data written are seen.
void WindowCheck::drivesTheLinesItWrites_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("portA");
    QTest::addColumn<int>("portB");
    QTest::addColumn<int>("portC");
    QTest::newRow("control word 80: every port an output, low")
        << QByteArray("Write8Button") << 3 << QStringLiteral("80") << 0x00 << 0x00 << 0x00;
    QTest::newRow("ports A and B, 16 bits")
        << QByteArray("Write16Button") << 0 << QStringLiteral("C35A") << 0x5A << 0xC3 << 0x00;
    QTest::newRow("port C") << QByteArray("Write8Button") << 2 << QStringLiteral("81") << 0x5A << 0xC3 << 0x81;
    QTest::newRow("bit set of port C: C6") << QByteArray("Write8Button") << 3 << QStringLiteral("0D") << 0x5A << 0xC3
                                           << 0xC1;
}

void WindowCheck::drivesTheLinesItWrites()
{
    QFETCH(QByteArray, button);
    QFETCH(int, offset);
    QFETCH(QString, data);
    QFETCH(int, portA);
    QFETCH(int, portB);
    QFETCH(int, portC);
    QVERIFY(card_ >= 0);
    Find<QLineEdit>(*window_->form, "OffsetEdit")->setText(QString::number(offset, 16));
    Find<QLineEdit>(*window_->form, "DataEdit")->setText(data);
    Press(button.constData());
    QCOMPARE(Driven(0), portA);
    QCOMPARE(Driven(1), portB);
    QCOMPARE(Driven(2), portC);
}

// A line that becomes an input drives nothing: once its pull moves it
// follows it (gpio-sim keeps its last level until then), and the window
// reads it.
void WindowCheck::controlWordMakesThePortsInputsAgain()
{
    QVERIFY(card_ >= 0);
    Find<QLineEdit>(*window_->form, "OffsetEdit")->setText(QStringLiteral("3"));
    Find<QLineEdit>(*window_->form, "DataEdit")->setText(QStringLiteral("9B"));
    Press("Write8Button");
    for (int port = 0; port < 3; ++port) {
        SetPulls(port, 0x0F);
        QVERIFY(Undriven(port, 0x0F));
        QCOMPARE(Register("Read8Button", port), 0x0F);
    }
}

QTEST_MAIN(WindowCheck)
#include "window_check.moc"
