// The signals that end a running keldaxctl end it cleanly: the interrupt
// wait is aborted as the window's Abort IRQ Detect does, the pulse-train
// watch is stopped as STOP does, and the exit status is 128 + the signal.
// A reader that goes away (a closed pipe) ends a wait the same way. A
// signal at any moment, from the first instruction of main to the exit,
// ends the command cleanly, with a whole dump, also while its output waits
// for a reader that does not read. A signal ignored when keldaxctl started
// (nohup) stays ignored. A wait in a PID namespace of its own ends on its
// own signal as any other does.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "tests/keldaxctl/sigrok_reader.h"
#include "tests/keldaxctl/unread_pipe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {

const QString waitingOnCard0 =
    QStringLiteral("Waiting for COS interrupts on card 0 KX-DIO48S (simulated)[300]; Ctrl-C ends the wait.");

// Reads the child's stderr until it holds the wait's first note.
bool WaitForNote(QProcess &child, QByteArray &err)
{
    while (!err.contains("Ctrl-C ends the wait.\n")) {
        if (child.state() == QProcess::NotRunning)
            return false;
        child.waitForReadyRead(10);
        err += child.readAllStandardError();
    }
    return true;
}

// A signalled command ends within milliseconds unless broken; the bound
// leaves room for a loaded machine and a sanitizer's slow exit.
constexpr int SignalledEnd = 5000;

}  // namespace

class KeldaxctlSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void signalAbortsTheWait_data();
    void signalAbortsTheWait();
    void signalStopsThePulseWatch_data();
    void signalStopsThePulseWatch();
    void closedPipeAbortsTheWait();
    void signalsFromStartToExitEndCleanly_data();
    void signalsFromStartToExitEndCleanly();
    void signalEndsABlockedWrite_data();
    void signalEndsABlockedWrite();
    void signalIgnoredAtStartStaysIgnored_data();
    void signalIgnoredAtStartStaysIgnored();
};

void KeldaxctlSignalsTest::signalAbortsTheWait_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QStringList>("launcher");
    QTest::newRow("SIGINT, quiet inputs") << int(SIGINT) << QString() << QStringList{};
    QTest::newRow("SIGTERM, quiet inputs") << int(SIGTERM) << QString() << QStringList{};
    QTest::newRow("SIGHUP, quiet inputs") << int(SIGHUP) << QString() << QStringList{};
    QTest::newRow("SIGINT, inputs changing") << int(SIGINT) << QStringLiteral("cos2:200") << QStringList{};
    QTest::newRow("SIGTERM, interrupt storm") << int(SIGTERM) << QStringLiteral("cos2:storm") << QStringList{};
    QTest::newRow("SIGHUP, interrupt storm") << int(SIGHUP) << QStringLiteral("cos2:storm") << QStringList{};
    // A container's wait on the shared bank, signalled from outside: its
    // own abort must find the wait it made, whatever pid it has in there.
    QTest::newRow("SIGTERM, in a PID namespace of its own")
        << int(SIGTERM) << QString() << QStringList{"unshare", "--pid", "--fork", "--mount-proc"};
}

// The note comes once the detection has started and the signals are
// handled.
void KeldaxctlSignalsTest::signalAbortsTheWait()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, bank);
    QFETCH(QStringList, launcher);
    if (!launcher.isEmpty()) {
        if (geteuid() != 0)
            QSKIP("a PID namespace of its own needs root");
        QProcess probe;
        probe.start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("unshare cannot make a PID namespace here");
    }
    // A bank of a name known here, for the clean-up below.
    const QStringList environment =
        launcher.isEmpty() ? QStringList()
                           : QStringList{"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME") +
                                         QStringLiteral("-namespace")};
    KeldaxctlProcess wait({"wait", "0"}, bank, launcher, environment);
    QCOMPARE(wait.WaitForNote(), QStringList{waitingOnCard0});
    wait.SignalKeldaxctl(signalNumber);
    // A wait deaf to the signal would hold Finish for good.
    QVERIFY2(wait.EndsWithin(SignalledEnd), "the signalled wait did not end");
    const KeldaxctlResult result = wait.Finish();
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, 128 + signalNumber);
    QCOMPARE(result.err, waitingOnCard0 + "\nAborting IRQ detection...\nIRQ request aborted.\n");
    for (const QString &line : result.out)
        QVERIFY2(line.contains(" IRQ(s) detected  COS data:"), qPrintable(line));
    // The bank's keeper, started in the namespace, ended with it: a program
    // outside takes the bank over, and its keeper removes it.
    if (!launcher.isEmpty())
        QCOMPARE(KeldaxctlProcess({"list"}, bank, {}, environment).Finish().exitCode, 0);
}

void KeldaxctlSignalsTest::signalStopsThePulseWatch_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The simulated train lasts about 0.2 s, so the signal may come after the
// status read 0; either way the watch ends with STOP's two lines, the last
// repeating the latest status read. A train that ended first is a done
// command (0); else the signal's status.
void KeldaxctlSignalsTest::signalStopsThePulseWatch()
{
    QFETCH(int, signalNumber);
    KeldaxctlProcess pulse({"pulse", "0", "C7"});
    QVERIFY(!pulse.WaitForLines(1).isEmpty());
    pulse.Signal(signalNumber);
    const KeldaxctlResult result = pulse.Finish();
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.err, QString());
    QVERIFY(result.out.size() >= 3);
    const QString lastStatus = result.out[result.out.size() - 3];
    QVERIFY2(lastStatus.startsWith("read $") && lastStatus.endsWith(" from GO/DONE status"), qPrintable(lastStatus));
    QCOMPARE(result.out.mid(result.out.size() - 2),
             QStringList({"  stopped reading $50", "  last " + lastStatus}));
    const bool trainEnded = lastStatus == u"read $00000000 from GO/DONE status";
    QCOMPARE(result.exitCode, trainEnded ? 0 : 128 + signalNumber);
}

// Without its own handling, the pipe's SIGPIPE would kill keldaxctl with
// the wait still pending on the card.
void KeldaxctlSignalsTest::closedPipeAbortsTheWait()
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), QStringLiteral("cos2:1000"));
    shell.setProcessEnvironment(environment);
    const QString script = QStringLiteral(R"("$0" wait 0 | head -n 3 >/dev/null; exit "${PIPESTATUS[0]}")");
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral(KELDAXCTL_PATH)});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 128 + SIGPIPE);
    QCOMPARE(QString::fromUtf8(shell.readAllStandardError()),
             waitingOnCard0 + "\nAborting IRQ detection...\nIRQ request aborted.\n");  // no error text
}

void KeldaxctlSignalsTest::signalsFromStartToExitEndCleanly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ended");  // the signal ends it; else it is done before it looks
    QTest::newRow("wait, SIGINT") << QStringList{"wait", "0"} << QStringLiteral("cos2:200") << int(SIGINT) << true;
    QTest::newRow("wait, SIGTERM, storm") << QStringList{"wait", "0"} << QStringLiteral("cos2:storm") << int(SIGTERM)
                                          << true;
    QTest::newRow("pulse, SIGTERM") << QStringList{"pulse", "1", "B0"} << QString() << int(SIGTERM) << true;
    QTest::newRow("pulse, SIGHUP") << QStringList{"pulse", "0", "C7", "--auto-out"} << QString() << int(SIGHUP)
                                   << true;
    QTest::newRow("watch, SIGINT") << QStringList{"watch", "0", "0"} << QStringLiteral("plain:100") << int(SIGINT)
                                   << true;
    QTest::newRow("list, SIGTERM") << QStringList{"list"} << QString() << int(SIGTERM) << false;
}

// The child starts with the signal blocked and already pending, as if it
// came in the first instant: before main nothing is lost, and main takes it
// up with its handling. Then the signal comes again every two milliseconds
// until the process is gone, so the end of the command and the exit get
// theirs too.
void KeldaxctlSignalsTest::signalsFromStartToExitEndCleanly()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(int, signalNumber);
    QFETCH(bool, ended);
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("run.vcd"));
    const bool dumping = arguments.first() != u"list";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([signalNumber] {
        sigset_t pending;
        sigemptyset(&pending);
        sigaddset(&pending, signalNumber);
        sigprocmask(SIG_BLOCK, &pending, nullptr);
        raise(signalNumber);  // pending across exec
    });
    child.start(QStringLiteral(KELDAXCTL_PATH), arguments + (dumping ? QStringList{"--vcd", dump} : QStringList{}));
    QVERIFY(child.waitForStarted(-1));
    const auto pid = pid_t(child.processId());
    for (int sent = 0; !child.waitForFinished(2) && child.state() != QProcess::NotRunning; ++sent) {
        QVERIFY2(sent < 30000, "still running after a minute of signals");
        ::kill(pid, signalNumber);
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, "a signal killed it by its default action");
    QCOMPARE(child.exitCode(), ended ? 128 + signalNumber : 0);
    if (dumping && QFile::exists(dump))  // a watch stopped before its first read has no value to dump
        QVERIFY(!ReadWithSigrok(dump).channels.isEmpty());
}

void KeldaxctlSignalsTest::signalEndsABlockedWrite_data()
{
    QTest::addColumn<bool>("dump");  // the unread pipe: --vcd's FIFO, else standard output
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("standard output, SIGINT") << false << int(SIGINT);
    QTest::newRow("standard output, SIGTERM") << false << int(SIGTERM);
    QTest::newRow("--vcd FIFO, SIGHUP") << true << int(SIGHUP);
    QTest::newRow("--vcd FIFO, SIGINT") << true << int(SIGINT);
}

// A storm fills the pipe at once; the signal comes when it has no room, so
// the command is held in a write (or soon will be). It must end by the
// signal, however long the reader sleeps. How fast is not looked at here:
// a write waits for room at most 0.1 s after a signal.
void KeldaxctlSignalsTest::signalEndsABlockedWrite()
{
    QFETCH(bool, dump);
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    UnreadPipe unread(dump ? dir.filePath(QStringLiteral("fifo")) : QString());
    QVERIFY(unread.readEnd >= 0 && unread.writeEnd >= 0);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), QStringLiteral("cos2:storm"));
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    if (!dump)
        child.setChildProcessModifier([fd = unread.writeEnd] { ::dup2(fd, STDOUT_FILENO); });
    child.start(QStringLiteral(KELDAXCTL_PATH),
                QStringList{"wait", "0"} + (dump ? QStringList{"--vcd", dir.filePath("fifo")} : QStringList{}));
    QVERIFY(child.waitForStarted(-1));
    QByteArray err;
    QVERIFY2(WaitForNote(child, err), err.constData());
    QTRY_VERIFY_WITH_TIMEOUT(!Writable(unread.writeEnd), 5000);
    ::kill(pid_t(child.processId()), signalNumber);
    const bool ended = child.waitForFinished(5000);
    unread.Close();
    child.waitForFinished(-1);
    err += child.readAllStandardError();
    QVERIFY2(ended, "still held by the write 5 s after the signal");
    QVERIFY(child.exitStatus() == QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + signalNumber);
    QVERIFY2(!err.contains("Unknown error"), err.constData());
}

void KeldaxctlSignalsTest::signalIgnoredAtStartStaysIgnored_data()
{
    QTest::addColumn<int>("ignored");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGHUP under nohup") << int(SIGHUP) << int(SIGHUP) << 0;
    QTest::newRow("SIGINT in a script's background job") << int(SIGINT) << int(SIGINT) << 0;
    QTest::newRow("SIGHUP ignored, SIGTERM still ends it") << int(SIGHUP) << int(SIGTERM) << 128 + SIGTERM;
}

// Sent once the wait runs, the ignored signal leaves it to its -t end.
void KeldaxctlSignalsTest::signalIgnoredAtStartStaysIgnored()
{
    QFETCH(int, ignored);
    QFETCH(int, sent);
    QFETCH(int, exitCode);
    QProcess child;
    child.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
    child.start(QStringLiteral(KELDAXCTL_PATH), {"wait", "0", "-t", "1"});
    QVERIFY(child.waitForStarted(-1));
    QByteArray err;
    QVERIFY2(WaitForNote(child, err), err.constData());
    ::kill(pid_t(child.processId()), sent);
    QVERIFY(child.waitForFinished(-1));
    QVERIFY(child.exitStatus() == QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(KeldaxctlSignalsTest)
#include "keldaxctl_signals_test.moc"
