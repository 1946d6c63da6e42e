// --help and --version of every program: written whole on standard output
// with status 0, or, when standard output takes nothing (a full disk), one
// line on stderr naming the program and what failed, with status 1.
#include "tests/child_program.h"

#include <QTest>

class HelpAndVersionTest : public QObject {
    Q_OBJECT

private slots:
    void writtenOrSaidLost_data();
    void writtenOrSaidLost();
};

void HelpAndVersionTest::writtenOrSaidLost_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");  // its start

    const std::pair<const char *, const char *> programs[] = {
        {KELDAXCTL_PATH, "keldaxctl"},
        {KELDAX_SIM_COMMAND_PATH, "keldax-sim"},
        {KELDAX_RECORD_PATH, "keldax-record"},
        {KELDAX_REPLAY_PATH, "keldax-replay"},
        {KELDAX_RECORDING_PATH, "keldax-recording"},
    };
    for (const auto &[path, name] : programs) {
        const QString shown = QString::fromLatin1(name);
        // Qt writes keldaxctl's usage line.
        const QString usage = shown == u"keldaxctl" ? QStringLiteral("Usage: ") : QStringLiteral("usage: ");
        QTest::addRow("%s --help", name) << QString::fromLatin1(path) << shown << "--help" << usage + shown + u' ';
        QTest::addRow("%s -h", name) << QString::fromLatin1(path) << shown << "-h" << usage + shown + u' ';
        QTest::addRow("%s --version", name) << QString::fromLatin1(path) << shown << "--version"
                                            << shown + QStringLiteral(" " KELDAX_VERSION);
    }
}

void HelpAndVersionTest::writtenOrSaidLost()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, option);
    QFETCH(QString, firstLine);

    const ProgramResult written = RunProgram(path, {option});
    QCOMPARE(written.exitCode, 0);
    QCOMPARE(written.errLines, QStringList());
    QVERIFY2(written.out.startsWith(firstLine), qPrintable(written.out));

    const ProgramResult lost =
        RunProgram(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" \"$@\" >/dev/full", path, option});
    QVERIFY(lost.exitedNormally);
    QCOMPARE(lost.exitCode, 1);
    QCOMPARE(lost.errLines,
             QStringList{name + QStringLiteral(": cannot write standard output: No space left on device")});
}

QTEST_GUILESS_MAIN(HelpAndVersionTest)
#include "help_and_version_test.moc"
