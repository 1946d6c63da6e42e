// Every program started with standard input, output or error closed
// (`<&-`, `>&-`, `2>&-`) puts /dev/null there before it opens anything, so
// that none of its files takes 0, 1 or 2 and nothing of its own lands in
// one: the shared bank keeps what was written to it, a recording holds only
// its lines, a wait still waits. Each case has a bank of its own, held by a
// watch so that it outlives each program, with a register written that the
// program must leave as it was. The window, which does not end by itself,
// is looked at while it runs: its 0, 1 and 2 are /dev/null.
#include "tests/child_program.h"
#include "tests/record/record_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString keldaxctl = QStringLiteral(KELDAXCTL_PATH);
const QString sim = QStringLiteral(KELDAX_SIM_COMMAND_PATH);
const QString record = QStringLiteral(KELDAX_RECORD_PATH);
const QString replay = QStringLiteral(KELDAX_REPLAY_PATH);
const QString recording = QStringLiteral(KELDAX_RECORDING_PATH);
const QString window = QStringLiteral(KELDAX_SAMPLE_PATH);

// A port of the plain card, whose written value reads back; a port of a
// COS card would raise an interrupt the waits below would take.
const QStringList Register{"2", "4", "-w", "8"};  // card, offset, width
const QString Written = QStringLiteral("A5");

}  // namespace

class StandardDescriptorsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closedDescriptorsTakeNoneOfOurFiles_data();
    void closedDescriptorsTakeNoneOfOurFiles();
    void windowTakesNullForAllThree();

private:
    QString InDir(const QString &argument) const;
    QStringList OwnBank();
    static QString ProgramOnBank(const QStringList &bank, const QString &program);

    QTemporaryDir dir_;
    int cases_ = 0;
};

void StandardDescriptorsTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    AllowPreloadingUnderSanitizers();  // the recorder and the replay preload a library
    const ProgramResult made = RunProgram(record, {"-o", InDir("DIR/made.jsonl"), "--", keldaxctl, "list"});
    QVERIFY2(made.exitedNormally && made.exitCode == 0, qPrintable(made.errLines.join(u'\n')));
}

QString StandardDescriptorsTest::InDir(const QString &argument) const
{
    return argument.startsWith(u"DIR/") ? dir_.filePath(argument.mid(4)) : argument;
}

void StandardDescriptorsTest::closedDescriptorsTakeNoneOfOurFiles_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("closed");  // the shell's redirections
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("recordingMade");  // a file that must then read as a recording

    const QString all = QStringLiteral("<&- >&- 2>&-");
    int round = 0;
    for (const QString &closed : {QStringLiteral("<&-"), QStringLiteral(">&-"), QStringLiteral("2>&-"), all}) {
        const QByteArray tag = closed.toLatin1();
        // A program's data with no standard output to take it is not
        // written, and the program says so: the command has not done what it
        // was asked. Under the recorder and the replay, the program is given
        // its standard descriptors as they were, closed ones closed.
        const int listed = closed == QStringLiteral(">&-") || closed == all ? 1 : 0;
        QTest::addRow("keldaxctl list %s", tag.data()) << keldaxctl << QStringList{"list"} << closed << listed << QString();
        QTest::addRow("keldax-sim show %s", tag.data()) << sim << QStringList{"show"} << closed << listed << QString();
        const QString file = QStringLiteral("DIR/recorded-%1.jsonl").arg(++round);
        QTest::addRow("keldax-record %s", tag.data())
            << record << QStringList{"-o", file, "--", keldaxctl, "list"} << closed << listed << file;
        QTest::addRow("keldax-replay %s", tag.data())
            << replay << QStringList{"DIR/made.jsonl", "--", keldaxctl, "list"} << closed << listed << QString();
        QTest::addRow("keldax-recording %s", tag.data())
            << recording << QStringList{"DIR/made.jsonl"} << closed << listed << QString();
    }
    // No interrupt comes: the wait ends on its timeout, not at once; with no
    // standard output for its lines it does not wait at all.
    QTest::newRow("keldaxctl wait 2>&-") << keldaxctl << QStringList{"wait", "0", "-n", "1", "-t", "1"}
                                         << QStringLiteral("2>&-") << 3 << QString();
    QTest::newRow("keldaxctl wait, all closed") << keldaxctl << QStringList{"wait", "0", "-n", "1", "-t", "1"}
                                                << all << 1 << QString();
}

void StandardDescriptorsTest::closedDescriptorsTakeNoneOfOurFiles()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, closed);
    QFETCH(int, exitCode);
    QFETCH(QString, recordingMade);

    const QStringList bank = OwnBank();
    ChildProgram holder(keldaxctl, QStringList{"watch"} + Register + QStringList{"-i", "1000"}, bank);
    QVERIFY(holder.WaitForLine(QStringLiteral("00")));
    const QStringList write{"write", Register[0], Register[1], Written, "-w", "8"};
    QCOMPARE(RunProgram(keldaxctl, write, bank).exitCode, 0);

    QStringList shell{"-c", "exec \"$0\" \"$@\" " + closed, program};
    for (const QString &argument : arguments)
        shell << InDir(argument);
    const ProgramResult run = RunProgram(QStringLiteral("/bin/sh"), shell, bank);
    QVERIFY2(run.exitedNormally, qPrintable(run.errLines.join(u'\n')));
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("status %1: ").arg(run.exitCode) + run.out));

    // A program that wrote into the bank's file spoils it for the next.
    const ProgramResult read = RunProgram(keldaxctl, QStringList{"read"} + Register, bank);
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, Written);
    if (!recordingMade.isEmpty()) {
        const ProgramResult summary = RunProgram(recording, {InDir(recordingMade)});
        QVERIFY2(summary.exitCode == 0, qPrintable(summary.errLines.join(u'\n')));
    }
}

void StandardDescriptorsTest::windowTakesNullForAllThree()
{
    const QStringList bank = OwnBank();
    ChildProgram started(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" <&- >&- 2>&-", window},
                         bank + QStringList{"QT_QPA_PLATFORM=offscreen"});
    // On the bank, the window has made its first files: the bank's, Qt's.
    QString pid;
    QTRY_VERIFY2_WITH_TIMEOUT(!(pid = ProgramOnBank(bank, QStringLiteral("keldax_sample"))).isEmpty(),
                              "the window never came on its bank", 15000);
    for (int fd = 0; fd <= 2; ++fd)
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)), QStringLiteral("/dev/null"));
}

// The process id of `program` among the programs on `bank`, or nothing.
QString StandardDescriptorsTest::ProgramOnBank(const QStringList &bank, const QString &program)
{
    const QRegularExpression using_(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(bank.first().section(u'=', 1)) + QStringLiteral(" .* ")
        + QRegularExpression::escape(program) + QStringLiteral(R"( (\d+).*)")));
    for (const QString &line : RunProgram(sim, {"banks"}, bank).out.split(u'\n'))
        if (const QRegularExpressionMatch match = using_.match(line); match.hasMatch())
            return match.captured(1);
    return {};
}

// A fresh bank: a spoilt one fails its own case only, and a bank an earlier
// run left lingering is never this run's.
QStringList StandardDescriptorsTest::OwnBank()
{
    return {QStringLiteral("KELDAX_SIM_BANK_NAME=%1-%2-%3")
                .arg(qEnvironmentVariable("KELDAX_SIM_BANK_NAME"))
                .arg(QCoreApplication::applicationPid())
                .arg(++cases_)};
}

QTEST_GUILESS_MAIN(StandardDescriptorsTest)
#include "standard_descriptors_test.moc"
