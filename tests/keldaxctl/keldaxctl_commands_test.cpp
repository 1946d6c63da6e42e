// Each keldaxctl subcommand's main path on the simulated cards: what it
// prints, in text and in JSON, and that it exits with 0 and a quiet stderr.
#include "keldaxctl_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// The run must have succeeded; returns its stdout lines.
QStringList Succeeded(const KeldaxctlResult &result)
{
    if (!result.exitedNormally || result.exitCode != 0 || !result.err.isEmpty())
        qWarning("exit code %d, stderr: %s", result.exitCode, qPrintable(result.err));
    return result.exitedNormally && result.exitCode == 0 && result.err.isEmpty() ? result.out
                                                                                 : QStringList{"<failed>"};
}

QJsonObject JsonLine(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

const QString waitingOnCard0 =
    QStringLiteral("Waiting for COS interrupts on card 0 KX-DIO48S[300]; Ctrl-C ends the wait.");
const QStringList abortLines{QStringLiteral("Aborting IRQ detection..."), QStringLiteral("IRQ request aborted.")};

}  // namespace

class KeldaxctlCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void ListsTheDefaultBank();
    void ListsAnotherBank();
    void ListsAsJson();
    void ReadsAsTheDataBoxShows_data();
    void ReadsAsTheDataBoxShows();
    void ReadsAsJson();
    void WritesWhatTheWidthKeeps_data();
    void WritesWhatTheWidthKeeps();
    void WaitsForCountInterrupts();
    void WaitsForCountInterruptsAsJson();
    void WaitEndsAtItsTimeout();
    void EveryCommandHasHelp_data();
    void EveryCommandHasHelp();
    void TellsItsVersion();
};

void KeldaxctlCommandsTest::ListsTheDefaultBank()
{
    QCOMPARE(Succeeded(RunKeldaxctl({"list"})), QStringList({
                                                    "0  KX-DIO48S[300]  base 300  device 0E60  COS groups 2",
                                                    "1  KX-DIO24S[2A0]  base 2A0  device 0E50  COS groups 1",
                                                    "2  KX-DIO96[020]   base 020  device 0C10  COS groups 0",
                                                }));
}

void KeldaxctlCommandsTest::ListsAnotherBank()
{
    QCOMPARE(Succeeded(RunKeldaxctl({"list"}, "cos5@1000,plain")),
             QStringList({
                 "0  KX-DIO120S[1000]  base 1000  device 0E90  COS groups 5",
                 "1  KX-DIO96[300]     base 300  device 0C10  COS groups 0",
             }));
}

void KeldaxctlCommandsTest::ListsAsJson()
{
    const QStringList out = Succeeded(RunKeldaxctl({"list", "--json"}));
    QCOMPARE(out.size(), 1);
    const QJsonArray cards = QJsonDocument::fromJson(out.first().toUtf8()).array();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards[1].toObject(), QJsonObject({{"card", 1}, {"entry", "KX-DIO24S[2A0]"}, {"base", "2A0"},
                                               {"deviceId", "0E50"}, {"cosGroups", 1}}));
}

// Offsets past the card's 0x2000-byte register file read 0xFF per byte, so
// each width shows how many bytes it took; a narrow read never shows more.
void KeldaxctlCommandsTest::ReadsAsTheDataBoxShows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    QTest::newRow("32 bits by default") << QStringList{"read", "0", "1FFC"} << "00000000";
    QTest::newRow("32 bits past the end") << QStringList{"read", "1", "2000", "-w", "32"} << "FFFFFFFF";
    QTest::newRow("16 bits past the end") << QStringList{"read", "2", "2000", "-w", "16"} << "FFFF";
    QTest::newRow("8 bits past the end") << QStringList{"read", "0", "2001", "--width", "8"} << "FF";
    QTest::newRow("8 bits inside") << QStringList{"read", "0", "3", "-w", "8"} << "00";
}

void KeldaxctlCommandsTest::ReadsAsTheDataBoxShows()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QCOMPARE(Succeeded(RunKeldaxctl(arguments)), QStringList{shown});
}

void KeldaxctlCommandsTest::ReadsAsJson()
{
    const QStringList out = Succeeded(RunKeldaxctl({"read", "1", "1ffe", "-w", "16", "--json"}));
    QCOMPARE(out.size(), 1);
    QCOMPARE(JsonLine(out.first()), QJsonObject({{"card", 1}, {"offset", "1FFE"}, {"width", 16}, {"value", "0000"}}));
}

void KeldaxctlCommandsTest::WritesWhatTheWidthKeeps_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("written");
    QTest::newRow("32 bits by default") << QStringList{"write", "0", "4", "12345678"} << "12345678";
    QTest::newRow("32 bits padded") << QStringList{"write", "1", "10", "abc", "-w", "32"} << "00000ABC";
    QTest::newRow("16 bits cut") << QStringList{"write", "2", "6", "12345678", "-w", "16"} << "5678";
    QTest::newRow("8 bits cut") << QStringList{"write", "0", "7", "1ff", "-w", "8"} << "FF";
}

void KeldaxctlCommandsTest::WritesWhatTheWidthKeeps()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    QCOMPARE(Succeeded(RunKeldaxctl(arguments)), QStringList{written});
}

void KeldaxctlCommandsTest::WaitsForCountInterrupts()
{
    const QStringList out = Succeeded(RunKeldaxctl({"wait", "0", "-n", "3"}, "cos2:200"));
    QCOMPARE(out.size(), 6);
    QCOMPARE(out.first(), waitingOnCard0);
    const QRegularExpression cosData(QStringLiteral("^  [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}"
                                                    "  [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}$"));
    for (int count = 1; count <= 3; ++count) {
        const QString prefix = QStringLiteral("%1 IRQ(s) detected  COS data:").arg(count);
        const QString line = out[count];
        QVERIFY2(line.startsWith(prefix) && cosData.match(line.mid(prefix.size())).hasMatch(), qPrintable(line));
    }
    QCOMPARE(out.mid(4), abortLines);
}

void KeldaxctlCommandsTest::WaitsForCountInterruptsAsJson()
{
    const QStringList out = Succeeded(RunKeldaxctl({"wait", "0", "--count", "2", "--json"}, "cos2:200"));
    QCOMPARE(out.size(), 5);
    QCOMPARE(JsonLine(out[0]), QJsonObject({{"event", "waiting"}, {"card", 0}, {"entry", "KX-DIO48S[300]"}}));
    for (int count = 1; count <= 2; ++count) {
        const QJsonObject irq = JsonLine(out[count]);
        QCOMPARE(irq.value("event").toString(), "irq");
        QCOMPARE(irq.value("count").toInt(), count);
        QCOMPARE(irq.value("cosData").toString().size(), 20);  // two groups of "  XX XX XX"
    }
    QCOMPARE(JsonLine(out[3]), QJsonObject({{"event", "log"}, {"line", abortLines[0]}}));
    QCOMPARE(JsonLine(out[4]), QJsonObject({{"event", "log"}, {"line", abortLines[1]}}));
}

// The default bank's inputs never change by themselves.
void KeldaxctlCommandsTest::WaitEndsAtItsTimeout()
{
    QCOMPARE(Succeeded(RunKeldaxctl({"wait", "0", "-t", "0.2"})), QStringList{waitingOnCard0} + abortLines);
}

void KeldaxctlCommandsTest::EveryCommandHasHelp_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command : {"list", "read", "write", "wait", "pulse"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void KeldaxctlCommandsTest::EveryCommandHasHelp()
{
    QFETCH(QString, command);
    const QStringList out = Succeeded(RunKeldaxctl({command, "--help"}, "none"));
    QVERIFY(!out.isEmpty());
    QVERIFY2(out.first().startsWith("Usage: ") && out.first().contains(" [options] " + command),
             qPrintable(out.first()));
}

void KeldaxctlCommandsTest::TellsItsVersion()
{
    QCOMPARE(Succeeded(RunKeldaxctl({"--version"})), QStringList{"keldaxctl " KELDAXCTL_VERSION});
}

QTEST_GUILESS_MAIN(KeldaxctlCommandsTest)
#include "keldaxctl_commands_test.moc"
