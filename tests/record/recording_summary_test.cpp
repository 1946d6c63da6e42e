// keldax-recording on real recordings and on hand-made files: the header,
// cards, calls, registers in hex, waits by their ends, processes, and what a
// replay would lack; its exit statuses.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "record_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the keldax-recording program as a child process and compares its exit status, standard
// output and standard error with expected text. One test summarises recordings it has just made by
// running keldaxctl under the recording launcher, one summarises a hand-written file with known
// gaps, and one passes arguments that name no usable recording. Each goes through Summarise, which
// packs a finished run into a Summary, so the tests never handle the process themselves.
struct Summary {
    // -1 when the program ended abnormally, so a crash cannot pass for one of the expected
    // statuses 0, 1 or 2.
    int exitCode;
    // Standard output without line ends. Empty lines are dropped, so an index such as value(2)
    // counts non-empty lines only.
    QStringList out;
    // Kept whole, line ends included, because exitStatuses() counts them.
    QString err;
};

Summary Summarise(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(KELDAX_RECORDING_PATH), arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class RecordingSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void summarisesARealRecording_data();
    void summarisesARealRecording();
    void namesWhatAReplayWouldLack();
    void exitStatuses_data();
    void exitStatuses();

private:
    // Holds the recordings the tests make and goes away with the test object.
    QTemporaryDir dir_;
};

// The row's tag becomes the name of its recording, so tags must be distinct and usable as file
// names.
void RecordingSummaryTest::summarisesARealRecording_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QStringList>("lines");  // each somewhere in the summary
    // The expected lines are compared whole, so the spacing counts too. Numbers appear in hex and
    // decimal: 0x300 is 768.
    const QString card0 = QStringLiteral("  card 0  \"KX-DIO48S (simulated)\"  device 0E60  base 0x300 (768)");
    const QString answered = QStringLiteral(
        "replay     every call answered, as far as the file tells (a program that calls otherwise still diverges)");
    // One write to offset 1c gives a count of 1 under the function's name and again under card and
    // offset, where 0x1C is shown with its decimal 28.
    QTest::newRow("write") << QStringList{"write", "0", "1c", "a5", "-w", "8"} << QString()
                           << QStringList{card0, "  RelOutPortB     1",
                                          "  RelOutPortB     card 0 offset 0x1C (28)  1", "waits      0", answered};
    // Three interrupts asked for with -n 3 are three COSWaitForIRQ calls, three waits, and three
    // ends with data.
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "3"} << QStringLiteral("cos2:200")
                          << QStringList{"cards      1 (GetNumCards answered at most 1)", card0,
                                         "  COSWaitForIRQ   3", "waits      3", "  interrupt with data  3", answered};
}

void RecordingSummaryTest::summarisesARealRecording()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(QStringList, lines);
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".jsonl"));
    // The recorded command has to succeed first, or the summary below would describe a failed run.
    QCOMPARE(RunKeldaxctl(arguments, bank, RecordingLauncher(file)).exitCode, 0);

    const Summary summary = Summarise({file});
    QCOMPARE(summary.err, QString());
    QCOMPARE(summary.exitCode, 0);
    // value() gives an empty string when there is no such line, so a silent program fails the
    // comparison instead of stopping the test on a bad index.
    QCOMPARE(summary.out.value(0), QStringLiteral("file       ") + file);
    QCOMPARE(summary.out.value(2),
             QStringLiteral("command    %1 %2").arg(QStringLiteral(KELDAXCTL_PATH), arguments.join(u' ')));
    QVERIFY2(summary.out.contains(QStringLiteral("driver     %1 (simulated)").arg(SimulatorPath())),
             qPrintable(summary.out.join(u'\n')));
    for (const QString &line : lines)
        QVERIFY2(summary.out.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + summary.out.join(u'\n')));
}

// Two processes; the first's file lacks a card's line, a wait's data and an
// out, and its last line was cut short.
void RecordingSummaryTest::namesWhatAReplayWouldLack()
{
    const QString file = dir_.filePath(QStringLiteral("lacking.jsonl"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(R"({"format":"keldax-recording","version":1,"command":["rig","-x"],"pid":41})" "\n"
              R"({"t":1000,"thread":1,"call":"GetNumCards","result":2,"pid":41})" "\n"
              R"({"format":"keldax-recording","version":1,"command":["helper"],"pid":42})" "\n"
              R"({"t":5,"thread":1,"call":"InPortB","port":97,"result":43605,"pid":42})" "\n"
              R"({"t":2000,"thread":1,"call":"QueryCardInfo","card":0,"result":1,"base":544,"pid":41})" "\n"
              R"({"t":3000,"thread":2,"start":2500,"call":"COSWaitForIRQ","card":0,"groups":1,"result":1,"pid":41})" "\n"
              R"({"t":4000,"thread":2,"start":3500,"call":"COSWaitForIRQ","card":0,"groups":1,"result":0,"errno":995,"pid":41})" "\n"
              R"({"t":4500,"thread":2,"start":4000,"call":"COSWaitForIRQ","card":0,"groups":1,"result":0,"errno":19,"pid":41})" "\n"
              R"({"t":5000,"thread":1,"call":"GetNu)");
    // Closing writes out what QFile still buffers; the program started next must find the whole
    // file.
    out.close();

    const Summary summary = Summarise({file});
    QCOMPARE(summary.exitCode, 0);
    const QString text = summary.out.join(u'\n');
    // Each line only has to be present; their order is not checked.
    for (const char *line : {
             "command    rig -x",
             "host       (not recorded)",
             "processes  2 (a replay takes process 41 unless told pid=N)",
             "  pid 41  5 calls from 2 thread(s), first at 0.000001000 s, last at 0.000004500 s  rig -x",
             "  pid 42  1 calls from 1 thread(s), first at 0.000000005 s, last at 0.000000005 s  helper",
             "  InPortB         port 0x61 (97)  1",
             "  card 0  (no name)  device -  base 0x220 (544)",
             "  interrupt without data  1",
             "  aborted  1",
             "  errno 19  1",
             "replay     4 finding(s)",
             "  line 5: QueryCardInfo(card 0) without deviceId nameSize name: a replay that asks for them diverges there",
             "  line 6: COSWaitForIRQ(card 0) interrupted without its data: a replay that passes a buffer diverges there",
             "  GetNumCards answered 2 but card(s) 1 have no QueryCardInfo line: a replay that asks for them diverges",
             "  line 9: cut short (no line end): a replay leaves it out",
         })
        QVERIFY2(summary.out.contains(QString::fromLatin1(line)),
                 qPrintable(QString::fromLatin1(line) + QStringLiteral("\nnot in:\n") + text));
}

// Wrong usage gives 2, a file that cannot be summarised gives 1, and a request for help gives 0.
void RecordingSummaryTest::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");  // the start of stderr
    const QString usage = QStringLiteral("; usage: keldax-recording FILE\n");
    QTest::newRow("no file") << QStringList() << 2 << "keldax-recording: no FILE given" + usage;
    QTest::newRow("two files") << QStringList{"a", "b"} << 2 << "keldax-recording: one FILE only" + usage;
    QTest::newRow("an unknown option") << QStringList{"-x"} << 2 << "keldax-recording: unknown option '-x'" + usage;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("a missing file") << QStringList{"/nonexistent/r.jsonl"} << 1
                                    << "keldax-recording: /nonexistent/r.jsonl: cannot be read (No such file or directory)\n";
    // The expected text stops after the line number, because the rest may depend on what this
    // machine's file holds.
    QTest::newRow("not a recording") << QStringList{"/etc/hostname"} << 1 << "keldax-recording: /etc/hostname:1: ";
}

void RecordingSummaryTest::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    const Summary summary = Summarise(arguments);
    QCOMPARE(summary.exitCode, exitCode);
    // Every string starts with the empty one, so a row that expects silence needs its own
    // isEmpty() check.
    QVERIFY2(err.isEmpty() ? summary.err.isEmpty() : summary.err.startsWith(err), qPrintable(summary.err));
    QCOMPARE(summary.err.count(u'\n'), err.isEmpty() ? 0 : 1);  // one line
    // A failed run must leave standard output empty; the only row with status 0 is --help, which
    // prints the usage there.
    if (exitCode != 0)
        QCOMPARE(summary.out, QStringList());
    else
        QVERIFY(summary.out.value(0).startsWith(u"usage: keldax-recording FILE"));
}

QTEST_GUILESS_MAIN(RecordingSummaryTest)
#include "recording_summary_test.moc"
