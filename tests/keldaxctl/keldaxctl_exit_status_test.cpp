// How each running command ends, by its exit status: 0 when it did what was
// asked, 3 when the timeout came first, and the failures' 1 and 2; each
// but 0 with one line on stderr that says why.
#include "keldaxctl_process.h"

#include <QRegularExpression>
#include <QTest>

class KeldaxctlExitStatusTest : public QObject {
    Q_OBJECT

private slots:
    void endsWithItsStatus_data();
    void endsWithItsStatus();
};

void KeldaxctlExitStatusTest::endsWithItsStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");  // the one "keldaxctl: " line on stderr; empty: none
    const auto row = [](const char *name, const QString &arguments, const QString &bank, int exitCode,
                        const QString &error = {}) {
        QTest::newRow(name) << arguments.split(u' ') << bank << exitCode << error;
    };
    // The default bank's inputs never change; its simulated train lasts about 0.2 s.
    row("wait: the count reached", "wait 0 -n 2", "cos2:200", 0);
    row("wait: the timeout before the count", "wait 0 -n 5 -t 0.1", "", 3,
        "keldaxctl: 0 of 5 interrupts before the timeout");
    row("wait: ended by its timeout, as asked", "wait 0 -t 0.1", "", 0);
    row("wait: a timeout typed as .1", "wait 0 -t .1", "", 0);
    row("pulse: the status read 0", "pulse 1 B0 --auto-out", "", 0);
    row("pulse: the train still running at the timeout", "pulse 0 C7 -t 0.05", "", 3,
        "keldaxctl: the train was still running at the timeout: the status never read 0");
    row("watch: the count reached", "watch 0 0 -w 8 -n 2", "cos2:200", 0);
    row("watch: the timeout before the count", "watch 2 0 -n 1 -t 0.1", "", 3,
        "keldaxctl: 0 of 1 changes before the timeout");
    row("watch: ended by its timeout, as asked", "watch 2 0 -t 0.1", "", 0);
    row("a bad command line", "watch 2 0 -n 0", "", 2, "keldaxctl: count '0' is not a whole number of 1 or more");
    row("a card error", "wait 2", "", 1,
        "keldaxctl: card 2 KX-DIO96 (simulated)[020] has no COS inputs, so no interrupts to wait for");
}

void KeldaxctlExitStatusTest::endsWithItsStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const KeldaxctlResult result = RunKeldaxctl(arguments, bank);
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, exitCode);
    const QStringList said = result.err.split(u'\n').filter(QRegularExpression(QStringLiteral("^keldaxctl: ")));
    QCOMPARE(said, error.isEmpty() ? QStringList{} : QStringList{error});
}

QTEST_GUILESS_MAIN(KeldaxctlExitStatusTest)
#include "keldaxctl_exit_status_test.moc"
