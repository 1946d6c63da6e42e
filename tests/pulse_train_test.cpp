// START's register sequence, the GO/DONE monitor and STOP, on simulated cards.
#include "tests/test_support.h"
#include "tests/window_support.h"

#include "cards/hex.h"
#include "cards/precise_timer.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

// Driver calls and one card's new log lines ("log " + line), in the order
// they happened. The port writes of the view's refreshes are left out: they
// belong to the view, not to the sequence under test.
class Trace {
public:
    Trace(TMainForm &form, int card) : form_(form), card_(card), seen_(LogLines(form, card).size())
    {
        KSimClearCalls();
        // The log view changes in step with the selected card's log, before
        // the refresh's own driver calls.
        QObject::connect(form.LogMemo, &QPlainTextEdit::textChanged, &context_, [this] {
            const QStringList lines = LogLines(form_, card_);
            for (; seen_ < lines.size(); ++seen_)
                logged_.push_back({KSimCallCount(), QStringLiteral("log ") + lines[seen_]});
        });
    }

    QStringList Lines() const
    {
        const QStringList calls = RecordedCallTexts();
        QStringList lines;
        std::size_t next = 0;
        for (qsizetype i = 0; i <= calls.size(); ++i) {
            for (; next < logged_.size() && logged_[next].callsBefore <= i; ++next)
                lines << logged_[next].line;
            if (i < calls.size() && !calls[i].startsWith(QLatin1String("OutPortB(")))
                lines << calls[i];
        }
        return lines;
    }

private:
    struct Logged {
        qsizetype callsBefore;
        QString line;
    };
    TMainForm &form_;
    int card_;
    qsizetype seen_;
    std::vector<Logged> logged_;
    QObject context_;
};

// A train on a bit of card 0 that runs for half a minute, so the status
// register shows the bit throughout a test.
void StartLongTrain(int bit)
{
    const std::int32_t bank = keldax::PulseBank(bit);
    RelOutPortB(0, bank + keldax::BankPulseCount, 0xFF);
    RelOutPort(0, bank + keldax::BankInactiveTime, 0xFFFF);
    RelOutPort(0, bank + keldax::BankActiveTime, 0xFFFF);
    RelOutPortL(0, keldax::RegGoDone, std::int32_t(keldax::GoMask(bit)));
}

constexpr int bitB0 = 8;

void StartLongTrainOnB0()
{
    StartLongTrain(bitB0);
}

// What the latest read of the GO/DONE register returned.
std::uint32_t LastStatusRead()
{
    const std::vector<KSimCall> calls = RecordedCalls();
    const auto read = std::find_if(calls.rbegin(), calls.rend(), [](const KSimCall &call) {
        return std::strcmp(call.function, "RelInPortL") == 0 && call.args[1] == keldax::RegGoDone;
    });
    return read == calls.rend() ? 0 : std::uint32_t(read->result);
}

constexpr int bitC7 = 23;

const QStringList stopLinesAfterZero = {
    u"log   stopped reading $50"_qs,
    u"RelInPortL(0,50)"_qs,
    u"log   last read $00000000 from GO/DONE status"_qs,
};

}  // namespace

class PulseTrainTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startRunsTheRegisterSequence_data();
    void startRunsTheRegisterSequence();
    void autoOutIsReadAgainBeforeTheGoBit();
    void tickLogsOnlyChangesAndStopsAtZero_data();
    void tickLogsOnlyChangesAndStopsAtZero();
    void stopAlwaysLogsAndReadsTheStatus_data();
    void stopAlwaysLogsAndReadsTheStatus();
    void startClearsTheInterruptCount();
    void fullRunEndsByItself();
    void selectingAnotherCardMovesTheMonitor();
    void withoutCardsNothingReachesTheDriver();
};

void PulseTrainTest::initTestCase()
{
    NameTheApplication();
}

void PulseTrainTest::init()
{
    UseBank("");
}

void PulseTrainTest::startRunsTheRegisterSequence_data()
{
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("autoOut");
    QTest::addColumn<QStringList>("bitSetup");
    QTest::addColumn<QStringList>("trainStart");

    const QStringList a0 = {
        u"log configuring for bit A0 via $0100"_qs,
        u"log configuring Pulse Count to $45 by writing $45 to regbank+8"_qs,
        u"RelOutPortB(0,108,45)"_qs,
        u"log configuring Pulse Inactive duration by writing 16-bits to regbank+$20"_qs,
        u"RelOutPort(0,120,800)"_qs,
        u"log configuring Pulse Active duration by writing 16-bits to regbank+$24"_qs,
        u"RelOutPort(0,124,400)"_qs,
    };
    const QStringList c7 = {
        u"log configuring for bit C7 via $1800"_qs,
        u"log configuring Pulse Count to $45 by writing $45 to regbank+8"_qs,
        u"RelOutPortB(0,1808,45)"_qs,
        u"log configuring Pulse Inactive duration by writing 16-bits to regbank+$20"_qs,
        u"RelOutPort(0,1820,800)"_qs,
        u"log configuring Pulse Active duration by writing 16-bits to regbank+$24"_qs,
        u"RelOutPort(0,1824,400)"_qs,
    };
    const QStringList byAutoOut = {u"RelInPortL(0,50)"_qs, u"log pulses should be running."_qs};
    QTest::newRow("A0, GO bit") << 0 << false << a0
                                << QStringList{u"log writing GO bit at $50"_qs, u"RelOutPortL(0,50,1)"_qs,
                                               u"RelInPortL(0,50)"_qs};
    QTest::newRow("C7, GO bit") << bitC7 << false << c7
                                << QStringList{u"log writing GO bit at $50"_qs, u"RelOutPortL(0,50,800000)"_qs,
                                               u"RelInPortL(0,50)"_qs};
    QTest::newRow("A0, auto-out") << 0 << true << a0 << byAutoOut;
    QTest::newRow("C7, auto-out") << bitC7 << true << c7 << byAutoOut;
}

void PulseTrainTest::startRunsTheRegisterSequence()
{
    QFETCH(int, bit);
    QFETCH(bool, autoOut);
    QFETCH(QStringList, bitSetup);
    QFETCH(QStringList, trainStart);

    OpenWindow form;
    form->cbAutoOutMode->setChecked(autoOut);
    form->comboBitIndex->setCurrentIndex(bit);
    Trace trace(*form.form, 0);
    form->PulseTrainAndMonitor->click();

    const QStringList autoOutLines = autoOut
        ? QStringList{u"log Turning on Auto Out Mode by writing $01 at $2D"_qs, u"RelOutPortB(0,2D,1)"_qs}
        : QStringList{u"log Turning off Auto Out Mode by writing $00 at $2D"_qs, u"RelOutPortB(0,2D,0)"_qs};
    // The train may in theory be over before it is read; the line must show
    // whatever that read returned.
    const QString status = FormatHex(LastStatusRead(), 8);
    const QStringList expected = QStringList{
        u"log Resetting via write to $FC"_qs,
        u"RelOutPortB(0,FC,1)"_qs,
        u"log Setting all ports as output by writing $80 to +3"_qs,
        u"RelOutPortB(0,3,80)"_qs,
        u"log enabling global IRQs by writing $FF at $28"_qs,
        u"RelOutPortB(0,28,FF)"_qs,
        u"log Clearing global IRQs by writing $FF at $29"_qs,
        u"RelOutPortB(0,29,FF)"_qs,
    } + autoOutLines + QStringList{
        u"RelInPortL(0,30)"_qs,
        u"log 00000000 read from $30 [IRQ Enables]"_qs,
        u"log Writing $00000000 at $30"_qs,
        u"RelOutPortL(0,30,0)"_qs,
        u"RelInPortL(0,30)"_qs,
        u"log 00000000 read from $30 [IRQ Enables]"_qs,
        u"RelInPortL(0,40)"_qs,
        u"log 00000000 read from $40  [IRQ status]. writing back to $40  [IRQ clears] ..."_qs,
        u"RelOutPortL(0,40,0)"_qs,
        u"RelInPortL(0,50)"_qs,
        u"log 00000000 read from $50 [DONE bits]"_qs,
    } + bitSetup + trainStart + QStringList{u"log read $"_qs + status + u" from GO/DONE status"_qs};

    QCOMPARE(trace.Lines(), expected);
    QCOMPARE(form->Core().LastStatus(), LastStatusRead());
    QVERIFY(form->timer_regread->isActive());
}

// The check box is read once for the mode register and once more for how the
// train starts. Switched on in between, nothing starts the train: the status
// reads 0 right after START, and the first tick stops without a change line.
void PulseTrainTest::autoOutIsReadAgainBeforeTheGoBit()
{
    OpenWindow form;
    QObject switcher;
    connect(form->LogMemo, &QPlainTextEdit::textChanged, &switcher, [&form] {
        if (LogLines(*form.form, 0).constLast() == u"Turning off Auto Out Mode by writing $00 at $2D"_qs)
            form->cbAutoOutMode->setChecked(true);
    });
    Trace trace(*form.form, 0);
    form->PulseTrainAndMonitor->click();

    QStringList lines = trace.Lines();
    QVERIFY(lines.contains(u"RelOutPortB(0,2D,0)"_qs));
    const QStringList startEnd = {
        u"RelOutPort(0,1824,400)"_qs,
        u"RelInPortL(0,50)"_qs,
        u"log pulses should be running."_qs,
        u"log read $00000000 from GO/DONE status"_qs,
    };
    QCOMPARE(lines.mid(lines.size() - startEnd.size()), startEnd);
    const auto startLength = lines.size();

    QTRY_VERIFY_WITH_TIMEOUT(!form->timer_regread->isActive(), 5000);
    lines = trace.Lines();
    QCOMPARE(lines.mid(startLength), QStringList{u"RelInPortL(0,50)"_qs} + stopLinesAfterZero);
}

void PulseTrainTest::tickLogsOnlyChangesAndStopsAtZero_data()
{
    QTest::addColumn<int>("takenBit");  // the monitor last took this bit's train running, -1: status 0
    QTest::addColumn<bool>("trainRunning");  // the status now reads 0x100 (B0), else 0
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("stillMonitoring");

    QTest::newRow("running, unchanged") << bitB0 << true << QStringList{u"RelInPortL(0,50)"_qs} << true;
    QTest::newRow("running, changed")
        << bitC7 << true
        << QStringList{u"RelInPortL(0,50)"_qs, u"log read $00000100 from GO/DONE status"_qs} << true;
    QTest::newRow("done, changed")
        << bitB0 << false
        << QStringList{u"RelInPortL(0,50)"_qs, u"log read $00000000 from GO/DONE status"_qs} + stopLinesAfterZero
        << false;
    QTest::newRow("done, unchanged") << -1 << false << QStringList{u"RelInPortL(0,50)"_qs} + stopLinesAfterZero
                                     << false;
}

void PulseTrainTest::tickLogsOnlyChangesAndStopsAtZero()
{
    QFETCH(int, takenBit);
    QFETCH(bool, trainRunning);
    QFETCH(QStringList, expected);
    QFETCH(bool, stillMonitoring);

    OpenWindow form;
    form->timer_regread->start();
    if (takenBit >= 0) {  // a tick takes the running train's status
        StartLongTrain(takenBit);
        form->timer_regreadTimer();
        QCOMPARE(form->Core().LastStatus(), keldax::GoMask(takenBit));
        RelOutPortB(0, keldax::RegReset, keldax::ResetCommand);  // ends every train
    }
    if (trainRunning)
        StartLongTrainOnB0();
    Trace trace(*form.form, 0);

    form->timer_regreadTimer();
    QCOMPARE(trace.Lines(), expected);
    QCOMPARE(form->timer_regread->isActive(), stillMonitoring);
    QCOMPARE(form->Core().LastStatus(), trainRunning ? 0x100u : 0u);

    if (stillMonitoring) {  // the status taken is the one compared next time
        form->timer_regreadTimer();
        QCOMPARE(trace.Lines(), expected + QStringList{u"RelInPortL(0,50)"_qs});
    }
}

void PulseTrainTest::stopAlwaysLogsAndReadsTheStatus_data()
{
    QTest::addColumn<bool>("monitoring");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("not running") << false << stopLinesAfterZero;
    QTest::newRow("running") << true
                             << QStringList{u"log   stopped reading $50"_qs, u"RelInPortL(0,50)"_qs,
                                            u"log   last read $00000100 from GO/DONE status"_qs};
}

void PulseTrainTest::stopAlwaysLogsAndReadsTheStatus()
{
    QFETCH(bool, monitoring);
    QFETCH(QStringList, expected);

    OpenWindow form;
    if (monitoring) {
        StartLongTrainOnB0();
        form->timer_regread->start();
    }
    Trace trace(*form.form, 0);
    form->stopregreadtimerbutton->click();

    QCOMPARE(trace.Lines(), expected);
    QVERIFY(!form->timer_regread->isActive());
}

void PulseTrainTest::startClearsTheInterruptCount()
{
    OpenWindow form;
    for (int irq = 0; irq < 3; ++irq)
        form.core->RecordIRQ(0, TCOSData(2));
    form->CardComboChange();
    QCOMPARE(form->GenIRQLabel->text(), u"3 IRQ(s) detected"_qs);

    form->PulseTrainAndMonitor->click();
    QCOMPARE(form->Core().Cards()[0].IRQCount, 0);
    QCOMPARE(form->GenIRQLabel->text(), QString());
}

void PulseTrainTest::fullRunEndsByItself()
{
    OpenWindow form;
    form->PulseTrainAndMonitor->click();
    const auto startLines = LogLines(*form.form, 0).size();

    // 69 pulses of 3 ms: the train is done after about 0.2 s.
    QTRY_VERIFY_WITH_TIMEOUT(!form->timer_regread->isActive(), 5000);
    const QStringList lines = LogLines(*form.form, 0);
    const QStringList end = {
        u"read $00000000 from GO/DONE status"_qs,
        u"  stopped reading $50"_qs,
        u"  last read $00000000 from GO/DONE status"_qs,
    };
    QCOMPARE(lines.mid(lines.size() - end.size()), end);
    // One line for the one change however many ticks saw the train running;
    // none when the train was already over before START read it.
    QVERIFY(lines.size() - startLines <= end.size());
    QCOMPARE(form->Core().LastStatus(), 0u);
}

void PulseTrainTest::selectingAnotherCardMovesTheMonitor()
{
    OpenWindow form;
    form->PulseTrainAndMonitor->click();
    const QStringList card0Log = LogLines(*form.form, 0);
    form->CardCombo->setCurrentIndex(2);  // a plain card with no train running
    KSimClearCalls();

    QTRY_VERIFY_WITH_TIMEOUT(!form->timer_regread->isActive(), 5000);
    QCOMPARE(LogLines(*form.form, 0), card0Log);
    const QStringList card2Log = LogLines(*form.form, 2);
    QCOMPARE(card2Log.mid(card2Log.size() - 2),
             (QStringList{u"  stopped reading $50"_qs, u"  last read $00000000 from GO/DONE status"_qs}));
    const QStringList reads = RecordedCallTexts("RelInPortL");
    QVERIFY(!reads.isEmpty());
    QCOMPARE(reads.filter(u"RelInPortL(2,50)"_qs).size(), reads.size());
}

void PulseTrainTest::withoutCardsNothingReachesTheDriver()
{
    UseBank("none");
    OpenWindow form;
    KSimClearCalls();

    form->PulseTrainAndMonitor->click();
    form->timer_regreadTimer();
    form->stopregreadtimerbutton->click();

    QCOMPARE(RecordedCallTexts(), QStringList());
    QVERIFY(!form->timer_regread->isActive());
}

QTEST_MAIN(PulseTrainTest)
#include "pulse_train_test.moc"
