// Text from outside a program reaches the terminal with its controls
// escaped: a card's name from a mailed recording holding C0, DEL and C1
// bytes (a title change, a colour) is printed as \xHH by every program that
// shows it; the one escaper's rules, case by case.
#include "tests/child_program.h"
#include "tests/keldaxctl/keldaxctl_process.h"
#include "record_support.h"

#include "recording/keldax_recording.h"
#include "driver/keldax_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// ESC ] 0;T BEL (retitles), ESC [31m (recolours), DEL, CSI as one C1 byte,
// a backslash and a Latin-1 letter, as the recorder writes them.
const QByteArray HostileName = R"(A\u001b]0;T\u0007B\u001b[31mC\u007fD\u009bE\\F\u00e9)";
const QString ShownName = QStringLiteral(u"A\\x1B]0;T\\x07B\\x1B[31mC\\x7FD\\x9BE\\x5CF\u00e9");

QByteArray Recording()
{
    return R"({"format":"keldax-recording","version":)" + QByteArray::number(keldax::recording::Version) +
           R"(,"command":["x"],"host":"h","date":"d"})"
           "\n"
           R"({"t":1,"thread":1,"call":"GetNumCards","result":1})"
           "\n"
           R"({"t":2,"thread":1,"call":"QueryCardInfo","card":0,"result":1,"deviceId":3680,"base":768,)"
           R"("nameCapacity":256,"nameSize":22,"name":")" +
           HostileName + "\"}\n";
}

// Whether the text holds anything a terminal takes as a control, line ends
// aside.
bool HoldsControls(const QString &text)
{
    for (const QChar c : text)
        if (c != u'\n' && keldax::IsTerminalControl(c.unicode()))
            return true;
    return false;
}

}  // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("hostile.jsonl"));
        QFile out(file_);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(Recording());
    }

    void textAsPrinted_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("plain ASCII") << QByteArray("KX-DIO48S (simulated) 1.0") << QByteArray("KX-DIO48S (simulated) 1.0");
        QTest::newRow("C0 and DEL") << QByteArray("a\x1b[31m\x07\x7f\t\n") << QByteArray("a\\x1B[31m\\x07\\x7F\\x09\\x0A");
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
        QTest::newRow("C1 in UTF-8") << QByteArray("a\xc2\x9b" "1m\xc2\x80") << QByteArray("a\\x9B1m\\x80");
        QTest::newRow("backslash") << QByteArray("C:\\x1B") << QByteArray("C:\\x5Cx1B");
        QTest::newRow("UTF-8 letters kept") << QByteArray("\xc3\xa9 \xd0\x94 \xe2\x82\xac \xf0\x9f\x94\x8c")
                                            << QByteArray("\xc3\xa9 \xd0\x94 \xe2\x82\xac \xf0\x9f\x94\x8c");
        QTest::newRow("bytes that are not UTF-8") << QByteArray("\x9b\xe9x\xc3") << QByteArray("\\x9B\\xE9x\\xC3");
        QTest::newRow("overlong and surrogate forms") << QByteArray("\xc0\x9b\xed\xa0\x80")
                                                      << QByteArray("\\xC0\\x9B\\xED\\xA0\\x80");
    }

    void textAsPrinted()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, printed);
        QCOMPARE(QByteArray::fromStdString(keldax::PrintableText(text.toStdString())), printed);
    }

    // A Latin-1 name, as the byte-level programs get it, prints as the Qt
    // programs print the same name.
    void latin1NameAsPrinted()
    {
        const QByteArray latin1("A\x1b]0;T\x07" "B\x9b" "E\\F\xe9");
        QCOMPARE(QString::fromStdString(keldax::PrintableName(latin1.toStdString())),
                 QStringLiteral(u"A\\x1B]0;T\\x07B\\x9BE\\x5CF\u00e9"));
    }

    void hostileNameEscaped_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("keldaxctl list") << "list";
        QTest::newRow("keldaxctl wait's first line") << "wait";
        QTest::newRow("keldax-sim show") << "show";
        QTest::newRow("keldax-recording") << "summary";
        QTest::newRow("keldax-record's line on a program it cannot run") << "record";
        QTest::newRow("the replay's line on a call it does not know") << "unknown";
    }

    void hostileNameEscaped()
    {
        QFETCH(QString, program);
        QString shown;  // all the program printed, stdout and stderr
        QString name = ShownName;  // as it is shown there
        if (program == QLatin1String("list")) {
            const KeldaxctlResult listed = RunKeldaxctl({"list"}, FastReplay(file_));
            QCOMPARE(listed.exitCode, 0);
            shown = listed.out.join(u'\n') + listed.err;
        } else if (program == QLatin1String("wait")) {
            KeldaxctlProcess wait({"wait", "0"}, FastReplay(file_));
            wait.WaitForNote(1);
            wait.Signal(SIGINT);
            const KeldaxctlResult waited = wait.Finish();
            shown = waited.out.join(u'\n') + waited.err;
            QVERIFY2(waited.err.contains(QStringLiteral("card 0 ") + ShownName + QStringLiteral(" (replayed)[300]; Ctrl-C")),
                     qPrintable(waited.err));
        } else if (program == QLatin1String("unknown")) {
            // The recording's call named as its card.
            const QString file = dir_.filePath(QStringLiteral("unknown.jsonl"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(Recording().replace("QueryCardInfo", HostileName));
            out.close();
            const KeldaxctlResult listed = RunKeldaxctl({"list"}, FastReplay(file));
            // Quoted as the bytes it is: the Latin-1 letter is no UTF-8.
            name = ShownName.chopped(1) + QStringLiteral("\\xE9");
            shown = listed.out.join(u'\n') + listed.err;
            QVERIFY2(listed.err.contains(QStringLiteral(":3: unknown call \"") + name + QStringLiteral("\"; no cards")),
                     qPrintable(shown));
        } else if (program == QLatin1String("record")) {
            // A program named as the recording names its card.
            const QStringList launcher = RecordingLauncher(dir_.filePath(QStringLiteral("unrun.jsonl")));
            const QString name = QStringLiteral(u"no-such-A\u001b]0;T\u0007B\u001b[31mC\u007fD\u009bE\\F\u00e9");
            const ProgramResult run = RunProgram(launcher.first(), launcher.mid(1) << name);
            shown = run.out + run.errLines.join(u'\n');
            QVERIFY2(run.errLines.size() == 1 && run.errLines[0].startsWith(u"keldax-record: cannot run no-such-"),
                     qPrintable(shown));
        } else if (program == QLatin1String("show")) {
            // keldax-sim moves no replayed card, so its outside text here is
            // the bank's path, in a runtime folder named as the card is.
            const QString runtime = dir_.filePath(QStringLiteral(u"A\u001b]0;T\u0007B\u001b[31mC\u007fD\u009bE\\F\u00e9"));
            QVERIFY(QDir().mkdir(runtime));
            QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            const ProgramResult run = RunProgram(QStringLiteral(KELDAX_SIM_COMMAND_PATH), {"show"},
                                                 {QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                                                  QStringLiteral("KELDAX_SIM_BANK_LINGER=0")});
            QCOMPARE(run.exitCode, 0);
            shown = run.out + run.errLines.join(u'\n');
        } else {
            const ProgramResult run = RunProgram(QStringLiteral(KELDAX_RECORDING_PATH), {file_});
            QCOMPARE(run.exitCode, 0);
            shown = run.out + run.errLines.join(u'\n');
        }
        QVERIFY2(shown.contains(name), qPrintable(shown));
        QVERIFY2(!HoldsControls(shown), qPrintable(shown));
    }

private:
    QTemporaryDir dir_;
    QString file_;
};

QTEST_GUILESS_MAIN(OutsideTextTest)
#include "outside_text_test.moc"
