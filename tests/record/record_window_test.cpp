// The window recorded on the simulated cards and replayed: the cards' logs
// are the same. A preloaded recorder needs a process of its own, so this
// test runs itself twice as a child, once under keldax-record and once on
// the replay, each time with only scriptedSession, which drives a real
// window through register access, detect and abort, and START, and writes
// every card's log to the file KELDAX_WINDOW_LOGS names.
#include "record_support.h"
#include "sim/keldax_sim.h"
#include "tests/window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kcards;
using namespace kui;

namespace {

const char *const logsVariable = "KELDAX_WINDOW_LOGS";

struct Child {
    int exitCode;
    QByteArray err;
};

// This test executable running scriptedSession, after `launcher` if any.
Child RunSession(const QStringList &launcher, const QString &bank, const QString &logs)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
    environment.insert(QString::fromLatin1(logsVariable), logs);
    child.setProcessEnvironment(environment);
    const QStringList command =
        launcher + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("scriptedSession")};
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

QTEST_MAIN(RecordWindowTest)
#include "record_window_test.moc"
