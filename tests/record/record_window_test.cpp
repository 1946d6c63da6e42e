// The window recorded on the simulated cards and replayed: the cards' logs
// are the same. A preloaded recorder needs a process of its own, so this
// test runs itself twice as a child, once under keldax-record and once on
// the replay, each time with only scriptedSession, which drives a real
// window through register access, detect and abort, and START, and writes
// every card's log to the file KELDAX_WINDOW_LOGS names. What the window
// shows of the driver's own words (a bad bank, a replay and its divergence)
// is looked at the same way, in a child with the bank to look at.
#include "record_support.h"
#include "tests/keldaxctl/keldaxctl_process.h"
#include "sim/keldax_sim.h"
#include "tests/window_support.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kcards;
using namespace kui;

namespace {

const char *const logsVariable = "KELDAX_WINDOW_LOGS";
const char *const shownVariable = "KELDAX_WINDOW_SHOWN";

struct Child {
    int exitCode;
    QByteArray err;
};

// This test executable running scriptedSession, after `launcher` if any.
Child RunSession(const QStringList &launcher, const QString &bank, const QString &logs,
                 const char *variable = logsVariable, const char *session = "scriptedSession")
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
    environment.insert(QString::fromLatin1(variable), logs);
    child.setProcessEnvironment(environment);
    const QStringList command =
        launcher + QStringList{QCoreApplication::applicationFilePath(), QString::fromLatin1(session)};
    child.start(command.first(), command.mid(1));
    child.waitForFinished(-1);
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, child.readAllStandardError()};
}

QByteArray Contents(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void Click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class RecordWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void replayedWindowLogsWhatTheRecordedOneLogged();
    void scriptedSession();
    void windowShowsWhatTheDriverSays_data();
    void windowShowsWhatTheDriverSays();
    void shownSession();
};

void RecordWindowTest::replayedWindowLogsWhatTheRecordedOneLogged()
{
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("window.jsonl"));
    const QString recordedLogs = dir.filePath(QStringLiteral("recorded.txt"));
    const QString replayedLogs = dir.filePath(QStringLiteral("replayed.txt"));

    const Child recorded = RunSession(RecordingLauncher(recording), {}, recordedLogs);
    QVERIFY2(recorded.exitCode == 0, recorded.err.constData());
    QVERIFY(!CheckedRecording(recording).isEmpty());
    const Child replayed = RunSession({}, FastReplay(recording), replayedLogs);
    QVERIFY2(replayed.exitCode == 0, replayed.err.constData());
    QVERIFY2(!replayed.err.contains("KELDAX_SIM_BANK"), replayed.err.constData());  // no divergence

    QVERIFY(Contents(recordedLogs).contains("IRQ request aborted."));
    QCOMPARE(Contents(replayedLogs), Contents(recordedLogs));
}

// Every refresh of a COS card's view writes a port, so the interrupt comes
// while a card without COS inputs is selected: the refreshes the display
// timer makes for the selected card's interrupts are not the same in every run.
void RecordWindowTest::scriptedSession()
{
    const QString logs = qEnvironmentVariable(logsVariable);
    if (logs.isEmpty())
        QSKIP("run by replayedWindowLogsWhatTheRecordedOneLogged in a process of its own");

    OpenWindow window;
    window->CardCombo->setCurrentIndex(0);
    window->OffsetEdit->setText(QStringLiteral("4"));
    window->DataEdit->setText(QStringLiteral("A5"));
    Click(window->Write8Button);
    Click(window->Read8Button);
    window->OffsetEdit->setText(QStringLiteral("28"));
    Click(window->Read32Button);

    window->CardCombo->setCurrentIndex(1);
    Click(window->IRQButton);
    window->CardCombo->setCurrentIndex(2);
    QVERIFY(WaitUntil([] { return KSimPendingWaits(1) == 1; }));
    const std::uint8_t data[3] = {0x12, 0x34, 0x56};
    KSimInjectIRQ(1, data, 3);  // no effect on a replayed wait
    QVERIFY(WaitUntil([&] { return window.core->Cards()[1].IRQCount == 1; }));
    QVERIFY(WaitUntil([] { return KSimPendingWaits(1) == 1; }));
    window->CardCombo->setCurrentIndex(1);
    Click(window->AbortButton);
    QVERIFY(WaitUntil([&] { return LogLines(*window.form, 1).last() == logged::aborted; }));

    window->CardCombo->setCurrentIndex(0);
    window->comboBitIndex->setCurrentIndex(8);  // B0
    Click(window->PulseTrainAndMonitor);
    QVERIFY(WaitUntil([&] {
        return LogLines(*window.form, 0).last() == QStringLiteral("  last read $00000000 from GO/DONE status");
    }));

    QFile out(logs);
    QVERIFY(out.open(QIODevice::WriteOnly));
    for (std::size_t card = 0; card < window.core->Cards().size(); ++card)
        out.write(QStringLiteral("card %1\n").arg(card).toLatin1() + window.core->Cards()[card].Log.toLatin1());
}

void RecordWindowTest::windowShowsWhatTheDriverSays_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QStringList>("shown");  // as shownSession writes it; "..." stands for anything
    static const QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("list.jsonl"));
    QCOMPARE(RunKeldaxctl({"list"}, {}, RecordingLauncher(recording)).exitCode, 0);
    const QStringList entries{"KX-DIO48S (simulated)[300]", "KX-DIO24S (simulated)[2A0]", "KX-DIO96 (simulated)[020]"};
    QStringList simulated, replayed;
    for (const QString &entry : entries) {
        simulated << "entry " + entry + " / " + entry;
        const QString marked = QString(entry).replace(QStringLiteral("["), QStringLiteral(" (replayed)["));
        replayed << "entry " + marked + " / " + marked;
    }
    QStringList diverged;
    for (int card = 0; card < 3; ++card)  // the first refresh of a COS card's view writes a port the list never wrote
        diverged << QStringLiteral("last %1 KELDAX_SIM_BANK replay: %2: OutPortB(...) is not in the recording here, "
                                   "...; the simulator answers from now on")
                        .arg(card)
                        .arg(recording);
    QTest::newRow("our simulated cards, nothing said") << QString() << simulated;
    QTest::newRow("a bank that is not valid: why, in a box")
        << QStringLiteral("cos9") << QStringList{R"(box KELDAX_SIM_BANK="cos9" is not valid: ...; no cards)"};
    QTest::newRow("a replay: marked, and its divergence in every card's log")
        << FastReplay(recording) << replayed + diverged;
}

void RecordWindowTest::windowShowsWhatTheDriverSays()
{
    QFETCH(QString, bank);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shown.txt"));
    const Child child = RunSession({}, bank, file, shownVariable, "shownSession");
    QVERIFY2(child.exitCode == 0, child.err.constData());
    const QStringList lines = QString::fromLatin1(Contents(file)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), shown.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringList pieces = shown[i].split(QStringLiteral("..."));
        for (QString &piece : pieces)
            piece = QRegularExpression::escape(piece);
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral(".*"))));
        QVERIFY2(pattern.match(lines[i]).hasMatch(), qPrintable(lines[i] + QStringLiteral("\nexpected: ") + shown[i]));
    }
}

// Writes what the window shows at start: each message box ("box TEXT"),
// each card list entry with its accessible name ("entry TEXT / NAME"), and
// each card's last log line when it is a line of the driver's ("last CARD
// LINE").
void RecordWindowTest::shownSession()
{
    const QString file = qEnvironmentVariable(shownVariable);
    if (file.isEmpty())
        QSKIP("run by windowShowsWhatTheDriverSays in a process of its own");
    MessageBoxCatcher boxes;
    OpenWindow window;
    QCoreApplication::sendPostedEvents();  // the lines said while the window started
    QStringList shown;
    for (const MessageBoxCatcher::Shown &box : boxes.shown)
        shown << "box " + box.text;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window->CardCombo)->child(0);
    for (int row = 0; row < window->CardCombo->count(); ++row)
        shown << "entry " + window->CardCombo->itemText(row) + " / " + list->child(row)->text(QAccessible::Name);
    for (int card = 0; card < window->CardCombo->count(); ++card)
        if (const QString last = LogLines(*window.form, card).last(); last.startsWith(u"KELDAX_SIM_BANK"))
            shown << QStringLiteral("last %1 %2").arg(card).arg(last);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(shown.join(u'\n').toLatin1() + '\n');
}

QTEST_MAIN(RecordWindowTest)
#include "record_window_test.moc"
