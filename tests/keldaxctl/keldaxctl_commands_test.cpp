// Each keldaxctl subcommand's main path on the simulated cards: what it
// prints, in text and in JSON, and that it exits with 0 and a quiet stderr.
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The run must have succeeded with nothing on stderr but the note a
// running command starts with, if any; returns its stdout lines.
QStringList Succeeded(const KeldaxctlResult &result, const QString &note = {})
{
    // A note given without its newline is matched as one finished line, so stderr must hold
    // exactly that text. With no note given, the expected text is empty and stderr has to stay
    // silent.
    const QString err = note.isEmpty() ? QString() : note + u'\n';
    // The exit code means nothing after a crash, so a normal exit is asked for as well as status
    // 0.
    const bool succeeded = result.exitedNormally && result.exitCode == 0 && result.err == err;
    // Qt Test's checking macros leave the function they stand in, which does not suit a helper
    // that returns a value. The reason is therefore logged here, and the failure itself shows up
    // in the caller's comparison.
    if (!succeeded)
        qWarning("exit code %d, stderr: %s", result.exitCode, qPrintable(result.err));
    // The marker differs from an empty list, which is a valid result: waitEndsAtItsTimeout expects
    // success with no lines at all.
    return succeeded ? result.out : QStringList{"<failed>"};
}

// Text that does not parse, or that holds an array, gives an empty object, so the caller's
// comparison fails instead of this helper. The one-line array of list --json is therefore read
// without it.
QJsonObject JSONLine(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// An event's time: seconds since the command started, never going back.
// Returns the event without it.
QJsonObject Timed(QJsonObject event, double &lastTime)
{
    // Taking the time out lets callers compare the rest of the event as a whole object with fixed
    // values. A missing field comes back undefined, which is not a number and so gets the warning
    // below.
    const QJsonValue time = event.take("time");
    if (!time.isDouble() || time.toDouble() < lastTime)
        qWarning("time %s after %f", qPrintable(QJsonDocument(QJsonArray{time}).toJson()), lastTime);
    // An event without a numeric time pushes the running time to 1e9, and the maximum keeps it
    // there for the events after it. The check for less than 60 at the end of
    // waitsForCountInterruptsAsJSON then fails, although this helper itself just warns.
    lastTime = time.isDouble() ? std::max(lastTime, time.toDouble()) : 1e9;
    return event;
}

// Card 0 has the same entry in the default bank and in "cos2:200", so this one note serves the
// tests on either bank.
const QString waitingOnCard0 =
    QStringLiteral("Waiting for COS interrupts on card 0 KX-DIO48S (simulated)[300]; Ctrl-C ends the wait.");
// In text mode these lines are expected on stderr, in JSON mode as log events on stdout, so both
// forms are checked against the same strings.
const QStringList abortLines{QStringLiteral("Aborting IRQ detection..."), QStringLiteral("IRQ request aborted.")};
// A text wait's talk: its note, then the abort's lines, so stdout holds the interrupts alone.
const QString waitTalk = (QStringList{waitingOnCard0} + abortLines).join(u'\n');

}  // namespace

// A slot whose name ends in _data fills the rows for the slot of the same name, which then runs
// once per row. The tests hold no members; each starts its own keldaxctl runs. RunKeldaxctl's
// second argument describes the simulated bank, and leaving it out or empty gives the default one
// of three cards.
class KeldaxctlCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheDefaultBank();
    void listsAnotherBank();
    void listsElevenCardsAligned();
    void listsAsJSON();
    void readsAsTheDataBoxShows_data();
    void readsAsTheDataBoxShows();
    void readsAsJSON();
    void cardsByName_data();
    void cardsByName();
    void writesWhatTheWidthKeeps_data();
    void writesWhatTheWidthKeeps();
    void waitsForCountInterrupts();
    void waitsForCountInterruptsAsJSON();
    void waitEndsAtItsTimeout();
    void timestampsPrefixEachLine();
    void realtimeClockStamps_data();
    void realtimeClockStamps();
    void pulsesAsJSON();
    void watchSeesInputsChange();
    void watchesAsJSON();
    void writesAsJSON();
    void listsNoCardsAsAnEmptyArray();
    void pythonReadsEveryJSONLine_data();
    void pythonReadsEveryJSONLine();
    void everyCommandHasHelp_data();
    void everyCommandHasHelp();
    void helpTellsHowHexIsTyped_data();
    void helpTellsHowHexIsTyped();
    void tellsItsVersion();
};

void KeldaxctlCommandsTest::listsTheDefaultBank()
{
    // The entry column is as wide as its longest text, followed by two spaces. Card 2's entry has
    // 25 characters against 26 for the others, so three spaces follow it.
    QCOMPARE(Succeeded(RunKeldaxctl({"list"})),
             QStringList({
                 "0  KX-DIO48S (simulated)[300]  base 300  device 0E60  COS groups 2  simulated",
                 "1  KX-DIO24S (simulated)[2A0]  base 2A0  device 0E50  COS groups 1  simulated",
                 "2  KX-DIO96 (simulated)[020]   base 020  device 0C10  COS groups 0  simulated",
             }));
}

void KeldaxctlCommandsTest::listsAnotherBank()
{
    // Commas separate the cards of a bank and @ gives a card's base in hex; the plain card,
    // without one, is expected at 300. The entries have 28 and 25 characters, so the second is
    // followed by 3 + 2 = 5 spaces. The base column itself is not padded.
    QCOMPARE(Succeeded(RunKeldaxctl({"list"}, "cos5@1000,plain")),
             QStringList({
                 "0  KX-DIO120S (simulated)[1000]  base 1000  device 0E90  COS groups 5  simulated",
                 "1  KX-DIO96 (simulated)[300]     base 300  device 0C10  COS groups 0  simulated",
             }));
}

// Past card 9 the numbers take two digits: the columns stay aligned.
void KeldaxctlCommandsTest::listsElevenCardsAligned()
{
    // Eleven cards are the fewest that reach a two-digit number, as they count from 0 to 10.
    const QStringList out = Succeeded(RunKeldaxctl({"list"}, QStringList(11, "plain").join(u',')));
    QCOMPARE(out.size(), 11);
    // The first row sets the position of the base column and the other rows are held to it, so the
    // check does not depend on how long the entries are.
    for (const QString &line : out)
        QVERIFY2(line.indexOf(" base ") == out.first().indexOf(" base "), qPrintable(out.join(u'\n')));
    // The number column is now two wide: "0" takes one space of padding and the two that separate
    // columns, while "10" takes the two alone.
    QVERIFY2(out.first().startsWith("0   KX-DIO96"), qPrintable(out.first()));
    QVERIFY2(out.last().startsWith("10  KX-DIO96"), qPrintable(out.last()));
}

void KeldaxctlCommandsTest::listsAsJSON()
{
    const QStringList out = Succeeded(RunKeldaxctl({"list", "--json"}));
    QCOMPARE(out.size(), 1);
    // The listing is a single array on one line, unlike the running commands, which print one
    // object per event.
    const QJsonArray cards = QJsonDocument::fromJson(out.first().toUtf8()).array();
    QCOMPARE(cards.size(), 3);
    // Whole objects are compared, so an added field fails as much as a missing or changed one.
    // Base and device ID are JSON numbers, 672 and 3664 here, not the hex text of the plain
    // listing.
    QCOMPARE(cards[1].toObject(), QJsonObject({{"card", 1},
                                               {"entry", "KX-DIO24S (simulated)[2A0]"},
                                               {"base", 0x2A0},
                                               {"deviceId", 0x0E50},
                                               {"cosGroups", 1},
                                               {"driver", SimulatorPath()},
                                               {"simulated", true},
                                               {"replayed", false}}));
}

// Offsets past the card's 0x2000-byte register file read 0xFF per byte, so
// each width shows how many bytes it took; a narrow read never shows more.
void KeldaxctlCommandsTest::readsAsTheDataBoxShows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    // 1FFC is the last offset where four bytes still fit: 0x1FFC + 4 = 0x2000. This row gives no
    // width, so its eight digits also show that 32 bits is the default.
    QTest::newRow("32 bits by default") << QStringList{"read", "0", "1FFC"} << "00000000";
    QTest::newRow("32 bits past the end") << QStringList{"read", "1", "2000", "-w", "32"} << "FFFFFFFF";
    QTest::newRow("16 bits past the end") << QStringList{"read", "2", "2000", "-w", "16"} << "FFFF";
    QTest::newRow("8 bits past the end") << QStringList{"read", "0", "2001", "--width", "8"} << "FF";
    QTest::newRow("8 bits inside") << QStringList{"read", "0", "3", "-w", "8"} << "00";
    QTest::newRow("offset with 0x") << QStringList{"read", "1", "0x2000", "-w", "8"} << "FF";
    QTest::newRow("offset with 0X") << QStringList{"read", "1", "0X2000", "-w", "16"} << "FFFF";
}

void KeldaxctlCommandsTest::readsAsTheDataBoxShows()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QCOMPARE(Succeeded(RunKeldaxctl(arguments)), QStringList{shown});
}

void KeldaxctlCommandsTest::readsAsJSON()
{
    // Two bytes from 0x1FFE end exactly at the register file's end, so the value is 0 and not the
    // FFFF found one step further. The offset is typed in lower case here.
    const QStringList out = Succeeded(RunKeldaxctl({"read", "1", "1ffe", "-w", "16", "--json"}));
    QCOMPARE(out.size(), 1);
    QCOMPARE(JSONLine(out.first()), QJsonObject({{"card", 1}, {"offset", 0x1FFE}, {"width", 16}, {"value", 0}}));
}

void KeldaxctlCommandsTest::cardsByName_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<int>("card");
    // An empty bank means the default one, where KX-DIO24S is card 1 and KX-DIO96 is card 2.
    QTest::newRow("read by label") << QStringList{"read", "KX-DIO24S", "0", "--json"} << QString() << 1;
    QTest::newRow("write by label") << QStringList{"write", "KX-DIO96", "4", "5", "-w", "8", "--json"} << QString()
                                    << 2;
    // Two of the three cards are of the cos1 kind and share a label. The name asked for belongs to
    // the cos3 card alone, so it picks out card 1.
    QTest::newRow("the one card of that label")
        << QStringList{"read", "KX-DIO72S", "0", "--json"} << QStringLiteral("cos1@300,cos3@200,cos1@2A0") << 1;
    QTest::newRow("a number stays a number") << QStringList{"read", "0", "0", "--json"} << QString() << 0;
}

void KeldaxctlCommandsTest::cardsByName()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    QFETCH(int, card);
    const QStringList out = Succeeded(RunKeldaxctl(arguments, bank));
    QCOMPARE(out.size(), 1);
    // The default of -1 keeps a missing or non-numeric card field from passing as card 0, which is
    // what a plain conversion would give.
    QCOMPARE(JSONLine(out.first()).value("card").toInt(-1), card);
}

void KeldaxctlCommandsTest::writesWhatTheWidthKeeps_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("written");
    QTest::newRow("32 bits by default") << QStringList{"write", "0", "4", "12345678"} << "12345678";
    // The echo is in upper case and padded to the width, a digit per four bits: abc at 32 bits
    // becomes 00000ABC, and f at 8 bits becomes 0F.
    QTest::newRow("32 bits padded") << QStringList{"write", "1", "10", "abc", "-w", "32"} << "00000ABC";
    QTest::newRow("16 bits") << QStringList{"write", "2", "6", "5678", "-w", "16"} << "5678";
    QTest::newRow("8 bits") << QStringList{"write", "0", "7", "f", "-w", "8"} << "0F";
    QTest::newRow("offset and data with 0x") << QStringList{"write", "0", "0x8", "0xa5", "-w", "8"} << "A5";
    QTest::newRow("data with 0X") << QStringList{"write", "0", "c", "0XBEEF", "-w", "16"} << "BEEF";
}

void KeldaxctlCommandsTest::writesWhatTheWidthKeeps()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    QCOMPARE(Succeeded(RunKeldaxctl(arguments)), QStringList{written});
}

void KeldaxctlCommandsTest::waitsForCountInterrupts()
{
    // The bank moves its inputs by itself, which is what lets the count be reached. Reaching it
    // ends the wait through an abort, so the abort's two lines are expected on stderr although
    // nobody interrupted the command.
    const QStringList out = Succeeded(RunKeldaxctl({"wait", "0", "-n", "3"}, "cos2:200"), waitTalk);
    QCOMPARE(out.size(), 3);
    // A cos2 card has two groups of three bytes, each group set off by two spaces. Both ends are
    // anchored, so a third group or trailing text fails.
    const QRegularExpression cosData(QStringLiteral("^  [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}"
                                                    "  [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}$"));
    for (int count = 1; count <= 3; ++count) {
        // The number is a running total, so the three lines must say 1, 2 and 3 in turn.
        const QString prefix = QStringLiteral("%1 IRQ(s) detected  COS data:").arg(count);
        const QString line = out[count - 1];
        QVERIFY2(line.startsWith(prefix) && cosData.match(line.mid(prefix.size())).hasMatch(), qPrintable(line));
    }
}

void KeldaxctlCommandsTest::waitsForCountInterruptsAsJSON()
{
    const QStringList out = Succeeded(RunKeldaxctl({"wait", "0", "--count", "2", "--json"}, "cos2:200"));
    // One waiting event, two interrupts and the two abort lines make five. Succeeded gets no note
    // here: with --json the wait's talk belongs on stdout, and stderr must be empty.
    QCOMPARE(out.size(), 5);
    // One variable goes through the Timed calls in the order of the output, so each event is
    // measured against the ones before it.
    double time = 0;
    QCOMPARE(Timed(JSONLine(out[0]), time),
             QJsonObject({{"event", "waiting"}, {"card", 0}, {"entry", "KX-DIO48S (simulated)[300]"}}));
    for (int count = 1; count <= 2; ++count) {
        const QJsonObject irq = Timed(JSONLine(out[count]), time);
        QCOMPARE(irq.value("event").toString(), "irq");
        QCOMPARE(irq.value("count"), QJsonValue(count));
        const QJsonArray groups = irq.value("cos").toArray();
        QCOMPARE(groups.size(), 2);
        for (const QJsonValue &group : groups) {
            QCOMPARE(group.toArray().size(), 3);
            for (const QJsonValue &byte : group.toArray())
                QVERIFY(byte.isDouble() && byte.toInt() >= 0 && byte.toInt() <= 255);
        }
    }
    QCOMPARE(Timed(JSONLine(out[3]), time), QJsonObject({{"event", "log"}, {"line", abortLines[0]}}));
    QCOMPARE(Timed(JSONLine(out[4]), time), QJsonObject({{"event", "log"}, {"line", abortLines[1]}}));
    // Times count from the command's start, so a short run stays far below a minute. A UNIX time,
    // or the 1e9 that Timed sets for a missing time, would not.
    QVERIFY(time < 60);
}

// The default bank's inputs never change by themselves.
void KeldaxctlCommandsTest::waitEndsAtItsTimeout()
{
    // Running out of time is a success, with status 0 and the usual abort lines; stdout stays
    // empty because no interrupt came.
    QCOMPARE(Succeeded(RunKeldaxctl({"wait", "0", "-t", "0.2"}), waitTalk), QStringList{});
}

void KeldaxctlCommandsTest::timestampsPrefixEachLine()
{
    const QStringList out = Succeeded(RunKeldaxctl({"pulse", "1", "B0", "--auto-out", "-T"}));
    // A second run without -T supplies the expected text, so the test needs no copy of what pulse
    // prints. Equal sizes are checked first because the loop indexes both lists.
    const QStringList plain = Succeeded(RunKeldaxctl({"pulse", "1", "B0", "--auto-out"}));
    QCOMPARE(out.size(), plain.size());
    const QRegularExpression stamp(QStringLiteral("^ *[0-9]+\\.[0-9]{6} "));
    double last = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QRegularExpressionMatch match = stamp.match(out[i]);
        // The pattern allows any amount of padding, so the length is checked too: four places for
        // the seconds, the point, six decimals and a space make 12, as in "   0.001234 ".
        QVERIFY2(match.hasMatch() && match.capturedLength() == 12, qPrintable(out[i]));
        QCOMPARE(out[i].mid(12), plain[i]);
        const double time = out[i].left(11).toDouble();
        QVERIFY(time >= last);
        last = time;
    }
}

void KeldaxctlCommandsTest::realtimeClockStamps_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("text") << QStringList{"wait", "0", "-n", "4", "--clock", "realtime"};
    // With both options given, a line must still carry one stamp: the pattern below wants the
    // count straight after the ISO time.
    QTest::addRow("text, -T given too") << QStringList{"wait", "0", "-n", "4", "-T", "--clock=realtime"};
    QTest::addRow("JSON") << QStringList{"wait", "0", "-n", "4", "--clock", "realtime", "--json"};
}

// --clock realtime: ISO 8601 in UTC to the microsecond at the start of each
// text line, UNIX seconds with six decimals in JSON; within the run's wall
// time, never going back, and spaced as the dump's times of the same
// interrupts.
void KeldaxctlCommandsTest::realtimeClockStamps()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString vcd = dir.filePath("stamps.vcd");
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    // The dump is written in the same run, so its pulses and the printed stamps belong to the same
    // four interrupts.
    const KeldaxctlResult result = RunKeldaxctl(arguments + QStringList{"--vcd", vcd}, "cos2:200");
    // The millisecond clock cuts off the fraction, so a whole millisecond is added to the upper
    // bound. A run that ends at 5.7 ms reads 5, and a stamp of 5600 us must still fall below 6000.
    const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000 + 1000;
    QCOMPARE(result.exitCode, 0);
    const bool json = arguments.contains("--json");
    static const QRegularExpression isoStamp(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\\.(\\d{6})Z \\d+ IRQ\\(s\\) detected"));
    // The raw text is matched because parsing would drop the number of decimals: 1.500000 and 1.5
    // are the same JSON value.
    static const QRegularExpression unixStamp(QStringLiteral("\"time\":(\\d+)\\.(\\d{6})[,}]"));
    QList<qint64> stamps;
    for (const QString &line : result.out) {
        // JSON output also holds the waiting and log events, which have no pulse in the dump to be
        // compared with.
        if (json && !line.contains("\"irq\""))
            continue;
        const QRegularExpressionMatch match = (json ? unixStamp : isoStamp).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The ISO part is read up to whole seconds, with the Z put back so it counts as UTC. The
        // six decimals are added as an integer, since QDateTime keeps no more than milliseconds.
        const qint64 seconds = json ? match.captured(1).toLongLong()
                                    : QDateTime::fromString(match.captured(1) + u'Z', Qt::ISODate).toSecsSinceEpoch();
        stamps << seconds * 1000000 + match.captured(2).toLongLong();
        QVERIFY2(stamps.last() >= before && stamps.last() <= after, qPrintable(line));
        QVERIFY(stamps.size() == 1 || stamps.last() >= stamps[stamps.size() - 2]);
    }
    QCOMPARE(stamps.size(), 4);

    QFile file(vcd);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<qint64> pulses;  // the IRQ wire's rises
    qint64 time = 0;
    // The dump's header gives each wire a short code, and value changes name the wire by that code
    // alone. Peeking leaves the file position at the start, so the loop below still reads the
    // whole file.
    const QByteArray irqCode = QRegularExpression(QStringLiteral("\\$var wire 1 (\\S+) IRQ "))
                                   .match(QString::fromLatin1(file.peek(1 << 16)))
                                   .captured(1)
                                   .toLatin1();
    // A line with # sets the time for the changes after it, so a rise belongs to the latest one
    // read. Falls, which start with 0, are passed over.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith('#'))
            time = line.mid(1).toLongLong();
        else if (line == '1' + irqCode)
            pulses << time;
    QCOMPARE(pulses.size(), 4);
    // The dump's $date is its #0 on the same clock.
    file.seek(0);
    // The file has been read to its end, hence the seek back before the date is looked for in its
    // first 256 bytes.
    const QDateTime date = QDateTime::fromString(
        QRegularExpression(QStringLiteral("\\$date (\\S+) \\$end")).match(QString::fromLatin1(file.peek(256))).captured(1),
        Qt::ISODateWithMs);
    QVERIFY(date.isValid());
    const qint64 dateMicroseconds = date.toMSecsSinceEpoch() * 1000;
    // A stamp less its pulse is the moment of the dump's #0. It has to come out the same for all
    // four: pulses at 100 and 5100 with stamps S + 100 and S + 5100 both give S.
    for (qsizetype i = 0; i < 4; ++i)
        QCOMPARE(stamps[i] - pulses[i], stamps[0] - pulses[0]);
    // The date carries milliseconds and the stamps microseconds, so the two may differ by the
    // fraction lost, anything below 1000 us.
    QVERIFY2(std::abs(stamps[0] - pulses[0] - dateMicroseconds) < 1000,
             qPrintable(QStringLiteral("$date %1, first stamp %2 us since 1970, pulse at %3 us")
                            .arg(date.toString(Qt::ISODateWithMs))
                            .arg(stamps[0])
                            .arg(pulses[0])));
}

// A status event for START's read and for each change, with the status as
// a number, between the log lines.
void KeldaxctlCommandsTest::pulsesAsJSON()
{
    const QStringList out = Succeeded(RunKeldaxctl({"pulse", "1", "B0", "--auto-out", "--json"}));
    double time = 0;
    QList<qint64> statuses;
    QStringList lines;
    for (const QString &line : out) {
        // Both kinds of event go through the same running time before they are sorted apart, so
        // their order in the output is checked across kinds.
        const QJsonObject event = Timed(JSONLine(line), time);
        if (event.value("event").toString() == u"status")
            statuses << event.value("status").toInteger(-1);
        else
            lines << event.value("line").toString();
    }
    // Taken without the status events, the JSON run must tell the same lines as a text run. An
    // event of some other kind would add an empty line here and fail.
    QCOMPARE(lines, Succeeded(RunKeldaxctl({"pulse", "1", "B0", "--auto-out"})));
    QCOMPARE(statuses.last(), 0);
    // A status is reported when it changes, so two equal ones in a row would mean a repeat.
    for (qsizetype i = 1; i < statuses.size(); ++i)
        QVERIFY(statuses[i] != statuses[i - 1]);
}

// The COS card's inputs move by themselves at the bank's rate; its first
// port is an 8-bit register like any other.
void KeldaxctlCommandsTest::watchSeesInputsChange()
{
    const QStringList out =
        Succeeded(RunKeldaxctl({"watch", "0", "0", "-w", "8", "-n", "3"}, "cos2:200"),
                  "Watching offset 00 of card 0 KX-DIO48S (simulated)[300], 8 bits every 1 ms; Ctrl-C ends the watch.");
    QCOMPARE(out.size(), 4);  // the first value and three changes
    for (qsizetype i = 0; i < out.size(); ++i) {
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}$")).match(out[i]).hasMatch(), qPrintable(out[i]));
        QVERIFY(i == 0 || out[i] != out[i - 1]);
    }
}

void KeldaxctlCommandsTest::watchesAsJSON()
{
    // Unlike wait, watch keeps its opening note on stderr with --json too, so the note is passed
    // to Succeeded and stdout holds just the value events.
    const QStringList out =
        Succeeded(RunKeldaxctl({"watch", "2", "10", "-w", "16", "-t", "0.1", "--json"}),
                  "Watching offset 10 of card 2 KX-DIO96 (simulated)[020], 16 bits every 1 ms; Ctrl-C ends the watch.");
    QCOMPARE(out.size(), 1);  // the plain card's register never changes
    double time = 0;
    QCOMPARE(Timed(JSONLine(out[0]), time), QJsonObject({{"event", "value"}, {"value", 0}}));
}

void KeldaxctlCommandsTest::writesAsJSON()
{
    const QStringList out = Succeeded(RunKeldaxctl({"write", "0", "1f00", "a5", "-w", "8", "--json"}));
    QCOMPARE(out.size(), 1);
    QCOMPARE(JSONLine(out.first()), QJsonObject({{"card", 0}, {"offset", 0x1F00}, {"width", 8}, {"value", 0xA5}}));
}

// Still a JSON document for a script to read, before the error says why.
void KeldaxctlCommandsTest::listsNoCardsAsAnEmptyArray()
{
    // The run is meant to end with status 1, which Succeeded would turn into its failure marker,
    // so the result is checked field by field.
    const KeldaxctlResult result = RunKeldaxctl({"list", "--json"}, "none");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QStringList{"[]"});
    QCOMPARE(result.err, QStringLiteral("keldaxctl: no cards: the driver reports none\n"));
}

void KeldaxctlCommandsTest::everyCommandHasHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("help");
    for (const char *help : {"--help", "-h"})
        for (const char *command : {"list", "read", "write", "wait", "pulse", "watch", "driver"})
            QTest::addRow("%s %s", command, help) << QString::fromLatin1(command) << QString::fromLatin1(help);
}

// Help comes before the operands are checked, wherever it stands.
void KeldaxctlCommandsTest::everyCommandHasHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, help);
    // The bank has no cards and the operand 0 fits none of the commands as a full, valid request,
    // so success shows that help was served before either mattered.
    const QStringList out = Succeeded(RunKeldaxctl({command, "0", help}, "none"));
    QVERIFY(!out.isEmpty());
    QVERIFY2(out.first().startsWith("Usage: ") && out.first().contains(" [options] " + command),
             qPrintable(out.first()));
    QVERIFY(out.join(u'\n').contains("Exit status: 0 done as asked"));
    QCOMPARE(Succeeded(RunKeldaxctl({help}, "none")).value(0), Succeeded(RunKeldaxctl({"--help"}, "none")).value(0));
}

// Each hex operand's help says what the reader takes (0x too, as the
// rows of readsAsTheDataBoxShows and writesWhatTheWidthKeeps show).
void KeldaxctlCommandsTest::helpTellsHowHexIsTyped_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("described");
    // The text stops at a comma because the help's sentence goes on; the test pins just the part
    // on how hex is typed.
    const QString offset = QStringLiteral("OFFSET Register offset from the card's base, hex with or without 0x,");
    QTest::newRow("read OFFSET") << "read" << offset;
    QTest::newRow("write OFFSET") << "write" << offset;
    QTest::newRow("write DATA") << "write" << "DATA The value, hex with or without 0x.";
    QTest::newRow("watch OFFSET") << "watch" << offset;
}

void KeldaxctlCommandsTest::helpTellsHowHexIsTyped()
{
    QFETCH(QString, command);
    QFETCH(QString, described);
    // Help is wrapped into lines and columns. Joining the lines and collapsing the white space
    // lets a description match wherever it was broken.
    const QString help = Succeeded(RunKeldaxctl({command, "--help"}, "none")).join(u' ').simplified();
    QVERIFY2(help.contains(described), qPrintable(help));
    QVERIFY2(!help.contains("prefix"), qPrintable(help));
}

void KeldaxctlCommandsTest::tellsItsVersion()
{
    // The version macro has to be a string literal, as it is joined to the text before it at
    // compile time.
    QCOMPARE(Succeeded(RunKeldaxctl({"--version"})),
             QStringList({"keldaxctl " KELDAXCTL_VERSION, "driver " + SimulatorPath() + " (simulated)"}));
}

void KeldaxctlCommandsTest::pythonReadsEveryJSONLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("bank");
    QTest::newRow("list") << QStringList{"list", "--json"} << "";
    QTest::newRow("driver") << QStringList{"driver", "--json"} << "";
    QTest::newRow("read") << QStringList{"read", "0", "4", "--json"} << "";
    QTest::newRow("write") << QStringList{"write", "0", "4", "a5", "-w", "8", "--json"} << "";
    // Wait and watch need a bank whose inputs move, or their counts would not be reached; the
    // other commands do with the default bank.
    QTest::newRow("wait") << QStringList{"wait", "0", "-n", "2", "--json"} << "cos2:200";
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0", "--auto-out", "--json"} << "";
    QTest::newRow("watch") << QStringList{"watch", "0", "0", "-n", "2", "--json"} << "cos2:200";
}

// Each line is one JSON document, as a reader other than Qt's sees it, and
// each field has the one type the manual gives it, whichever command prints
// it: numbers are numbers everywhere, the time one with decimals.
void KeldaxctlCommandsTest::pythonReadsEveryJSONLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, bank);
    // Python tells 5 from 5.0 where Qt has one number type, so "float" for the time demands
    // decimals in the text. Just the outer fields are typed, so cos is a list whatever it
    // contains.
    static const QMap<QString, QString> fieldTypes{
        {"base", "int"},   {"card", "int"},      {"cos", "list"},      {"cosGroups", "int"}, {"count", "int"},
        {"deviceId", "int"}, {"driver", "str"},  {"entry", "str"},     {"event", "str"},     {"line", "str"},
        {"offset", "int"}, {"replayed", "bool"}, {"simulated", "bool"}, {"status", "int"},   {"time", "float"},    {"value", "int"},
        {"width", "int"}};
    // Watch writes its note to stderr even with --json, so the exit code is checked directly
    // instead of through Succeeded, which would want that note.
    const KeldaxctlResult result = RunKeldaxctl(arguments, bank);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.out.isEmpty());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json, sys\n"
                                                       "for line in sys.stdin:\n"
                                                       "    document = json.loads(line)\n"
                                                       "    for item in document if isinstance(document, list) else [document]:\n"
                                                       "        for key, value in item.items():\n"
                                                       "            print(key, type(value).__name__)\n")});
    QVERIFY2(python.waitForStarted(), "python3 did not start: scripts/setup.sh installs it");
    python.write((result.out.join(u'\n') + u'\n').toUtf8());
    // The script reads its input to the end, so without this it would go on waiting and the 30
    // seconds below would run out.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    // A line that is not valid JSON raises an exception in the script, which ends it with a
    // nonzero status; its traceback becomes the test's message.
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // An empty array or object parses well but prints no fields, and the loop below would then
    // check nothing.
    QVERIFY(!fields.isEmpty());
    for (const QString &field : fields) {
        const QString name = field.section(u' ', 0, 0);
        QVERIFY2(fieldTypes.contains(name), qPrintable("a field the manual does not list: " + name));
        QCOMPARE(field.section(u' ', 1), fieldTypes.value(name));
    }
}

// This main makes a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(KeldaxctlCommandsTest)
#include "keldaxctl_commands_test.moc"
