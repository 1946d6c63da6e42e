// The window on the simulated cards: start-up, the card list, the card view,
// the handler error box and the close.
#include "cards/hex.h"
#include "tests/sim_bank_support.h"
#include "tests/window_support.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

using namespace kcards;
using namespace kui;

namespace {

// The texts come back in list order, so comparing them with a literal list checks the order of the
// cards as well as their wording.
QStringList Entries(const QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// What the log view shows, in the log's own line ends.
QString Shown(const TMainForm &form)
{
    // The text view separates lines with a bare \n while a card's Log holds \r\n, so this
    // conversion lets the two be compared directly.
    return form.LogMemo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data only fills the
// table for its namesake, which then runs once for each row. A new test must be declared here to
// run at all.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    // Runs before each test function and again before each data row, so a bank picked by one test
    // does not carry over to the next. A test that needs another bank calls UseBank itself, before
    // it constructs its OpenWindow.
    void init() { UseBank(""); }

    void controlsCarryTheirNamesAndCaptions_data();
    void controlsCarryTheirNamesAndCaptions();
    void startsWithTheCardListAndTheFirstCardsLog();
    void openingTextsFollowCOSSupport();
    void failedQueryKeepsAnEmptySelectableCard();
    void nameSizeIsHeldToTheBuffer_data();
    void nameSizeIsHeldToTheBuffer();
    void namesAreLatin1();
    void noCardsReducesTheWindow_data();
    void noCardsReducesTheWindow();
    void switchingCardsShowsTheirViews();
    void logLineToUnselectedCardWaitsForItsSelection();
    void everyRefreshOfACOSCardWritesItsPort();
    void cosDataShowsEveryByte_data();
    void cosDataShowsEveryByte();
    void logViewFollowsGrowthAndUserTyping();
    void handlerErrorIsShownAndTheProgramGoesOn();
    void unexpectedBoxFailsTheTestAndIsClosed();
    void pulseTrainControlsDriveTheMonitor();
    void theMonitorFollowsTheCurrentCard();
    void programLinesCannotBeUndone();
    void tabMovesAlongTheChainFromTheLog();
    void minimumSizeKeepsEveryControlInView();
    void placementKeepsTheTitleBarOnScreen_data();
    void placementKeepsTheTitleBarOnScreen();
    void closeAbortsEveryCardsWait_data();
    void closeAbortsEveryCardsWait();
};

void MainWindowTest::controlsCarryTheirNamesAndCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Each row holds an object name and the exact caption expected, odd spaces included: "START "
    // ends in a blank. A changed caption must be changed here too.
    const char *const rows[][2] = {
        {"IRQButton", "Detect IRQs"},          {"AbortButton", "Abort IRQ Detect"},
        {"Label1", "&Offset:"},                {"Label2", "&Data:"},
        {"OffsetEdit", "0"},                   {"DataEdit", "FF"},
        {"Read32Button", "Read 32"},           {"Write32Button", "Write 32"},
        {"Read16Button", "Read 16"},           {"Write16Button", "Write 16"},
        {"Read8Button", "Read 8"},             {"Write8Button", "Write 8"},
        {"cbAutoOutMode", "cbAutoOutMode"},    {"Label4", "BIT FOR PULSE TEST "},
        {"Label3", "WARNING: ALL PORTS WILL BE  OUTPUTS"},
        {"PulseTrainAndMonitor", "START "},    {"stopregreadtimerbutton", "STOP"},
        {"IRQGroup", "IRQs"},                  {"RegisterGroup", " Register (Hex)"},
        {"GenIRQLabel", ""},                   {"COSDataLabel", ""},
    };
    // The object name doubles as the row name, so a failure names the control at fault.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void MainWindowTest::controlsCarryTheirNamesAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    // A plain card has no COS groups, so COSDataLabel stays empty as its row expects. With a COS
    // card it would show bytes such as "  00 00 00".
    UseBank("plain");
    OpenWindow window;
    QObject *control = window->findChild<QObject *>(name);
    // QVERIFY2 returns from the function when it fails, so a missing control is reported by name
    // and the null pointer is not used below.
    QVERIFY2(control, qPrintable(name));
    // A group box keeps its caption in "title"; the labels, edits, buttons and the check box keep
    // theirs in "text". Reading by property name lets one test serve all of them.
    const char *property = qobject_cast<QGroupBox *>(control) ? "title" : "text";
    QCOMPARE(control->property(property).toString(), caption);
}

void MainWindowTest::startsWithTheCardListAndTheFirstCardsLog()
{
    OpenWindow window;
    QCOMPARE(window->windowTitle(), QStringLiteral("KELDAX Sample"));
    // An entry is the card's name and its base in upper-case hex, padded to three digits: 0x020
    // reads [020].
    QCOMPARE(Entries(window->CardCombo),
             (QStringList{"KX-DIO48S (simulated)[300]", "KX-DIO24S (simulated)[2A0]", "KX-DIO96 (simulated)[020]"}));
    QCOMPARE(window->CardCombo->currentIndex(), 0);
    QCOMPARE(window->CurrentCard, 0);
    QCOMPARE(window->comboBitIndex->currentText(), QStringLiteral("C7"));
    QCOMPARE(window->comboBitIndex->count(), 24);
    QCOMPARE(window->Core().Cards().size(), std::size_t(3));
    QCOMPARE(window->Core().Cards()[0].Base, 0x300u);
    QCOMPARE(window->Core().Cards()[2].Base, 0x020u);
    // The view must match the first card's record in full, line ends included, without the user
    // having selected anything.
    QCOMPARE(Shown(*window.form), window->Core().Cards()[0].Log);
    QVERIFY(window->IRQGroup->isVisible());
    QVERIFY(!window->Core().Monitoring());
}

void MainWindowTest::openingTextsFollowCOSSupport()
{
    UseBank("cos2,cos1,plain,cos5");
    OpenWindow window;
    // The expected group counts, in the order of the bank string above: cos2 gives 2, plain gives
    // 0. The two must be changed together.
    const std::int32_t groups[] = {2, 1, 0, 5};
    for (int card = 0; card < 4; ++card) {
        const TCardData &record = window->Core().Cards()[std::size_t(card)];
        QCOMPARE(record.COSGroups, groups[card]);
        QCOMPARE(record.COSData.size(), std::size_t(groups[card]));
        // Only whether a card has groups decides its opening text, not how many: 1, 2 and 5 groups
        // all give cosOpening.
        QCOMPARE(record.Log, groups[card] ? logged::cosOpening : logged::genericOpening);
    }
}

void MainWindowTest::failedQueryKeepsAnEmptySelectableCard()
{
    // Set before the window opens, because the cards are queried during start-up. The second
    // argument makes card 1's query fail; nameSizeIsHeldToTheBuffer leaves it 0 and varies the
    // third.
    KSimSetQueryFault(1, 1, -1);
    OpenWindow window;
    // The list text still shows the name and 2A0 although the record below keeps base 0, so the
    // text cannot stand in for the record's base.
    QCOMPARE(window->CardCombo->itemText(1), QStringLiteral("Error getting data: KX-DIO24S (simulated)[2A0]"));
    const TCardData &record = window->Core().Cards()[1];
    QCOMPARE(record.Base, 0u);
    QCOMPARE(record.COSGroups, 0);
    QVERIFY(record.COSData.empty());
    QVERIFY(record.Log.isEmpty());

    // The failed card keeps its place in the list, so list index and card index stay equal for the
    // cards after it. Selecting it shows an empty log and, with 0 groups, no IRQ group.
    window->CardCombo->setCurrentIndex(1);
    QCOMPARE(window->CurrentCard, 1);
    QVERIFY(window->LogMemo->toPlainText().isEmpty());
    QVERIFY(window->IRQGroup->isHidden());
}

void MainWindowTest::nameSizeIsHeldToTheBuffer_data()
{
    QTest::addColumn<int>("nameSize");
    QTest::addColumn<int>("shownLength");
    // A size of n shows n - 1 characters, at most 255: 4 gives "NNN", while 256 and 100000 both
    // give 255. Sizes of 1 or less, negative ones included, give no name.
    QTest::newRow("0 gives no name") << 0 << 0;
    QTest::newRow("1 gives no name") << 1 << 0;
    QTest::newRow("negative gives no name") << -7 << 0;
    QTest::newRow("256 keeps 255") << 256 << 255;
    QTest::newRow("beyond the buffer keeps 255") << 100000 << 255;
    QTest::newRow("short size cuts the name") << 4 << 3;
}

void MainWindowTest::nameSizeIsHeldToTheBuffer()
{
    QFETCH(int, nameSize);
    QFETCH(int, shownLength);
    // Longer than the 255 characters that can be shown, so in each row the size or the buffer sets
    // the cut, not the end of the name.
    const QByteArray longName(300, 'N');
    KSimSetCardName(0, longName.constData());
    KSimSetQueryFault(0, 0, nameSize);
    OpenWindow window;
    QCOMPARE(window->CardCombo->itemText(0), QString(shownLength, u'N') + QStringLiteral("[300]"));
}

void MainWindowTest::namesAreLatin1()
{
    // The bytes E9 and C4 are é and Ä in Latin-1 but not valid UTF-8 here, so a UTF-8 reading
    // would fail the comparison. A hex escape runs on through any hex digits that follow; the "s"
    // ends the first one.
    KSimSetCardName(2, "M\xE9sure-\xC4");
    OpenWindow window;
    QCOMPARE(window->CardCombo->itemText(2), QStringLiteral("Mésure-Ä[020]"));
}

void MainWindowTest::noCardsReducesTheWindow_data()
{
    QTest::addColumn<QByteArray>("bank");
    QTest::addColumn<bool>("warned");
    QTest::newRow("legacy driver present") << QByteArray("none") << false;
    QTest::newRow("legacy driver absent") << QByteArray("none,nodriver") << true;
}

void MainWindowTest::noCardsReducesTheWindow()
{
    QFETCH(QByteArray, bank);
    QFETCH(bool, warned);
    UseBank(bank.constData());
    // Must exist before the window opens, since the warning comes up during start-up. In the first
    // row it stays empty, which proves that no box was shown.
    MessageBoxCatcher boxes;
    OpenWindow window;

    QCOMPARE(boxes.shown.size(), std::size_t(warned ? 1 : 0));
    if (warned) {
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Warning"));
        QCOMPARE(boxes.shown[0].text, QStringLiteral("ZANTONT.SYS not detected. Please copy ZANTONT.SYS into "
                                                     "[NT]/system32/drivers and re-run this sample."));
        QCOMPARE(boxes.shown[0].buttons, int(QMessageBox::Ok | QMessageBox::Cancel));
    }
    QCOMPARE(window->CardCombo->count(), 0);
    QVERIFY(window->Core().Cards().empty());
    QVERIFY(window->IRQGroup->isHidden());
    QCOMPARE(window->LogMemo->toPlainText(), logged::noCards);
    const QList<QWidget *> disabled = {window->IRQButton, window->AbortButton, window->GenIRQLabel,
                                       window->OffsetEdit, window->DataEdit, window->Label1,
                                       window->Read8Button, window->Write32Button};
    // Controls that need a card are checked one by one, so a failure names the control.
    for (QWidget *control : disabled)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // The pulse test controls stay usable without a card. IRQGroup belongs in this list although
    // it was found hidden above: isEnabled does not depend on visibility.
    const QList<QWidget *> enabled = {window->PulseTrainAndMonitor, window->stopregreadtimerbutton,
                                      window->cbAutoOutMode, window->comboBitIndex, window->Label3,
                                      window->Label4, window->IRQGroup, window->RegisterGroup};
    for (QWidget *control : enabled)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // With or without the driver, start-up reads port 61 exactly once by InPortB when there are no
    // cards.
    QCOMPARE(RecordedCallTexts("InPortB"), QStringList{"InPortB(61)"});
}

void MainWindowTest::switchingCardsShowsTheirViews()
{
    OpenWindow window;
    window->CardCombo->setCurrentIndex(2);
    QCOMPARE(window->CurrentCard, 2);
    QCOMPARE(Shown(*window.form), logged::genericOpening);
    QVERIFY(window->IRQGroup->isHidden());

    window.core->RecordIRQ(2, {});  // a card without COS still counts
    // RecordIRQ changes only the record, and setting a combo box to its current index sends no
    // signal. Going to card 1 and back forces the view of card 2 to be drawn again with its count.
    window->CardCombo->setCurrentIndex(1);
    window->CardCombo->setCurrentIndex(2);
    QCOMPARE(window->GenIRQLabel->text(), QStringLiteral("1 IRQ(s) detected"));

    window->CardCombo->setCurrentIndex(1);
    QCOMPARE(Shown(*window.form), logged::cosOpening);
    QVERIFY(window->IRQGroup->isVisible());
    QCOMPARE(window->COSDataLabel->text(), QStringLiteral("  00 00 00"));
    // A count of zero empties the label instead of showing "0 IRQ(s) detected", so card 2's text
    // must not linger.
    QVERIFY(window->GenIRQLabel->text().isEmpty());
    // characterCount includes the closing paragraph separator, so the last cursor position is one
    // less. The cursor at the end shows that the view opens on the newest line.
    QCOMPARE(window->LogMemo->textCursor().position(), window->LogMemo->document()->characterCount() - 1);
}

void MainWindowTest::logLineToUnselectedCardWaitsForItsSelection()
{
    OpenWindow window;
    const QString before = window->LogMemo->toPlainText();
    // Drops the calls made while opening, so the check below sees only what LogToCard causes.
    KSimClearCalls();
    window->LogToCard(1, QStringLiteral("for card 1"));
    QCOMPARE(window->LogMemo->toPlainText(), before);
    // A line for a card that is not selected goes into its record only: there is no refresh, hence
    // no port access.
    QVERIFY(RecordedCallTexts().isEmpty());
    QCOMPARE(LogLines(*window.form, 1).last(), QStringLiteral("for card 1"));

    window->CardCombo->setCurrentIndex(1);
    // The view is read directly here, without Shown, so its line end is a bare \n.
    QVERIFY(window->LogMemo->toPlainText().endsWith(QStringLiteral("for card 1\n")));
}

void MainWindowTest::everyRefreshOfACOSCardWritesItsPort()
{
    OpenWindow window;
    // The port is the card's base plus 0B: 300 gives 30B here, and 2A0 gives 2AB below. Opening
    // the window counts as one refresh of the first card.
    QCOMPARE(RecordedCallTexts("OutPortB"), QStringList{"OutPortB(30B,0)"});

    KSimClearCalls();
    window.core->RecordIRQ(0, {{0x01, 0xFF, 0x00}, {0x10, 0x20, 0x30}});
    QVERIFY(RecordedCallTexts("OutPortB").isEmpty());  // the refresh after an interrupt comes later
    window->LogToCard(0, QStringLiteral("line"));
    // Each group prints as two spaces and three bytes, so two groups make "  01 FF 00  10 20 30".
    // The data was recorded earlier but reaches the label only with this refresh.
    QCOMPARE(window->COSDataLabel->text(), QStringLiteral("  01 FF 00  10 20 30"));
    window->CardCombo->setCurrentIndex(1);
    window->CardCombo->setCurrentIndex(2);
    window->LogToCard(2, QStringLiteral("plain card: no port write"));
    // One write comes from the line logged to card 0 and one from selecting card 1. Selecting card
    // 2 and logging to it add none, because it has no COS groups.
    QCOMPARE(RecordedCallTexts("OutPortB"), (QStringList{"OutPortB(30B,0)", "OutPortB(2AB,0)"}));
}

void MainWindowTest::cosDataShowsEveryByte_data()
{
    QTest::addColumn<int>("groups");
    for (int groups = 1; groups <= 5; ++groups)
        QTest::addRow("%d group(s)", groups) << groups;
}

// Every byte in the widest hex digit of the label's font, so no luckily
// narrow data makes the label fit. Shown in full: each line within the
// label, the lines within its height, the label within its group box and
// clear of the Abort button.
void MainWindowTest::cosDataShowsEveryByte()
{
    QFETCH(int, groups);
    const QByteArray bank = "cos" + QByteArray::number(groups);
    UseBank(bank.constData());
    OpenWindow window;
    const QFontMetrics windowFont(window->font());
    const QString digits = QStringLiteral("0123456789ABCDEF");
    const auto widest = std::max_element(digits.begin(), digits.end(), [&](QChar a, QChar b) {
        return windowFont.horizontalAdvance(a) < windowFont.horizontalAdvance(b);
    });
    // Multiplying by 0x11 puts the digit in both halves of the byte: D is index 13, and 13 * 0x11
    // is 0xDD. If all digits are equally wide, the first one, 0, is used.
    const auto byte = std::uint8_t(digits.indexOf(*widest) * 0x11);
    // RecordIRQ alone does not redraw the label; the log line that follows does.
    window.core->RecordIRQ(0, TCOSData(std::size_t(groups), TCOSGroup{byte, byte, byte}));
    window->LogToCard(0, QStringLiteral("refresh"));

    const QLabel *label = window->COSDataLabel;
    const QString byteText = FormatHex(byte, 2);
    // Three bytes a group, so five groups need 15 matches. Without this check a shortened text
    // could pass the size checks below.
    QCOMPARE(label->text().count(byteText), 3 * groups);
    // Measured in the label's own font and only after the refresh, as it need not be the window
    // font that chose the digit.
    const QFontMetrics shown(label->font());
    const QRect room = label->contentsRect();
    const QStringList lines = label->text().split(u'\n');
    for (const QString &line : lines)
        QVERIFY2(shown.horizontalAdvance(line) <= room.width(),
                 qPrintable(QStringLiteral("\"%1\" is %2 pixels wide in a label of %3")
                                .arg(line)
                                .arg(shown.horizontalAdvance(line))
                                .arg(room.width())));
    QVERIFY2(shown.lineSpacing() * lines.size() <= room.height(),
             qPrintable(QStringLiteral("%1 line(s) of %2 pixels in a label %3 high")
                            .arg(lines.size())
                            .arg(shown.lineSpacing())
                            .arg(room.height())));
    // geometry() is relative to the parent widget. These comparisons hold only while the labels
    // and the Abort button are direct children of IRQGroup; after moving one into another
    // container, map the rectangles first.
    QVERIFY(window->IRQGroup->contentsRect().contains(label->geometry()));
    QVERIFY2(!label->geometry().intersects(window->AbortButton->geometry()), "the label covers the Abort button");
    QVERIFY(window->GenIRQLabel->geometry().bottom() < label->geometry().top());
}

void MainWindowTest::logViewFollowsGrowthAndUserTyping()
{
    OpenWindow window;
    // Adds enough lines to show that appending many times keeps view and record identical.
    for (int i = 0; i < 200; ++i)
        window->LogToCard(0, QStringLiteral("line %1").arg(i));
    QCOMPARE(Shown(*window.form), window->Core().Cards()[0].Log);

    // Typing changes the view but not the record. The next logged line must bring the view back to
    // the record, so "typed" is gone after it and the new line is not put behind it.
    QTest::keyClicks(window->LogMemo, QStringLiteral("typed"));
    QVERIFY(Shown(*window.form) != window->Core().Cards()[0].Log);
    window->LogToCard(0, QStringLiteral("after typing"));
    QCOMPARE(Shown(*window.form), window->Core().Cards()[0].Log);
    QCOMPARE(window->LogMemo->textCursor().position(), window->LogMemo->document()->characterCount() - 1);

    window->CardCombo->setCurrentIndex(1);
    // Logged while card 1 is in view, so only card 0's record grows; selecting card 0 again must
    // show the line.
    window->LogToCard(0, QStringLiteral("while card 1 is shown"));
    window->CardCombo->setCurrentIndex(0);
    QCOMPARE(Shown(*window.form), window->Core().Cards()[0].Log);
}

void MainWindowTest::handlerErrorIsShownAndTheProgramGoesOn()
{
    OpenWindow window;
    window->DataEdit->clear();
    QTest::keyClicks(window->DataEdit, QStringLiteral("<b>1<img src=x>"));
    KSimClearCalls();
    {
        // The catcher lives only in this block. The later click with valid data runs without it,
        // so a box there would be left to the fixture's watchdog.
        MessageBoxCatcher boxes;
        QTest::mouseClick(window->Write8Button, Qt::LeftButton);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, QStringLiteral("KELDAX Sample"));
        // Markup the user typed is shown as typed, not rendered.
        QCOMPARE(boxes.shown[0].text, QStringLiteral("'$<b>1<img src=x>' is not a valid integer value."));
        QCOMPARE(boxes.shown[0].format, Qt::PlainText);
        QCOMPARE(boxes.shown[0].icon, int(QMessageBox::Critical));
    }
    // The conversion fails before the port is touched, so no write is recorded, and the edit keeps
    // its text for the user to correct.
    QVERIFY(RecordedCallTexts("RelOutPortB").isEmpty());
    QCOMPARE(window->DataEdit->text(), QStringLiteral("<b>1<img src=x>"));

    window->DataEdit->setText(QStringLiteral("5"));
    QTest::mouseClick(window->Write8Button, Qt::LeftButton);
    // Card 0, offset 0 from the untouched OffsetEdit, data 5: the handler works again after the
    // error.
    QCOMPARE(RecordedCallTexts("RelOutPortB"), QStringList{"RelOutPortB(0,0,5)"});
}

// START reads the bit list and the check box, clears the count label with
// its first line, and leaves the monitor to the timer, which ends it by
// itself; STOP logs its lines whenever it is clicked.
// The window fixture's guard against a test hanging in a box nobody answers.
void MainWindowTest::unexpectedBoxFailsTheTestAndIsClosed()
{
    OpenWindow window;
    window->DataEdit->setText(QStringLiteral("xyz"));
    // The expectation applies to the next check made, which is the watchdog's, while click() is
    // still held in the box. If no box came up, it would fall on the QVERIFY below, and its pass
    // would be reported as unexpected.
    QEXPECT_FAIL("", "the watchdog fails this test, naming the box's text", Continue);
    window->Write8Button->click();
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::pulseTrainControlsDriveTheMonitor()
{
    OpenWindow window;
    for (int irq = 0; irq < 3; ++irq)
        window.core->RecordIRQ(0, TCOSData(2));
    // Called directly because RecordIRQ leaves the label alone; this shows the count that START
    // must then clear.
    window->CardComboChange();
    QCOMPARE(window->GenIRQLabel->text(), QStringLiteral("3 IRQ(s) detected"));
    window->comboBitIndex->setCurrentIndex(0);
    window->cbAutoOutMode->setChecked(true);
    // The line count before the click lets mid() pick out just the lines START adds.
    const qsizetype before = LogLines(*window.form, 0).size();

    QTest::mouseClick(window->PulseTrainAndMonitor, Qt::LeftButton);
    const QStringList started = LogLines(*window.form, 0).mid(before);
    QCOMPARE(started.first(), QStringLiteral("Resetting via write to $FC"));
    QVERIFY(started.contains(QStringLiteral("Turning on Auto Out Mode by writing $01 at $2D")));
    // Index 0 of the bit list, set above, is A0; this line shows that the choice was read.
    QVERIFY(started.contains(QStringLiteral("configuring for bit A0 via $0100")));
    QCOMPARE(window->GenIRQLabel->text(), QString());
    // Keeps the event loop running so that the timer can tick, and gives up after five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Core().Monitoring(), 5000);
    QCOMPARE(LogLines(*window.form, 0).last(), QStringLiteral("  last read $00000000 from GO/DONE status"));

    QTest::mouseClick(window->stopregreadtimerbutton, Qt::LeftButton);
    // STOP is clicked when the monitor has already ended, and still logs both its lines at the end
    // of card 0's log.
    QCOMPARE(LogLines(*window.form, 0).mid(LogLines(*window.form, 0).size() - 2),
             (QStringList{QStringLiteral("  stopped reading $50"),
                          QStringLiteral("  last read $00000000 from GO/DONE status")}));
    QVERIFY(Shown(*window.form).endsWith(QStringLiteral("GO/DONE status\r\n")));
}

// START runs on the current card; a card chosen afterwards is the one each
// tick reads, and where STOP's lines go.
void MainWindowTest::theMonitorFollowsTheCurrentCard()
{
    OpenWindow window;
    window->CardCombo->setCurrentIndex(1);
    QTest::mouseClick(window->PulseTrainAndMonitor, Qt::LeftButton);
    QVERIFY(window->Core().Monitoring());
    // A copy of card 1's log taken after START, to prove below that later ticks add nothing to it.
    const QStringList card1 = LogLines(*window.form, 1);
    // Cleared right before the change of card, so that an earlier read of card 1 cannot count
    // against the check at the end.
    KSimClearCalls();

    window->CardCombo->setCurrentIndex(2);  // a plain card, no train running: the status reads 0
    QTRY_VERIFY_WITH_TIMEOUT(!window->Core().Monitoring(), 5000);
    QCOMPARE(LogLines(*window.form, 1), card1);
    QCOMPARE(LogLines(*window.form, 2).last(), QStringLiteral("  last read $00000000 from GO/DONE status"));
    const QStringList reads = RecordedCallTexts("RelInPortL");
    // Filtering leaves the count unchanged only if each recorded read was for card 2 at 50.
    QCOMPARE(reads.filter(QStringLiteral("RelInPortL(2,50)")).size(), reads.size());
}

void MainWindowTest::programLinesCannotBeUndone()
{
    OpenWindow window;
    window->LogMemo->setFocus();
    window->LogToCard(0, QStringLiteral("first"));
    window->LogToCard(0, QStringLiteral("second"));
    const QString logged = Shown(*window.form);
    // Lines written by the program leave nothing to undo, so Ctrl+Z cannot remove them and make
    // the view differ from the record.
    QCOMPARE(window->LogMemo->document()->availableUndoSteps(), 0);
    QTest::keyClick(window->LogMemo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Shown(*window.form), logged);

    // What the user types stays editable.
    QTest::keyClicks(window->LogMemo, QStringLiteral("note"));
    QVERIFY(Shown(*window.form).endsWith(QStringLiteral("note")));
    // Characters typed in one run merge into a single undo step, so one Ctrl+Z removes all of
    // "note" and stops at the logged text.
    QTest::keyClick(window->LogMemo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Shown(*window.form), logged);
}

void MainWindowTest::tabMovesAlongTheChainFromTheLog()
{
    OpenWindow window;
    window->activateWindow();
    // QApplication reports a focus widget only while one of its windows is active, so the focus
    // checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    window->LogMemo->setFocus();
    const QString before = window->LogMemo->toPlainText();

    QTest::keyClick(window->LogMemo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->CardCombo);
    // The view must pass Tab on as a focus change; an unchanged text shows that no tab character
    // was inserted.
    QCOMPARE(window->LogMemo->toPlainText(), before);
    QTest::keyClick(window->CardCombo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->IRQButton);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so both are sent here.
    QTest::keyClick(window->IRQButton, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window->CardCombo);
    QTest::keyClick(window->CardCombo, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window->LogMemo);

    // Alt+D and Alt+O are the mnemonics of the labels "&Data:" and "&Offset:", which pass the
    // focus to their edits. The keys go to the window because a mnemonic works from wherever the
    // focus is.
    QTest::keyClick(window.form.get(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window->DataEdit);
    QTest::keyClick(window.form.get(), Qt::Key_O, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window->OffsetEdit);
}

void MainWindowTest::minimumSizeKeepsEveryControlInView()
{
    OpenWindow window;
    // Qt raises a size below the minimum to the minimum, so this gives the smallest window a user
    // can make.
    window->resize(1, 1);
    // Lets pending layout events run; before that the controls may still have their old positions.
    QTest::qWait(0);
    const QRect client = window->rect();
    QVERIFY(client.width() > 1 && client.height() > 1);
    for (const QWidget *control : window->ControlPanel->findChildren<QWidget *>()) {
        if (control->window() != window.form.get())
            continue;  // a drop-down list's popup is a window of its own
        // A control's position is relative to its parent, so it is mapped to the window before it
        // is compared with the client area.
        const QRect inWindow(control->mapTo(window.form.get(), QPoint(0, 0)), control->size());
        QVERIFY2(client.contains(inWindow),
                 qPrintable(control->objectName() + u' ' + control->metaObject()->className()));
    }
}

void MainWindowTest::placementKeepsTheTitleBarOnScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("client");
    const QSize wanted(732, 540);  // minimum 400 x 513, frame 4, 30, 4, 4: as below
    // The frame adds 8 to the width and 34 to the height: 740 x 574. Centred, that gives (1920 -
    // 740) / 2 = 590 and (1080 - 574) / 2 = 253.
    QTest::newRow("roomy screen: centred, as designed")
        << QRect(0, 0, 1920, 1080) << QPoint(590, 253) << wanted;
    // Only 512 - 34 = 478 is left for the client, less than the minimum, so the height stops at
    // 513. The framed window is then 547 high; it is held at the top edge and runs off the bottom,
    // not the title bar.
    QTest::newRow("1366x768 at 150%: shrunk to fit")
        << QRect(0, 0, 911, 512) << QPoint(85, 0) << QSize(732, 513);
    QTest::newRow("panel at the top: kept below it")
        << QRect(0, 40, 1024, 500) << QPoint(142, 40) << QSize(732, 513);
    // The offsets are taken from the available area's own corner, so 1920 is added to (1280 - 740)
    // / 2 = 270.
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1280, 1024) << QPoint(1920 + 270, 225) << wanted;
}

void MainWindowTest::placementKeepsTheTitleBarOnScreen()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, position);
    QFETCH(QSize, client);
    const WindowPlacement placement = PlaceWindow({732, 540}, {400, 513}, {4, 30, 4, 4}, available);
    QCOMPARE(placement.framePosition, position);
    QCOMPARE(placement.clientSize, client);
}

void MainWindowTest::closeAbortsEveryCardsWait_data()
{
    QTest::addColumn<QByteArray>("bank");
    QTest::addColumn<QStringList>("calls");
    // The whole list is compared, so closing must ask for the card count, abort the cards in index
    // order and make no other recorded call.
    QTest::newRow("three cards") << QByteArray("")
                                 << QStringList{"GetNumCards()", "AbortRequest(0)", "AbortRequest(1)", "AbortRequest(2)"};
    QTest::newRow("no cards") << QByteArray("none") << QStringList{"GetNumCards()"};
}

void MainWindowTest::closeAbortsEveryCardsWait()
{
    QFETCH(QByteArray, bank);
    QFETCH(QStringList, calls);
    UseBank(bank.constData());
    OpenWindow window;
    // Drops the calls made while opening, which would otherwise stand before those of the close.
    KSimClearCalls();
    QVERIFY(window->close());
    QCOMPARE(RecordedCallTexts(), calls);
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
