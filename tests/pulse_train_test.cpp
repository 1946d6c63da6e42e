// START's register sequence, the GO/DONE monitor and STOP, on the card core
// over simulated cards, without a window.
#include "tests/sim_bank_support.h"

#include "cards/card_core.h"
#include "cards/hex.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "tests/linked_driver.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace kcards;

namespace {

// A core on the default bank whose test drives card 0. Its monitor ticks on
// its own timer whenever the event loop runs, and only then.
struct MonitoredCore {
    MonitoredCore() { core.Enumerate(); }
    void Start(int bit, bool autoOut = false)
    {
        core.StartPulseTrain(0, bit, [autoOut] { return autoOut; });
    }
    // Runs the event loop until the monitor has ticked once.
    [[nodiscard]] bool Tick()
    {
        QSignalSpy read(&core, &CardCore::StatusRead);
        return read.wait(5000);
    }
    bool Monitoring() const { return core.Monitoring(); }

    CardCore core{keldaxtest::LinkedDriver(), NoIRQDetection};
};

// Driver calls and one card's new log lines ("log " + line), in the order
// they happened.
class Trace {
public:
    Trace(CardCore &core, int card) : card_(card)
    {
        KSimClearCalls();
        QObject::connect(&core, &CardCore::LineLogged, &context_, [this](std::int32_t card, const QString &line) {
            if (card == card_)
                logged_.push_back({KSimCallCount(), QStringLiteral("log ") + line});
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
            if (i < calls.size())
                lines << calls[i];
        }
        return lines;
    }

private:
    struct Logged {
        qsizetype callsBefore;
        QString line;
    };
    int card_;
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

constexpr int BitB0 = 8;

void StartLongTrainOnB0()
{
    StartLongTrain(BitB0);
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

constexpr int BitC7 = 23;

// The monitor running on card 0 with the status it last took: START on the
// bit and a long train there (a tick makes sure the status is taken from
// it); or for -1 a status of 0, from a START whose auto-out mode switches on
// between its two asks, so that neither the GO bit nor the mode starts a
// train.
void MonitorWithStatusTaken(MonitoredCore &cards, int bit)
{
    if (bit < 0) {
        bool asked = false;
        cards.core.StartPulseTrain(0, BitC7, [&asked] { return std::exchange(asked, true); });
        QCOMPARE(cards.core.LastStatus(), 0u);
        return;
    }
    cards.Start(bit);
    StartLongTrain(bit);
    QVERIFY(cards.Tick());
    QCOMPARE(cards.core.LastStatus(), keldax::GoMask(bit));
}

const QStringList stopLinesAfterZero = {
    u"log   stopped reading $50"_qs,
    u"RelInPortL(0,50)"_qs,
    u"log   last read $00000000 from GO/DONE status"_qs,
};

}  // namespace

class PulseTrainTest : public QObject {
    Q_OBJECT

private slots:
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
    void everyStatusReadIsReported_data();
    void everyStatusReadIsReported();
    void theMonitorReadsTheCardItWasMovedTo();
    void withoutCardsNothingReachesTheDriver();
};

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
    QTest::newRow("C7, GO bit") << BitC7 << false << c7
                                << QStringList{u"log writing GO bit at $50"_qs, u"RelOutPortL(0,50,800000)"_qs,
                                               u"RelInPortL(0,50)"_qs};
    QTest::newRow("A0, auto-out") << 0 << true << a0 << byAutoOut;
    QTest::newRow("C7, auto-out") << BitC7 << true << c7 << byAutoOut;
}

void PulseTrainTest::startRunsTheRegisterSequence()
{
    QFETCH(int, bit);
    QFETCH(bool, autoOut);
    QFETCH(QStringList, bitSetup);
    QFETCH(QStringList, trainStart);

    MonitoredCore cards;
    Trace trace(cards.core, 0);
    cards.Start(bit, autoOut);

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
    QCOMPARE(cards.core.LastStatus(), LastStatusRead());
    QVERIFY(cards.Monitoring());
}

// The mode is asked for once for the mode register and once more for how
// the train starts. Switched on in between, nothing starts the train: the
// status reads 0 right after START, and the first tick stops without a
// change line.
void PulseTrainTest::autoOutIsReadAgainBeforeTheGoBit()
{
    MonitoredCore cards;
    bool autoOut = false;
    QObject switcher;
    connect(&cards.core, &CardCore::LineLogged, &switcher, [&autoOut](std::int32_t, const QString &line) {
        if (line == u"Turning off Auto Out Mode by writing $00 at $2D"_qs)
            autoOut = true;
    });
    Trace trace(cards.core, 0);
    cards.core.StartPulseTrain(0, BitC7, [&autoOut] { return autoOut; });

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

    QTRY_VERIFY_WITH_TIMEOUT(!cards.Monitoring(), 5000);
    lines = trace.Lines();
    QCOMPARE(lines.mid(startLength), QStringList{u"RelInPortL(0,50)"_qs} + stopLinesAfterZero);
}

void PulseTrainTest::tickLogsOnlyChangesAndStopsAtZero_data()
{
    QTest::addColumn<int>("takenBit");  // the monitor last took this bit's train running, -1: status 0
    QTest::addColumn<bool>("trainRunning");  // the status now reads 0x100 (B0), else 0
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("stillMonitoring");

    QTest::newRow("running, unchanged") << BitB0 << true << QStringList{u"RelInPortL(0,50)"_qs} << true;
    QTest::newRow("running, changed")
        << BitC7 << true
        << QStringList{u"RelInPortL(0,50)"_qs, u"log read $00000100 from GO/DONE status"_qs} << true;
    QTest::newRow("done, changed")
        << BitB0 << false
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

    MonitoredCore cards;
    MonitorWithStatusTaken(cards, takenBit);
    if (takenBit >= 0)
        RelOutPortB(0, keldax::RegReset, keldax::ResetCommand);  // ends every train
    if (trainRunning)
        StartLongTrainOnB0();
    Trace trace(cards.core, 0);

    QVERIFY(cards.Tick());
    QCOMPARE(trace.Lines(), expected);
    QCOMPARE(cards.Monitoring(), stillMonitoring);
    QCOMPARE(cards.core.LastStatus(), trainRunning ? 0x100u : 0u);

    if (stillMonitoring) {  // the status taken is the one compared next time
        QVERIFY(cards.Tick());
        QCOMPARE(trace.Lines(), expected + QStringList{u"RelInPortL(0,50)"_qs});
    }
}

void PulseTrainTest::stopAlwaysLogsAndReadsTheStatus_data()
{
    QTest::addColumn<bool>("monitoring");
    QTest::addColumn<bool>("trainEnded");  // since the monitor's last read
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<std::uint32_t>>("changes");  // StatusChanged from STOP's read

    const QStringList stillRunning = {u"log   stopped reading $50"_qs, u"RelInPortL(0,50)"_qs,
                                      u"log   last read $00000100 from GO/DONE status"_qs};
    QTest::newRow("not running: the first value") << false << false << stopLinesAfterZero
                                                   << QList<std::uint32_t>{0};
    QTest::newRow("running, unchanged") << true << false << stillRunning << QList<std::uint32_t>{};
    QTest::newRow("running, ended since the last read") << true << true << stopLinesAfterZero
                                                        << QList<std::uint32_t>{0};
}

void PulseTrainTest::stopAlwaysLogsAndReadsTheStatus()
{
    QFETCH(bool, monitoring);
    QFETCH(bool, trainEnded);
    QFETCH(QStringList, expected);
    QFETCH(QList<std::uint32_t>, changes);

    MonitoredCore cards;
    if (monitoring)
        MonitorWithStatusTaken(cards, BitB0);
    if (trainEnded)
        RelOutPortB(0, keldax::RegReset, keldax::ResetCommand);
    Trace trace(cards.core, 0);
    QSignalSpy changed(&cards.core, &CardCore::StatusChanged);
    cards.core.StopMonitor(0);

    QCOMPARE(trace.Lines(), expected);
    QVERIFY(!cards.Monitoring());
    QList<std::uint32_t> reported;
    for (const QList<QVariant> &signal : changed)
        reported << signal.at(1).value<std::uint32_t>();
    QCOMPARE(reported, changes);
}

void PulseTrainTest::startClearsTheInterruptCount()
{
    MonitoredCore cards;
    for (int irq = 0; irq < 3; ++irq)
        cards.core.RecordIRQ(0, TCOSData(2));
    QCOMPARE(cards.core.Cards()[0].IRQCount, 3);
    std::int32_t countAtFirstLine = -1;
    QObject watcher;
    connect(&cards.core, &CardCore::LineLogged, &watcher, [&](std::int32_t, const QString &) {
        if (countAtFirstLine < 0)
            countAtFirstLine = cards.core.Cards()[0].IRQCount;
    });
    cards.Start(BitC7);
    QCOMPARE(countAtFirstLine, 0);  // so the refresh that line brings shows no count
}

void PulseTrainTest::fullRunEndsByItself()
{
    MonitoredCore cards;
    cards.Start(BitC7);
    const auto startLines = LogLines(cards.core, 0).size();

    // 69 pulses of 3 ms: the train is done after about 0.2 s.
    QTRY_VERIFY_WITH_TIMEOUT(!cards.Monitoring(), 5000);
    const QStringList lines = LogLines(cards.core, 0);
    const QStringList end = {
        u"read $00000000 from GO/DONE status"_qs,
        u"  stopped reading $50"_qs,
        u"  last read $00000000 from GO/DONE status"_qs,
    };
    QCOMPARE(lines.mid(lines.size() - end.size()), end);
    // One line for the one change however many ticks saw the train running;
    // none when the train was already over before START read it.
    QVERIFY(lines.size() - startLines <= end.size());
    QCOMPARE(cards.core.LastStatus(), 0u);
}

void PulseTrainTest::everyStatusReadIsReported_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("train ends by itself") << false;
    QTest::newRow("STOP while it runs") << true;
}

// The front ends see the GO/DONE register through StatusRead only: each read
// from the GO write on (START's, every tick's, STOP's) is reported once.
void PulseTrainTest::everyStatusReadIsReported()
{
    QFETCH(bool, stopped);
    MonitoredCore cards;
    QSignalSpy reported(&cards.core, &CardCore::StatusRead);
    cards.Start(BitC7);
    if (stopped) {
        QVERIFY(cards.Tick());
        cards.core.StopMonitor(0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!cards.Monitoring(), 5000);

    const std::vector<KSimCall> calls = RecordedCalls();
    const auto isGoDone = [](const KSimCall &call, const char *function) {
        return std::strcmp(call.function, function) == 0 && call.args[1] == keldax::RegGoDone;
    };
    const auto go = std::find_if(calls.begin(), calls.end(), [&](const KSimCall &c) { return isGoDone(c, "RelOutPortL"); });
    QVERIFY(go != calls.end());
    const auto reads = std::count_if(go, calls.end(), [&](const KSimCall &c) { return isGoDone(c, "RelInPortL"); });
    QVERIFY2(reported.size() == reads, qPrintable(QStringLiteral("%1 GO/DONE reads, %2 reported")
                                                      .arg(reads)
                                                      .arg(reported.size())));
    QCOMPARE(reported.last().at(1).value<std::uint32_t>(), LastStatusRead());  // STOP's, last of all
}

void PulseTrainTest::theMonitorReadsTheCardItWasMovedTo()
{
    MonitoredCore cards;
    cards.Start(BitC7);
    const QStringList card0Log = LogLines(cards.core, 0);
    cards.core.MoveMonitor(2);  // a plain card with no train running
    cards.core.MoveMonitor(7);  // no card: the monitor stays where it is
    KSimClearCalls();

    QTRY_VERIFY_WITH_TIMEOUT(!cards.Monitoring(), 5000);
    QCOMPARE(LogLines(cards.core, 0), card0Log);
    const QStringList card2Log = LogLines(cards.core, 2);
    QCOMPARE(card2Log.mid(card2Log.size() - 2),
             (QStringList{u"  stopped reading $50"_qs, u"  last read $00000000 from GO/DONE status"_qs}));
    const QStringList reads = RecordedCallTexts("RelInPortL");
    QVERIFY(!reads.isEmpty());
    QCOMPARE(reads.filter(u"RelInPortL(2,50)"_qs).size(), reads.size());
}

void PulseTrainTest::withoutCardsNothingReachesTheDriver()
{
    UseBank("none");
    MonitoredCore cards;
    KSimClearCalls();

    cards.Start(BitC7);
    QTest::qWait(20);  // time for ticks, had anything started them
    cards.core.StopMonitor(0);

    QCOMPARE(RecordedCallTexts(), QStringList());
    QVERIFY(!cards.Monitoring());
}

QTEST_GUILESS_MAIN(PulseTrainTest)
#include "pulse_train_test.moc"
