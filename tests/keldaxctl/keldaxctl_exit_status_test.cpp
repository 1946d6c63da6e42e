// How each running command ends, by its exit status: 0 when it did what was
// asked, 3 when the timeout came first, and the failures' 1 and 2.
#include "keldaxctl_process.h"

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
    const auto row = [](const char *name, const QString &arguments, const QString &bank, int exitCode) {
        QTest::newRow(name) << arguments.split(u' ') << bank << exitCode;
    };
    // The default bank's inputs never change; its simulated train lasts about 0.2 s.
    row("wait: the count reached", "wait 0 -n 2", "cos2:200", 0);
    row("wait: the timeout before the count", "wait 0 -n 5 -t 0.1", "", 3);
    row("wait: ended by its timeout, as asked", "wait 0 -t 0.1", "", 0);
    row("pulse: the status read 0", "pulse 1 B0 --auto-out", "", 0);
    row("pulse: the train still running at the timeout", "pulse 0 C7 -t 0.05", "", 3);
    row("watch: the count reached", "watch 0 0 -w 8 -n 2", "cos2:200", 0);
    row("watch: the timeout before the count", "watch 2 0 -n 1 -t 0.1", "", 3);
    row("watch: ended by its timeout, as asked", "watch 2 0 -t 0.1", "", 0);
    row("a bad command line", "watch 2 0 -n 0", "", 2);
    row("a card error", "wait 2", "", 1);
}

void KeldaxctlExitStatusTest::endsWithItsStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(int, exitCode);
    const KeldaxctlResult result = RunKeldaxctl(arguments, bank);
    QVERIFY(result.exitedNormally);
    QCOMPARE(result.exitCode, exitCode);
}

QTEST_GUILESS_MAIN(KeldaxctlExitStatusTest)
#include "keldaxctl_exit_status_test.moc"
