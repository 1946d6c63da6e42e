// How each running command ends, by its exit status: 0 when it did what was
// asked, 3 when the timeout came first, and the failures' 1 and 2; each
// but 0 with one line on stderr that says why. A timeout never ends a
// command early.
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

class KeldaxctlExitStatusTest : public QObject {
    Q_OBJECT

private slots:
    void endsWithItsStatus_data();
    void endsWithItsStatus();
    void timeoutNeverEndsEarly();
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

// Ten waits at once, each on its own card of one bank, their -t a tenth of
// a second apart. The timer starts after the "waiting" event's time, and
// the abort's first line is printed when it came: the two are never less
// than the -t apart. A timer that rounds its wake-ups to a beat (Qt's
// coarse one, 5 %) ends some of them early in nearly every run.
void KeldaxctlExitStatusTest::timeoutNeverEndsEarly()
{
    constexpr int waitCount = 10;
    const QString bank = QStringList(waitCount, QStringLiteral("cos1")).join(u',');
    const QString bankName = qEnvironmentVariable("KELDAX_SIM_BANK_NAME") + QStringLiteral("-timeouts");
    const auto timeout = [](int card) { return 1.0 + card / 10.0; };
    std::vector<std::unique_ptr<KeldaxctlProcess>> waits;
    for (int card = 0; card < waitCount; ++card)
        waits.push_back(std::make_unique<KeldaxctlProcess>(
            QStringList{"wait", QString::number(card), "--json", "-t", QString::number(timeout(card), 'f', 1)}, bank,
            QStringList{}, QStringList{"KELDAX_SIM_BANK_NAME=" + bankName}));
    for (int card = 0; card < waitCount; ++card) {
        const KeldaxctlResult result = waits[std::size_t(card)]->Finish();
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QMap<QString, double> firstAt;  // each event kind's first time
        for (const QString &line : result.out) {
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
            if (!firstAt.contains(event[u"event"].toString()))
                firstAt.insert(event[u"event"].toString(), event[u"time"].toDouble());
        }
        QVERIFY2(firstAt.contains("waiting") && firstAt.contains("log"), qPrintable(result.out.join(u'\n')));
        const qint64 waited = std::llround((firstAt["log"] - firstAt["waiting"]) * 1e6);
        QVERIFY2(waited >= std::llround(timeout(card) * 1e6),
                 qPrintable(QStringLiteral("-t %1 ended after %2 us").arg(timeout(card)).arg(waited)));
    }
}

QTEST_GUILESS_MAIN(KeldaxctlExitStatusTest)
#include "keldaxctl_exit_status_test.moc"
