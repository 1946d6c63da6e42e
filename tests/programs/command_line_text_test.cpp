// What a command line holds reaches the terminal with its controls escaped
// (as \xHH), whichever program says it back: an unknown option or command,
// a value it refuses, the program it ran, its own name as started, a path
// it was given or found.
#include "tests/child_program.h"
#include "tests/record/record_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// ESC ] 0;T BEL retitles a terminal, ESC [31m recolours it.
const QString Hostile = QStringLiteral(u"\u001b]0;T\u0007\u001b[31m");
const QString Shown = QStringLiteral(u"\\x1B]0;T\\x07\\x1B[31m");
// The recolouring alone, for a folder in a library search path, which ';'
// would split.
const QString Recolour = QStringLiteral(u"\u001b[31m");
const QString RecolourShown = QStringLiteral(u"\\x1B[31m");

}  // namespace

class CommandLineTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsEscaped_data();
    void controlsEscaped();
    void driverPathEscaped();

private:
    QTemporaryDir dir_;
};

void CommandLineTextTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    AllowPreloadingUnderSanitizers();  // the recorder and the replay preload a library
    const ProgramResult made = RunProgram(QStringLiteral(KELDAX_RECORD_PATH),
                                          {"-o", dir_.filePath("made.jsonl"), "--", KELDAXCTL_PATH, "list"});
    QVERIFY2(made.exitCode == 0, qPrintable(made.errLines.join(u'\n')));
    // A program that makes no driver call, named with controls.
    QVERIFY(QFile::link(QStringLiteral("/bin/true"), dir_.filePath("true" + Hostile)));
    // keldax-replay alone, without our libkeldax.so beside it.
    QVERIFY(QFile::copy(QStringLiteral(KELDAX_REPLAY_PATH), dir_.filePath("keldax-replay")));
    QVERIFY(QFile::setPermissions(dir_.filePath("keldax-replay"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Folders named with controls: a driver library that lacks a function,
    // and keldax-sim beside a library that is not ours or not one at all.
    const QString broken = QStringLiteral(BROKEN_DRIVER_DIR "/libkeldax.so");
    const auto copyInto = [&](const QString &folder, const QString &from, const QString &name) {
        return QDir(dir_.path()).mkpath(folder) && QFile::copy(from, dir_.filePath(folder + u'/' + name));
    };
    QVERIFY(copyInto("lib" + Recolour, broken, QStringLiteral("libkeldax.so")));
    QVERIFY(copyInto("vendor" + Recolour, QStringLiteral(VENDOR_DRIVER_DIR "/libkeldax.so"),
                     QStringLiteral("libkeldax.so")));
    for (const QString &folder : {QStringLiteral("sim"), QStringLiteral("junk")})
        QVERIFY(copyInto(folder + Hostile, QStringLiteral(KELDAX_SIM_COMMAND_PATH), QStringLiteral("keldax-sim")));
    QVERIFY(QFile::copy(broken, dir_.filePath("sim" + Hostile + "/libkeldax.so")));
    QFile junk(dir_.filePath("junk" + Hostile + "/libkeldax.so"));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a library\n") > 0);
}

void CommandLineTextTest::controlsEscaped_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");  // DIR/ is the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // the start of the one line on stderr

    const QString record = QStringLiteral(KELDAX_RECORD_PATH), replay = QStringLiteral(KELDAX_REPLAY_PATH),
                  sim = QStringLiteral(KELDAX_SIM_COMMAND_PATH), recording = QStringLiteral(KELDAX_RECORDING_PATH);
    const QString keldaxctl = QStringLiteral(KELDAXCTL_PATH);
    QTest::newRow("keldaxctl, an unknown command")
        << keldaxctl << QStringList{Hostile} << 2 << "keldaxctl: unknown command '" + Shown + "'";
    QTest::newRow("keldaxctl, an unknown option")
        << keldaxctl << QStringList{"list", "--" + Hostile} << 2 << "keldaxctl: Unknown option '" + Shown + "'";
    QTest::newRow("keldaxctl, a card number")
        << keldaxctl << QStringList{"read", Hostile, "0"} << 2 << "keldaxctl: '" + Shown + "' is not a card number";
    QTest::newRow("keldaxctl, a --vcd it cannot create")
        << keldaxctl << QStringList{"wait", "0", "-t", "1", "--vcd", "DIR/none" + Hostile + "/w.vcd"} << 1
        << "keldaxctl: cannot create DIR/none" + Shown + "/w.vcd: ";
    QTest::newRow("keldaxctl, a driver library it cannot load")
        << QStringLiteral("/usr/bin/env") << QStringList{"LD_LIBRARY_PATH=DIR/lib" + Recolour, keldaxctl, "list"} << 1
        << "keldaxctl: cannot load the driver library: DIR/lib" + RecolourShown + "/libkeldax.so: ";
    QTest::newRow("keldax-sim, a library not ours beside it")
        << "DIR/sim" + Hostile + "/keldax-sim" << QStringList{"show"} << 1
        << "keldax-sim: DIR/sim" + Shown + "/libkeldax.so is not our simulated cards' library";
    QTest::newRow("keldax-sim, a library it cannot load")
        << "DIR/junk" + Hostile + "/keldax-sim" << QStringList{"show"} << 1
        << "keldax-sim: cannot load the simulated cards' library: DIR/junk" + Shown + "/libkeldax.so: ";
    QTest::newRow("keldax-record, an unknown option")
        << record << QStringList{"-" + Hostile} << 2 << "keldax-record: unknown option '-" + Shown + "'; usage: ";
    QTest::newRow("keldax-replay, an unknown option")
        << replay << QStringList{"--" + Hostile} << 2 << "keldax-replay: unknown option '--" + Shown + "'; usage: ";
    QTest::newRow("keldax-replay, a --pid")
        << replay << QStringList{"--pid", Hostile} << 2 << "keldax-replay: --pid '" + Shown + "' is not a process id";
    QTest::newRow("keldax-recording, an unknown option")
        << recording << QStringList{"-" + Hostile} << 2 << "keldax-recording: unknown option '-" + Shown + "'; usage: ";
    QTest::newRow("keldax-recording, a file") << recording << QStringList{"DIR/none" + Hostile} << 1
                                              << "keldax-recording: DIR/none" + Shown + ": cannot be read";
    QTest::newRow("keldax-sim, an unknown command")
        << sim << QStringList{Hostile} << 2 << "keldax-sim: unknown command '" + Shown + "'; usage: ";
    // Checked before the bank is opened, so no line about the bank comes first.
    QTest::newRow("keldax-sim, a data byte") << sim << QStringList{"set", "0", Hostile} << 2
                                             << "keldax-sim: data byte '" + Shown + "' is not";
    QTest::newRow("keldax-sim, a rate") << sim << QStringList{"rate", "0", Hostile} << 2
                                        << "keldax-sim: rate '" + Shown + "' is not";
    QTest::newRow("keldax-replay, the program it ran")
        << replay << QStringList{"DIR/made.jsonl", "--", "DIR/true" + Hostile} << 0
        << "keldax-replay: nothing replayed: DIR/true" + Shown + " made no driver call itself";
    // Started by bash under another name, as `exec -a` does.
    QTest::newRow("keldax-replay, its own name")
        << QStringLiteral("/bin/bash")
        << QStringList{"-c", "exec -a \"$1\" \"$0\" \"$2\" -- true", "DIR/keldax-replay", "replay" + Hostile,
                       "DIR/made.jsonl"}
        << 1 << "keldax-replay: the simulated cards' libkeldax.so is not beside replay" + Shown + " nor";
}

void CommandLineTextTest::controlsEscaped()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    const QString dir = dir_.path() + u'/';
    program.replace(QStringLiteral("DIR/"), dir);
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("DIR/"), dir);
    const ProgramResult run = RunProgram(program, arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith(QString(said).replace(QStringLiteral("DIR/"), dir)),
             qPrintable(run.errLines[0]));
}

// The library that answers, named on standard output by keldaxctl driver.
void CommandLineTextTest::driverPathEscaped()
{
    const QString folder = QFileInfo(dir_.filePath("vendor" + Recolour)).canonicalFilePath();
    const ProgramResult run = RunProgram(QStringLiteral("/usr/bin/env"),
                                         {"LD_LIBRARY_PATH=" + folder, KELDAXCTL_PATH, "driver"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "driver " + QString(folder).replace(Recolour, RecolourShown) + "/libkeldax.so (not simulated)");
}

QTEST_GUILESS_MAIN(CommandLineTextTest)
#include "command_line_text_test.moc"
