// Interrupt detection on real worker threads over the simulated cards: what
// each way out of a wait logs, where interrupts land, and that closing the
// window ends every worker without waiting for any of them.
#include "irq/irq_workers.h"
#include "tests/child_program.h"
#include "tests/sim_bank_support.h"
#include "tests/window_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <array>

using namespace kcards;
using namespace kirq;
using namespace kui;

namespace {

// Several seconds: these conditions hold within milliseconds unless broken.
constexpr int Eventually = 5000;

const QString &detectingText = logged::detecting;
const QString &abortingText = logged::aborting;
const QString &nothingToAbortText = logged::nothingToAbort;
const QString &abortedText = logged::aborted;
const QString &pendingText = logged::alreadyPending;
const QString &driverErrorText = logged::driverError;


// Clicks "Detect IRQs" on a card without a waiting worker; true once the new
// worker waits in the driver.
bool Detect(const OpenWindow &window, int card)
{
    SelectLeavingCurrentElsewhere(window, card);
    window->IRQButton->click();
    // qWaitFor keeps the event loop running while it polls, so hand-offs from workers still get
    // through. The count must be 0 before the click: with a wait already pending the condition
    // would hold at once and say nothing about the new worker.
    return QTest::qWaitFor([&] { return KSimPendingWaits(card) == 1; }, Eventually);
}

// The log lines a card gained since `before` lines.
QStringList NewLines(const OpenWindow &window, int card, qsizetype before)
{
    return LogLines(*window.form, card).mid(before);
}

// One interrupt with these bytes, as many as the card's groups hold.
template <std::size_t size>
void Inject(int card, const std::array<std::uint8_t, size> &bytes)
{
    KSimInjectIRQ(card, bytes.data(), std::int32_t(bytes.size()));
}

// Keeps the nested braces inside a call's parentheses, where their commas do not split the
// arguments of QCOMPARE.
TCOSData Groups(std::initializer_list<TCOSGroup> groups)
{
    return TCOSData(groups);
}

}  // namespace

// Each test opens a window, starts detection through its button and then plays the hardware or a
// second program against the waiting worker. Workers report through the event loop of the test's
// own thread, so their results are awaited with the QTRY macros, which keep that loop turning,
// while a plain QCOMPARE marks what must already hold when a call returns. Log checks look only at
// lines added after a count taken beforehand, so where that count is taken decides which lines are
// expected.
class IRQDetectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    void init() { UseBank(""); }
    // The core, gone with its window, has ended every wait it started.
    void cleanup()
    {
        // Runs after the test's local window is destroyed, and after a failed test too, so a wait
        // left behind is reported with the test that left it.
        for (int card = 0; card < 3; ++card)
            QCOMPARE(KSimPendingWaits(card), 0);
    }

    void detectThenAbortLogsThreeLines();
    void abortWithNothingPendingTouchesNoWorker();
    void abortEndsADetectionCaughtInItsHandOff();
    void secondDetectEndsAtOnceWhileTheFirstKeepsWaiting();
    void everyEndOfAWaitIsLogged_data();
    void everyEndOfAWaitIsLogged();
    void interruptsOnTheSelectedCardShowAtOnce();
    void interruptsOnAnotherCardShowWhenSelected();
    void changesMadeByOtherProgramsShow();
    void abortFromAnotherProgramEndsTheDetection();
    void recordKeepsOneGroupPerCOSGroup_data();
    void recordKeepsOneGroupPerCOSGroup();
    void withoutCardsTheButtonsDoNothing();
    void closingAbortsTheWait();
    void closingWhileWorkersWaitEndsThemAll_data();
    void closingWhileWorkersWaitEndsThemAll();
    void detectAbortCyclesLeaveNoWorkerBehind();
};

void IRQDetectionTest::detectThenAbortLogsThreeLines()
{
    OpenWindow window;
    // Counted before the click, because the click itself logs the first of the three lines.
    const qsizetype before = LogLines(*window.form, 0).size();
    QVERIFY(Detect(window, 0));
    SelectLeavingCurrentElsewhere(window, 0);
    window->AbortButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(NewLines(window, 0, before), QStringList({detectingText, abortingText, abortedText}),
                              Eventually);
    QCOMPARE(window->CurrentCard, 0);
    // The worker's last log line and its removal from the live count are separate events, so the
    // second needs a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), Eventually);
}

void IRQDetectionTest::abortWithNothingPendingTouchesNoWorker()
{
    OpenWindow window;
    // The worker on card 1 is the bystander: an abort on card 0 must leave its wait, its log and
    // its thread alone.
    QVERIFY(Detect(window, 1));
    const QStringList card1Log = LogLines(*window.form, 1);
    const qsizetype before = LogLines(*window.form, 0).size();
    // Drops the calls made while opening and detecting, so the list compared below holds the abort
    // click's calls alone.
    KSimClearCalls();

    SelectLeavingCurrentElsewhere(window, 0);
    window->AbortButton->click();

    QCOMPARE(NewLines(window, 0, before), QStringList{nothingToAbortText});
    // The driver is still asked, exactly once and for the selected card; it is its answer that
    // leads to the "nothing to abort" line.
    QCOMPARE(RecordedCallTexts("AbortRequest"), QStringList{u"AbortRequest(0)"_qs});
    QTest::qWait(50);  // room for a wrongly woken worker to report
    QCOMPARE(KSimPendingWaits(1), 1);
    QCOMPARE(LogLines(*window.form, 1), card1Log);
    QCOMPARE(window.core->LiveIRQWorkers(), std::size_t(1));
}

// In a storm of interrupts the worker is nearly always inside a hand-off,
// waiting for the very thread that runs the click, with no wait pending for
// AbortRequest to end. Abort must stop it all the same.
void IRQDetectionTest::abortEndsADetectionCaughtInItsHandOff()
{
    OpenWindow window;
    QVERIFY(Detect(window, 0));
    KSimSetAutoIRQ(0, KSIM_STORM);
    const TCardData &card = window->Core().Cards()[0];
    // More than ten interrupts show that the storm is running and the worker is going round its
    // loop before the click comes.
    QTRY_VERIFY_WITH_TIMEOUT(card.IRQCount > 10, Eventually);
    const qsizetype before = LogLines(*window.form, 0).size();
    // Hand-offs are counted on this thread, so the number cannot move between this read and the
    // click as long as no events are processed in between.
    const std::int32_t countAtAbort = card.IRQCount;

    window->AbortButton->click();
    QCOMPARE(NewLines(window, 0, before), QStringList{abortingText});
    QTRY_COMPARE_WITH_TIMEOUT(NewLines(window, 0, before), QStringList({abortingText, abortedText}), Eventually);
    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), Eventually);
    // At most the interrupt already handed over is counted.
    QVERIFY2(card.IRQCount <= countAtAbort + 1, qPrintable(u"%1 -> %2"_qs.arg(countAtAbort).arg(card.IRQCount)));
    KSimSetAutoIRQ(0, 0);
}

void IRQDetectionTest::secondDetectEndsAtOnceWhileTheFirstKeepsWaiting()
{
    OpenWindow window;
    const qsizetype before = LogLines(*window.form, 0).size();
    QVERIFY(Detect(window, 0));
    SelectLeavingCurrentElsewhere(window, 0);
    // A plain click and not Detect, whose condition is already met by the first worker's wait.
    window->IRQButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(NewLines(window, 0, before), QStringList({detectingText, detectingText, pendingText}),
                              Eventually);
    // One wait is left and it is the first worker's: the refused worker must not take it down on
    // its way out.
    QCOMPARE(KSimPendingWaits(0), 1);

    Inject(0, std::array<std::uint8_t, 6>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    QTRY_COMPARE_WITH_TIMEOUT(window->Core().Cards()[0].IRQCount, 1, Eventually);
    // Bytes arrive in one run and are split three to a group, so the fourth, 0x44, opens the
    // second group.
    QCOMPARE(window->Core().Cards()[0].COSData, Groups({{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}}));
    QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, Eventually);  // and waits for the next
}

// Codes 995 and 1 have texts of their own; 5 and 31 are two different failures that share the
// general one.
void IRQDetectionTest::everyEndOfAWaitIsLogged_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("text");
    QTest::newRow("aborted") << 995 << abortedText;
    QTest::newRow("already pending") << 1 << pendingText;
    QTest::newRow("driver error") << 5 << driverErrorText;
    QTest::newRow("another driver error") << 31 << driverErrorText;
}

void IRQDetectionTest::everyEndOfAWaitIsLogged()
{
    QFETCH(int, errorCode);
    QFETCH(QString, text);
    OpenWindow window;
    QVERIFY(Detect(window, 1));
    SelectLeavingCurrentElsewhere(window, 0);  // the report goes to the worker's card, not the selected one
    // Taken after Detect, so the "detecting" line is already behind it and the end report is the
    // single new line.
    const qsizetype before = LogLines(*window.form, 1).size();

    // The worker is already waiting and no interrupt is injected, so this code alone has to end
    // that wait.
    KSimFailNextWait(1, errorCode);

    QTRY_COMPARE_WITH_TIMEOUT(NewLines(window, 1, before), QStringList{text}, Eventually);
    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), Eventually);
}

void IRQDetectionTest::interruptsOnTheSelectedCardShowAtOnce()
{
    OpenWindow window;
    QVERIFY(Detect(window, 0));
    const QStringList log = LogLines(*window.form, 0);

    Inject(0, std::array<std::uint8_t, 6>{0xFF, 0x00, 0x80, 0x01, 0x02, 0x03});
    QTRY_COMPARE_WITH_TIMEOUT(window->GenIRQLabel->text(), u"1 IRQ(s) detected"_qs, Eventually);
    // Once the count shows, the bytes must show with it, so this is compared without waiting. Two
    // spaces precede each group of three.
    QCOMPARE(window->COSDataLabel->text(), u"  FF 00 80  01 02 03"_qs);
    Inject(0, std::array<std::uint8_t, 6>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    // The count adds up while the bytes are replaced: only the latest interrupt's data stays
    // visible.
    QTRY_COMPARE_WITH_TIMEOUT(window->GenIRQLabel->text(), u"2 IRQ(s) detected"_qs, Eventually);
    QCOMPARE(window->COSDataLabel->text(), u"  01 02 03  04 05 06"_qs);

    QCOMPARE(LogLines(*window.form, 0), log);  // shown without a word in the log
}

void IRQDetectionTest::changesMadeByOtherProgramsShow()
{
    OpenWindow window;
    QVERIFY(Detect(window, 0));
    // The bank is the window's and theirs alike, as real cards would be.
    QCOMPARE(RunProgram(QStringLiteral(KELDAX_SIM_COMMAND_PATH), {"irq", "0", "11", "22", "33", "44", "55", "66"}).exitCode,
             0);
    QTRY_COMPARE_WITH_TIMEOUT(window->GenIRQLabel->text(), u"1 IRQ(s) detected"_qs, Eventually);
    QCOMPARE(window->COSDataLabel->text(), u"  11 22 33  44 55 66"_qs);
    // Offset 4 is port A of group 1, as offset 3 is group 0's control register. The write changes
    // that one byte from 44 to A5 and raises an interrupt, which is why the count reaches 2 with
    // the other five bytes kept.
    QCOMPARE(RunProgram(QStringLiteral(KELDAXCTL_PATH), {"write", "0", "4", "a5", "-w", "8"}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->GenIRQLabel->text(), u"2 IRQ(s) detected"_qs, Eventually);
    QCOMPARE(window->COSDataLabel->text(), u"  11 22 33  A5 55 66"_qs);
}

void IRQDetectionTest::abortFromAnotherProgramEndsTheDetection()
{
    OpenWindow window;
    const qsizetype before = LogLines(*window.form, 0).size();
    QVERIFY(Detect(window, 0));
    // keldaxctl abort from a second terminal, on the window's bank.
    const ProgramResult aborted = RunProgram(QStringLiteral(KELDAXCTL_PATH), {"abort", "0"});
    QCOMPARE(aborted.exitCode, 0);
    // No "aborting" line here: that one belongs to the window's own button, which nobody clicked.
    QTRY_COMPARE_WITH_TIMEOUT(NewLines(window, 0, before), QStringList({detectingText, abortedText}), Eventually);
    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), Eventually);
    // The detection has ended by now, so a second abort finds no wait and the program reports it
    // with exit code 1.
    QCOMPARE(RunProgram(QStringLiteral(KELDAXCTL_PATH), {"abort", "0"}).exitCode, 1);
}

void IRQDetectionTest::interruptsOnAnotherCardShowWhenSelected()
{
    OpenWindow window;
    QVERIFY(Detect(window, 0));
    // Card 0 keeps its worker while card 1 is on display, so the interrupts below must reach the
    // record without touching the labels.
    SelectLeavingCurrentElsewhere(window, 1);
    const QStringList card0Log = LogLines(*window.form, 0);

    Inject(0, std::array<std::uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    // Waiting for the first count before injecting again makes these two separate hand-offs, the
    // second overwriting the first one's bytes.
    QTRY_COMPARE_WITH_TIMEOUT(window->Core().Cards()[0].IRQCount, 1, Eventually);
    Inject(0, std::array<std::uint8_t, 6>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    QTRY_COMPARE_WITH_TIMEOUT(window->Core().Cards()[0].IRQCount, 2, Eventually);

    QCOMPARE(window->Core().Cards()[0].COSData, Groups({{0x01, 0x02, 0x03}, {0x04, 0x05, 0x06}}));
    QCOMPARE(LogLines(*window.form, 0), card0Log);
    QTest::qWait(50);  // a refresh of the wrong card would have come by now
    QCOMPARE(window->Core().Cards()[1].IRQCount, 0);
    QCOMPARE(window->GenIRQLabel->text(), QString());
    QCOMPARE(window->COSDataLabel->text(), u"  00 00 00"_qs);

    SelectLeavingCurrentElsewhere(window, 0);
    // Compared at once after the selection: the labels are filled from the stored record, with no
    // new interrupt needed.
    QCOMPARE(window->GenIRQLabel->text(), u"2 IRQ(s) detected"_qs);
    QCOMPARE(window->COSDataLabel->text(), u"  01 02 03  04 05 06"_qs);
}

// The card fixes how many groups its record has, two on card 0, one on card 1 and none on card 2,
// whatever arrives. Surplus groups are dropped and missing ones become zeros.
void IRQDetectionTest::recordKeepsOneGroupPerCOSGroup_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<TCOSData>("data");
    QTest::addColumn<TCOSData>("kept");
    QTest::newRow("as many groups") << 0 << Groups({{1, 2, 3}, {4, 5, 6}}) << Groups({{1, 2, 3}, {4, 5, 6}});
    QTest::newRow("more groups") << 1 << Groups({{1, 2, 3}, {4, 5, 6}}) << Groups({{1, 2, 3}});
    QTest::newRow("fewer groups") << 0 << Groups({{7, 8, 9}}) << Groups({{7, 8, 9}, {0, 0, 0}});
    QTest::newRow("card without COS") << 2 << Groups({{1, 2, 3}}) << TCOSData{};
}

void IRQDetectionTest::recordKeepsOneGroupPerCOSGroup()
{
    QFETCH(int, card);
    QFETCH(TCOSData, data);
    QFETCH(TCOSData, kept);
    OpenWindow window;
    const TCardData &record = window->Core().Cards()[std::size_t(card)];
    // Fills the record with 0xEE first, so that bytes left over from an earlier interrupt would
    // show. In the row with fewer groups the second group must turn to 0, not stay 0xEE.
    window.core->RecordIRQ(card, TCOSData(record.COSData.size(), TCOSGroup{0xEE, 0xEE, 0xEE}));

    window.core->RecordIRQ(card, data);

    // The filling call counts as an interrupt too, hence 2, and it does so even on the card that
    // stores no bytes.
    QCOMPARE(record.IRQCount, 2);
    QCOMPARE(window->Core().Cards()[std::size_t(card)].COSData, kept);
}

void IRQDetectionTest::withoutCardsTheButtonsDoNothing()
{
    // Takes the place of the bank chosen in init, and must come before the window opens.
    UseBank("none");
    OpenWindow window;
    // The handlers are called directly because click() does nothing on a disabled button, which
    // would leave their own checks untested.
    window->IRQButtonClick();
    window->AbortButtonClick();
    window.core->RecordIRQ(0, Groups({{1, 2, 3}}));
    // With no cards both 0 and -1 are outside the list, one just past its end and one before its
    // start; neither may be used as an index.
    window.core->RecordIRQ(-1, Groups({{1, 2, 3}}));
    QCOMPARE(window.core->LiveIRQWorkers(), std::size_t(0));
    QCOMPARE(RecordedCallTexts("AbortRequest"), QStringList());
}

void IRQDetectionTest::closingAbortsTheWait()
{
    OpenWindow window;
    const qsizetype before = LogLines(*window.form, 1).size();
    QVERIFY(Detect(window, 1));
    QVERIFY(window->close());
    // The window is gone from the screen but not yet destroyed, so the end
    // report still runs.
    QTRY_COMPARE_WITH_TIMEOUT(NewLines(window, 1, before), QStringList({detectingText, abortedText}), Eventually);
}

void IRQDetectionTest::closingWhileWorkersWaitEndsThemAll_data()
{
    QTest::addColumn<bool>("storm");
    QTest::newRow("waiting") << false;
    // Workers caught in hand-offs the closed window will never run.
    QTest::newRow("interrupt storm") << true;
}

void IRQDetectionTest::closingWhileWorkersWaitEndsThemAll()
{
    QFETCH(bool, storm);
    // Where the workers stand when the window closes differs from run to run, so many rounds are
    // needed to meet the rare moments.
    for (int round = 0; round < 100; ++round) {
        {
            OpenWindow window;
            QVERIFY(Detect(window, 0));
            QVERIFY(Detect(window, 1));
            window->IRQButton->click();  // a second worker on card 1, refused by the driver
            if (storm) {
                KSimSetAutoIRQ(0, KSIM_STORM);
                KSimSetAutoIRQ(1, KSIM_STORM);
                // Both counts must have moved before closing, so that each worker is known to be
                // in the storm and not still in its first wait.
                QTRY_VERIFY_WITH_TIMEOUT(window->Core().Cards()[0].IRQCount > 0 && window->Core().Cards()[1].IRQCount > 0,
                                         Eventually);
            }
            QVERIFY(window->close());
            QVERIFY(!window->isVisible());
        }  // destroys the window, then the core, which stops the workers
        // Switched off only after the window and core are gone, so the teardown has to cope with
        // interrupts that keep coming.
        KSimSetAutoIRQ(0, 0);
        KSimSetAutoIRQ(1, 0);
        // No waiting here: when the core's destructor returns, no wait may be pending any more.
        QCOMPARE(KSimPendingWaits(0), 0);
        QCOMPARE(KSimPendingWaits(1), 0);
    }
}

void IRQDetectionTest::detectAbortCyclesLeaveNoWorkerBehind()
{
    OpenWindow window;
    const auto cycle = [&] {
        if (!Detect(window, 0))
            return false;
        const qsizetype before = LogLines(*window.form, 0).size();
        window->AbortButton->click();
        return QTest::qWaitFor([&] { return NewLines(window, 0, before).size() == 2; }, Eventually);
    };
    for (int round = 0; round < 1001; ++round)
        QVERIFY2(cycle(), qPrintable(u"round %1"_qs.arg(round)));

    QTRY_COMPARE_WITH_TIMEOUT(window.core->LiveIRQWorkers(), std::size_t(0), Eventually);
    // Every worker's thread, not only its report, ends: the last one's with
    // its last steps, the others' joined as the next detection started.
    QTRY_COMPARE_WITH_TIMEOUT(RunningThreads(IRQWorkerThreadName), qsizetype(0), Eventually);
    QCOMPARE(LogLines(*window.form, 0).count(abortedText), 1001);
}

// These tests open real widgets, so they need the full application object that this macro creates.
QTEST_MAIN(IRQDetectionTest)
#include "irq_detection_test.moc"
