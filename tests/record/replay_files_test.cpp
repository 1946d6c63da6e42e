// Recordings as users hand them to the replay: a file that travelled (CR LF
// line ends, blank lines, fields of a newer recorder, no end on its last
// line) replays as recorded; a file that would replay wrongly is refused
// with file:line and why; nothing the file lacks is made up; a strict
// replay fails every call after the first divergence; a file of several
// processes replays the one asked for; pipes and FIFOs, a recording's or a
// waveform's, neither hang nor outlive a signal.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "record_support.h"

#include "recording/keldax_recording.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

using Edit = std::function<QByteArray(const QByteArray &)>;

// Feeds recordings to keldaxctl and to a small probe program through the KELDAX_SIM_BANK setting,
// then compares what they print and how they exit with the recorded run or with an expected
// message. Recordings are either made on the spot under the recording launcher or assembled from
// JSON lines by Header, CountLine and CardLine, then altered with Lines or a plain replace and
// written by Store. initTestCase records one wait for three interrupts, and several later tests
// replay that file and compare with that run, so it has to succeed first. All files share one
// temporary directory, where some tests make a recording in their first data row and reuse it in
// the others.
QByteArray Header(const QByteArray &more = {})
{
    // `more` lands just before the closing brace, so it must be empty or begin with a comma, as in
    // ,"pid":100.
    return R"({"format":"keldax-recording","version":)" + QByteArray::number(keldax::recording::Version) +
           R"(,"command":["x"],"host":"h","date":"d")" + more + "}\n";
}

// A card's QueryCardInfo line as the recorder writes it, for hand-made files.
QByteArray CardLine(int t, int card, const QByteArray &name, const QByteArray &more = {})
{
    // Bases are 64 apart: card 0 gets 768, card 1 gets 832. nameSize is one more than the name's
    // length, so "A" gives 2. The name goes in unescaped and must hold no quote or backslash.
    return R"({"t":)" + QByteArray::number(t) + R"(,"thread":1,"call":"QueryCardInfo","card":)" +
           QByteArray::number(card) + R"(,"result":1,"deviceId":3680,"base":)" + QByteArray::number(0x300 + 64 * card) +
           R"(,"nameCapacity":256,"nameSize":)" + QByteArray::number(name.size() + 1) + ",\"name\":\"" + name + "\"" +
           more + "}\n";
}

// Keep the spelling "result":N without spaces: the refusal rows replace exactly that text, and a
// pattern that no longer matched would leave a valid line.
QByteArray CountLine(int t, int count, const QByteArray &more = {})
{
    return R"({"t":)" + QByteArray::number(t) + R"(,"thread":1,"call":"GetNumCards","result":)" +
           QByteArray::number(count) + more + "}\n";
}

// `each` gets a line without its '\n' and must put the end back itself. Returning nothing drops
// the line, which is how a test deletes a card. Empty lines never reach it, but lines of spaces or
// tabs do.
QByteArray Lines(const QByteArray &bytes, const std::function<QByteArray(const QByteArray &)> &each)
{
    QByteArray out;
    for (const QByteArray &line : bytes.split('\n'))
        if (!line.isEmpty())
            out += each(line);
    return out;
}

void Store(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    // Several tests and rows write to the same name, so whatever was there has to go: a shorter
    // file must not keep the tail of a longer one.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

// What keldaxctl says on a replay of a run on our simulated cards: the
// run's words, each card list entry marked replayed.
QString Replayed(QString said)
{
    // The bracket is part of the pattern, so only card list entries change and any other
    // "(simulated)" stays as it is.
    return said.replace(QStringLiteral("(simulated)["), QStringLiteral("(simulated) (replayed)["));
}

// A file that cannot be opened reads as empty.
QByteArray Read(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

}  // namespace

class ReplayFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void travelledFileReplaysAsRecorded_data();
    void travelledFileReplaysAsRecorded();
    void fileThatWouldReplayWronglyIsRefused_data();
    void fileThatWouldReplayWronglyIsRefused();
    void whatTheFileLacksIsADivergence_data();
    void whatTheFileLacksIsADivergence();
    void strictReplayFailsFromTheFirstDivergence();
    void strictReplayReadsAllOnesOnceDiverged_data();
    void strictReplayReadsAllOnesOnceDiverged();
    void replayedCardsAreMarked();
    void replayTakesTheProcessAskedFor_data();
    void replayTakesTheProcessAskedFor();
    void pipesAndFIFOs();
    void cardAtTheTopOfThePortRange();
    void replayFollowsTheRecordedOrder_data();
    void replayFollowsTheRecordedOrder();

private:
    // Names are shared across tests: two of them write lacking.jsonl, so a test must not count on
    // finding what another left there.
    QString File(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
    QString waitFile_;  // wait 0 -n 3 on cos2:200
    // What the recorded run itself printed and returned; the replays are measured against it.
    KeldaxctlResult waitRun_;
    // Used for the recording and for its replays alike, since a replay with other arguments could
    // make other calls and diverge.
    const QStringList wait_{"wait", "0", "-n", "3"};
};

void ReplayFilesTest::initTestCase()
{
    AllowPreloadingUnderSanitizers();
    waitFile_ = File("wait.jsonl");
    waitRun_ = RunKeldaxctl(wait_, QStringLiteral("cos2:200"), RecordingLauncher(waitFile_));
    QCOMPARE(waitRun_.exitCode, 0);
    // One line of output for each of the three interrupts.
    QCOMPARE(waitRun_.out.size(), 3);
}

// Each row is a function from the recorded bytes to the altered ones, applied when the row runs,
// so that all rows start from the same recording.
void ReplayFilesTest::travelledFileReplaysAsRecorded_data()
{
    QTest::addColumn<Edit>("edit");
    auto crlf = [](const QByteArray &bytes) { return Lines(bytes, [](const QByteArray &l) { return l + "\r\n"; }); };
    auto blanks = [](const QByteArray &bytes) {
        // Mixes truly empty lines with lines holding only spaces or a tab, since both count as
        // blank.
        return "\n  \n" + Lines(bytes, [](const QByteArray &l) { return l + "\n\t\n"; }) + "\n\n";
    };
    // A newer recorder's fields, of shapes this one never writes.
    auto unknown = [](const QByteArray &bytes) {
        return Lines(bytes, [](const QByteArray &l) {
            return l.left(1) + R"("later":{"a":[1,"b",null,2.5e3],"c":"\u20AC"},)" + l.mid(1, l.size() - 2) +
                   R"(,"also":-0.5})" + '\n';
        });
    };
    // Takes off exactly one byte, the final '\n'; after crlf a '\r' remains as the last byte.
    auto noLastEnd = [](const QByteArray &bytes) { return bytes.chopped(1); };
    QTest::newRow("CR LF line ends") << Edit(crlf);
    QTest::newRow("blank lines at the start, between and at the end") << Edit(blanks);
    QTest::newRow("unknown fields on every line") << Edit(unknown);
    auto byteOrderMark = [](const QByteArray &bytes) { return "\xEF\xBB\xBF" + bytes; };
    QTest::newRow("last line without its end") << Edit(noLastEnd);
    QTest::newRow("a byte order mark") << Edit(byteOrderMark);
    // The nesting order matters. unknown runs first because it needs bare objects, and the byte
    // order mark goes on last because it must be the file's first bytes. crlf drops the empty
    // lines, but those of spaces or a tab survive, so the file ends in a tab and '\r' without
    // '\n'.
    QTest::newRow("all of them")
        << Edit([=](const QByteArray &b) { return byteOrderMark(noLastEnd(crlf(blanks(unknown(b))))); });
}

void ReplayFilesTest::travelledFileReplaysAsRecorded()
{
    QFETCH(Edit, edit);
    const QString file = File("travelled.jsonl");
    // Only the file differs from the recorded run; the arguments are the same, so the same output,
    // talk and exit status are due.
    Store(file, edit(Read(waitFile_)));
    const KeldaxctlResult replayed = RunKeldaxctl(wait_, FastReplay(file));
    QCOMPARE(replayed.err, Replayed(waitRun_.err));  // its talk only: nothing refused, no divergence
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.out, waitRun_.out);
}

// `where` follows the path directly and carries its own punctuation, such as ":2: " for the second
// line or ": " when the whole file is at fault. `why` is only the beginning of the reason.
void ReplayFilesTest::fileThatWouldReplayWronglyIsRefused_data()
{
    QTest::addColumn<QByteArray>("contents");  // "DIR": a directory
    QTest::addColumn<QString>("where");        // after the path
    QTest::addColumn<QString>("why");
    const QByteArray h = Header();
    const QByteArray count = CountLine(5, 1);
    QTest::newRow("result of 2^64 + 2, which would wrap to 2")
        << h + CountLine(5, 0).replace(R"("result":0)", R"("result":18446744073709551618)") << ":2: "
        << R"("result" is not a 32-bit integer (a number is out of range))";
    // 9223372036854775807 is the largest signed 64-bit value, so this number is already out of
    // range before it is looked at as a time.
    QTest::newRow("time of 2^63, one beyond the largest")
        << h + CountLine(5, 1).replace(R"("t":5)", R"("t":9223372036854775808)") << ":2: "
        << R"("t" is not a time in ns (0 or more) (a number is out of range))";
    // This value still fits in 64 bits, so it is refused only for not fitting in 32. The expected
    // text therefore runs straight on to "; no cards", without the remark in brackets that the
    // next row has.
    QTest::newRow("result of -2^63, read whole")
        << h + CountLine(5, 0).replace(R"("result":0)", R"("result":-9223372036854775808)") << ":2: "
        << R"("result" is not a 32-bit integer; no cards)";
    QTest::newRow("result of -2^63 - 1")
        << h + CountLine(5, 0).replace(R"("result":0)", R"("result":-9223372036854775809)") << ":2: "
        << R"("result" is not a 32-bit integer (a number is out of range))";
    QTest::newRow("result with a leading zero")
        << h + CountLine(5, 0).replace(R"("result":0)", R"("result":01)") << ":2: "
        << R"("result" is not a 32-bit integer (a number has a leading zero))";
    QTest::newRow("host with a \\u escape of three digits")
        << Header().replace(R"("host":"h")", R"("host":"\u00e")") << ":1: "
        << R"("host" is not a string (a \x5Cu escape needs four hex digits))";  // the backslash escaped
    // 2147483648 is 2^31, one more than a signed 32-bit integer holds.
    QTest::newRow("base beyond 32 bits") << h + CardLine(5, 0, "A").replace("\"base\":768", "\"base\":2147483648")
                                         << ":2: " << R"("base" is not a 32-bit integer)";
    QTest::newRow("result of another shape") << h + CountLine(5, 0).replace(R"("result":0)", R"("result":"1")")
                                             << ":2: " << R"("result" is not a 32-bit integer)";
    QTest::newRow("result missing") << h + QByteArray(R"({"t":5,"thread":1,"call":"GetNumCards"})" "\n") << ":2: "
                                    << R"("result" is missing)";
    QTest::newRow("negative time") << h + CountLine(-5, 1) << ":2: " << R"("t" is not a time in ns)";
    QTest::newRow("thread 0") << h + CountLine(5, 1).replace(R"("thread":1)", R"("thread":0)") << ":2: "
                              << R"("thread" is not a thread number)";
    // It ends at t 5 but starts at 9. The count line before it makes this the file's third line.
    QTest::newRow("wait ending before it starts")
        << h + count +
               R"({"t":5,"thread":2,"start":9,"call":"COSWaitForIRQ","card":0,"groups":1,"result":1,"data":[1,2,3]})"
               "\n"
        << ":3: " << "the wait ends before it starts";
    // One group needs three bytes and the line has two.
    QTest::newRow("wait data not groups x 3 bytes")
        << h + count +
               R"({"t":9,"thread":2,"start":5,"call":"COSWaitForIRQ","card":0,"groups":1,"result":1,"data":[1,2]})"
               "\n"
        << ":3: " << R"("data" is not groups x 3 bytes)";
    QTest::newRow("pid 0") << Header(R"(,"pid":0)") << ":1: " << R"("pid" is not a process id)";
    // The header introduces process 7 only, while the call says 8.
    QTest::newRow("call of a process without its header") << Header(R"(,"pid":7)") + CountLine(5, 1, R"(,"pid":8)")
                                                          << ":2: " << "process 8 has no header line before";
    // Turns "version":1 into "version":0,"v":1. The real number ends up under an unknown field, so
    // the line stays valid JSON and only the version is wrong.
    QTest::newRow("version 0") << Header().replace(R"("version":)", R"("version":0,"v":)") << ":1: "
                               << "format version 0, this reader takes version 1";
    QTest::newRow("a version to come") << Header().replace(R"("version":)", R"("version":99,"v":)") << ":1: "
                                       << "format version 99";
    // A last line without its end is accepted when it is a whole object, as the travelled files
    // show; this one stops in the middle of a string.
    QTest::newRow("non-empty, no line end") << QByteArray(R"({"format":"keldax-rec)") << ":1: "
                                            << "no line end, and not a whole JSON object";
    QTest::newRow("only blank lines") << QByteArray("\n \r\n\n") << ": " << "only blank lines, not a recording";
    QTest::newRow("empty") << QByteArray() << ": " << "empty, not a recording";
    // The test makes a directory at the path instead of storing these three bytes.
    QTest::newRow("a directory") << QByteArray("DIR") << ": " << "a directory, not a recording";
    // Compresses the recording made by initTestCase. With -c the result goes to standard output
    // and the recording itself stays as it was for the other tests.
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), waitFile_});
    QVERIFY(gzip.waitForFinished(-1));
    QTest::newRow("gzip-compressed") << gzip.readAllStandardOutput() << ": " << "gzip-compressed: gunzip it first";
    // One byte over the limit, and all spaces: a line that would be skipped as blank if it were
    // shorter, so only its length can be the reason.
    QTest::newRow("line beyond the bound")
        << h + QByteArray(qsizetype(keldax::recording::MaxLineBytes) + 1, ' ') + "\n" << ":2: "
        << "a line longer than " + QString::number(keldax::recording::MaxLineBytes) + " bytes";
}

void ReplayFilesTest::fileThatWouldReplayWronglyIsRefused()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, where);
    QFETCH(QString, why);
    const QString file = File("refused.jsonl");
    // All rows use one path. remove() takes away a file and removeRecursively() a directory left
    // by the "DIR" row; without the second, the next Store could not open the path.
    QFile::remove(file);
    QDir(file).removeRecursively();
    if (contents == "DIR")
        QVERIFY(QDir().mkpath(file));
    else
        Store(file, contents);

    const KeldaxctlResult listed = RunKeldaxctl({"list"}, FastReplay(file));
    QCOMPARE(listed.exitCode, 1);  // no cards
    QCOMPARE(listed.out, QStringList());
    // The replay's complaint must come first; whatever keldaxctl adds about finding no cards
    // follows on later lines and is not compared.
    const QString first = listed.err.section(u'\n', 0, 0);
    // The middle is left free, so a reason may go on with further detail before "; no cards".
    QVERIFY2(first.startsWith(QStringLiteral("KELDAX_SIM_BANK replay: ") + file + where + why) &&
                 first.endsWith(u"; no cards"),
             qPrintable(listed.err));
}

void ReplayFilesTest::whatTheFileLacksIsADivergence_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("divergence");
    const QByteArray h = Header();
    // The file promises 2^31 - 1 cards but describes card 0 only, so the divergence comes at card
    // 1, the first one it cannot answer for.
    QTest::newRow("GetNumCards beyond the cards the file answers for")
        << h + CountLine(1, 2147483647) + CardLine(2, 0, "A") << QStringList{"list"}
        << "QueryCardInfo(card 1) is not in the recording here, which has no QueryCardInfo of that card";
    QTest::newRow("a card's QueryCardInfo line deleted")
        << h + CountLine(1, 2) + CardLine(3, 1, "B") << QStringList{"list"}
        << "QueryCardInfo(card 0) is not in the recording here, which has no QueryCardInfo of that card";
    QTest::newRow("deviceId left out") << h + CountLine(1, 1) + CardLine(2, 0, "A").replace(R"("deviceId":3680,)", "")
                                       << QStringList{"list"}
                                       << R"(QueryCardInfo(card 0) is not in the recording here, which has line 3 without "deviceId")";
    QTest::newRow("an interrupt without its data")
        << h + CountLine(1, 1) + CardLine(2, 0, "A") +
               R"({"t":9,"thread":2,"start":5,"call":"COSWaitForIRQ","card":0,"groups":2,"result":1})" "\n"
        << QStringList{"wait", "0", "-n", "1", "-t", "0.1"}  // the simulator's card has no inputs to wait for
        << R"(COSWaitForIRQ(card 0, groups 2) is not in the recording here, which has line 4, an interrupt without its "data")";
    // A header alone is a valid recording of no calls, so the very first question diverges.
    QTest::newRow("no GetNumCards at all") << h << QStringList{"list"}
                                           << "GetNumCards() is not in the recording here";
}

void ReplayFilesTest::whatTheFileLacksIsADivergence()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, arguments);
    QFETCH(QString, divergence);
    const QString file = File("lacking.jsonl");
    Store(file, contents);
    const KeldaxctlResult replayed = RunKeldaxctl(arguments, FastReplay(file));
    // After the first divergence the simulator answers, so later calls must not be reported again.
    // The exit status is not compared, because it depends on those answers.
    QCOMPARE(replayed.err.count(u"KELDAX_SIM_BANK replay: "), 1);  // said once
    QVERIFY2(replayed.err.contains(file + QStringLiteral(": ") + divergence), qPrintable(replayed.err));
    QVERIFY2(replayed.err.contains(u"; the simulator answers from now on"), qPrintable(replayed.err));
}

void ReplayFilesTest::strictReplayFailsFromTheFirstDivergence()
{
    // Asks for five interrupts where the recording has three. The time limit ends the fourth wait
    // once the simulator has taken over.
    const QStringList more{"wait", "0", "-n", "5", "-t", "0.5"};
    const KeldaxctlResult plain = RunKeldaxctl(more, FastReplay(waitFile_));
    QCOMPARE(plain.exitCode, 3);  // the simulator goes on after the recorded three, with no inputs changing
    QCOMPARE(plain.out, waitRun_.out);

    const KeldaxctlResult strict = RunKeldaxctl(more, FastReplay(waitFile_) + QStringLiteral(":strict"));
    // 1 instead of the plain replay's 3: the fourth wait fails as a driver call and does not run
    // into the time limit.
    QCOMPARE(strict.exitCode, 1);
    QCOMPARE(strict.out, waitRun_.out);  // the recorded three, then the failure
    QCOMPARE(strict.err.count(u"KELDAX_SIM_BANK replay: "), 1);
    QVERIFY2(strict.err.contains(u"COSWaitForIRQ(card 0, groups 2) is not in the recording here, which has no further "
                                 u"wait on card 0; strict: every driver call fails from now on"),
             qPrintable(strict.err));

    // A card the file does not describe: the list shows what the window
    // shows, and is not a success.
    const QString listed = File("list.jsonl"), lacking = File("lacking.jsonl");
    QCOMPARE(RunKeldaxctl({"list"}, {}, RecordingLauncher(listed)).exitCode, 0);
    // Returning nothing for the line of card 1 deletes it; the other lines get back the end that
    // Lines took off.
    Store(lacking, Lines(Read(listed), [](const QByteArray &l) {
              return l.contains(R"("call":"QueryCardInfo","card":1)") ? QByteArray() : l + '\n';
          }));
    // The file still describes card 2, yet the message names 1 and 2: card 1 is the divergence,
    // and from there on strict fails every call, recorded or not.
    const KeldaxctlResult list = RunKeldaxctl({"list"}, FastReplay(lacking) + QStringLiteral(":strict"));
    QCOMPARE(list.exitCode, 1);
    QCOMPARE(list.out.size(), 3);
    QVERIFY2(list.out[1].startsWith(u"1  Error getting data: "), qPrintable(list.out[1]));
    QVERIFY2(list.err.endsWith(u"keldaxctl: the driver gave no information on card(s) 1, 2\n"), qPrintable(list.err));

    // Up to the divergence a strict replay is the plain one.
    const KeldaxctlResult whole = RunKeldaxctl(wait_, QStringLiteral("replay:%1:strict:fast").arg(waitFile_));
    QCOMPARE(whole.exitCode, 0);
    QCOMPARE(whole.out, waitRun_.out);
    QCOMPARE(whole.err, Replayed(waitRun_.err));
}

// The value is all ones in the width read: two hex digits for 8 bits, four for 16, eight for 32.
void ReplayFilesTest::strictReplayReadsAllOnesOnceDiverged_data()
{
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("value");
    // The recording holds a 32-bit read of offset 4.
    QTest::newRow("8 bits") << QStringList{"read", "0", "5", "-w", "8"} << "FF";
    // The offset matches the recording but the width does not, which is enough to make it another
    // call.
    QTest::newRow("16 bits") << QStringList{"read", "0", "4", "-w", "16"} << "FFFF";
    // Without -w the read is 32 bits wide, as in the recording, so only the offset differs here.
    QTest::newRow("32 bits, another offset") << QStringList{"read", "0", "8"} << "FFFFFFFF";
}

// A read the recording does not have answers as from a card that is not
// there, never the simulated card's value.
void ReplayFilesTest::strictReplayReadsAllOnesOnceDiverged()
{
    QFETCH(QStringList, read);
    QFETCH(QString, value);
    const QString file = File("read.jsonl");
    // The first row to run makes the recording and the others reuse it, so any row can also be run
    // alone.
    if (!QFileInfo::exists(file))
        QCOMPARE(RunKeldaxctl({"read", "0", "4"}, {}, RecordingLauncher(file)).exitCode, 0);
    const KeldaxctlResult replayed = RunKeldaxctl(read, FastReplay(file) + QStringLiteral(":strict"));
    QCOMPARE(replayed.out, QStringList{value});
    QVERIFY2(replayed.err.contains(u"strict: every driver call fails from now on"), qPrintable(replayed.err));
}

// Where our simulated cards are marked, replayed ones are marked so.
void ReplayFilesTest::replayedCardsAreMarked()
{
    const QString file = File("marked.jsonl");
    QCOMPARE(RunKeldaxctl({"list"}, {}, RecordingLauncher(file)).exitCode, 0);
    const KeldaxctlResult text = RunKeldaxctl({"list"}, FastReplay(file));
    // Compared to the letter, with the mark both inside the entry and as the last word. The
    // additional spaces after the shorter third name keep the columns aligned.
    QCOMPARE(text.out,
             (QStringList{"0  KX-DIO48S (simulated) (replayed)[300]  base 300  device 0E60  COS groups 2  replayed",
                          "1  KX-DIO24S (simulated) (replayed)[2A0]  base 2A0  device 0E50  COS groups 1  replayed",
                          "2  KX-DIO96 (simulated) (replayed)[020]   base 020  device 0C10  COS groups 0  replayed"}));
    const KeldaxctlResult json = RunKeldaxctl({"list", "--json"}, FastReplay(file));
    QCOMPARE(json.out.size(), 1);
    const QJsonArray cards = QJsonDocument::fromJson(json.out.first().toUtf8()).array();
    QCOMPARE(cards.size(), 3);
    // A replayed card counts as simulated too: both flags are set, and the entry carries the mark
    // as in the text list.
    for (const QJsonValue &card : cards) {
        QVERIFY(card[u"simulated"].toBool());
        QVERIFY(card[u"replayed"].toBool());
        QVERIFY(card[u"entry"].toString().contains(u" (replayed)["));
    }
}

void ReplayFilesTest::replayTakesTheProcessAskedFor_data()
{
    QTest::addColumn<QString>("options");
    // An empty list stands for a refusal; the test then expects the message about process 300, so
    // such a row has to ask for that number.
    QTest::addColumn<QStringList>("names");  // listed, in order; empty: refused
    QTest::newRow("the first header's by default") << ":fast" << QStringList{"FIRST"};
    QTest::newRow("pid=200") << ":pid=200" << QStringList{"SECOND", "THIRD"};
    QTest::newRow("pid and strict in either order") << ":strict:pid=200:fast" << QStringList{"SECOND", "THIRD"};
    QTest::newRow("PID=100 in capitals") << ":PID=100" << QStringList{"FIRST"};
    QTest::newRow("a process not in the file") << ":pid=300" << QStringList();
}

// Two processes whose lines interleave, each with its own header and times.
void ReplayFilesTest::replayTakesTheProcessAskedFor()
{
    QFETCH(QString, options);
    QFETCH(QStringList, names);
    const QString file = File("two:processes.jsonl");  // a ':' in the path stays the path's
    const QByteArray first = R"(,"pid":100)";
    const QByteArray second = R"(,"pid":200)";
    // Process 100 counts one card and process 200 two, and both have a card 0 under different
    // names. A replay that mixed their lines would show a wrong number of cards or a wrong name.
    Store(file, Header(first) + CountLine(1, 1, first) + Header(second) + CountLine(1, 2, second) +
                    CardLine(2, 0, "FIRST", first) + CardLine(3, 0, "SECOND", second) + CardLine(4, 1, "THIRD", second));

    const KeldaxctlResult listed = RunKeldaxctl({"list"}, QStringLiteral("replay:") + file + options);
    if (names.isEmpty()) {
        QCOMPARE(listed.exitCode, 1);
        // The message lists the processes the file does hold, which tells the user what to ask
        // for.
        QVERIFY2(listed.err.startsWith(QStringLiteral("KELDAX_SIM_BANK replay: ") + file +
                                       QStringLiteral(": no process 300 in the recording (it holds 100 200); no cards")),
                 qPrintable(listed.err));
        // Nothing is listed after a refusal, so the checks below do not apply.
        return;
    }
    QCOMPARE(listed.err, QString());
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY2(listed.out[i].contains(names[i]), qPrintable(listed.out.join(u'\n')));
}

void ReplayFilesTest::pipesAndFIFOs()
{
    // A pipe from another command, as a shell user hands over a compressed file.
    QProcess shell;
    shell.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // <(...) is bash syntax, not plain sh, and gives the path of a pipe, which can be read only
    // once and from front to back. The single arg() call fills in all three places in one pass, so
    // a '%' in a path is not taken for another place.
    shell.start(QStringLiteral("bash"), {"-c", QStringLiteral("KELDAX_SIM_BANK=replay:<(cat '%1'):fast '%2' %3")
                                                   .arg(waitFile_, QStringLiteral(KELDAXCTL_PATH), wait_.join(u' '))});
    // The time limits in this test turn a hang into a failure.
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), waitRun_.out);

    const QString fifo = File("fifo");
    // mkfifo wants the name in the file system's encoding, which encodeName gives.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nobody on the other end: said at once, not waited for.
    const KeldaxctlResult alone = RunKeldaxctl({"list"}, QStringLiteral("replay:") + fifo);
    QCOMPARE(alone.exitCode, 1);
    QVERIFY2(alone.err.startsWith(QStringLiteral("KELDAX_SIM_BANK replay: ") + fifo +
                                  QStringLiteral(": nothing came from the pipe")),
             qPrintable(alone.err));

    // A waveform to a FIFO nothing reads: said at once, not waited for.
    const QString dump = File("dump-fifo");
    // Opening a FIFO for writing normally blocks until somebody reads it, so without a check of
    // its own the command would stand still here.
    QCOMPARE(::mkfifo(QFile::encodeName(dump).constData(), 0600), 0);
    const KeldaxctlResult unread = RunKeldaxctl({"wait", "0", "-n", "1", "--vcd", dump}, QStringLiteral("cos2:200"));
    QCOMPARE(unread.exitCode, 1);
    QCOMPARE(unread.err, QStringLiteral("keldaxctl: cannot create %1: a FIFO that nothing reads\n").arg(dump));

    // A writer that never writes: a signal still ends the command.
    QFile writer(fifo);
    // The FIFO now has a writer, so the command sees neither an absent one nor an end of file and
    // really waits. `writer` has to stay open until the command has ended.
    QVERIFY(writer.open(QIODevice::ReadWrite));  // read and write: opens without waiting
    // Started by hand because the test needs the process id and has to send a signal while the
    // command is still running.
    QProcess waiting;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), QStringLiteral("replay:") + fifo);
    waiting.setProcessEnvironment(environment);
    waiting.start(QStringLiteral(KELDAXCTL_PATH), {"list"});
    QVERIFY(waiting.waitForStarted());
    // Once it holds the FIFO open it is reading: its handlers are in place.
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(waiting.processId());
    QVERIFY(QTest::qWaitFor([&] {
        // The descriptors lead to FIFOs and other special files, which QDir leaves out unless
        // System is given.
        for (const QFileInfo &fd : QDir(descriptors).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == fifo)
                return true;
        return false;
    }, 60000));
    ::kill(pid_t(waiting.processId()), SIGTERM);
    QVERIFY(waiting.waitForFinished(60000));
    // The command has to end by its own exit after the signal, not be killed by it. SIGTERM is 15,
    // so the status is 143.
    QCOMPARE(waiting.exitStatus(), QProcess::NormalExit);
    QCOMPARE(waiting.exitCode(), 128 + SIGTERM);  // the signal ended it, not the missing cards
    const QString err = QString::fromUtf8(waiting.readAllStandardError());
    // The signal came while the first line was awaited, hence the 1 after the path.
    QVERIFY2(err.startsWith(QStringLiteral("KELDAX_SIM_BANK replay: ") + fifo +
                            QStringLiteral(":1: reading stopped by a signal; no cards")),
             qPrintable(err));
}

// A recorded base near the top of the 32-bit range: finding the card of a
// port must not overflow (the sanitizer builds would stop here).
void ReplayFilesTest::cardAtTheTopOfThePortRange()
{
    const QString file = File("top.jsonl");
    // The base is 2^31 - 16 and the port 2^31 - 5, which is 7FFFFFFB in hex and 11 above the base.
    // Adding 16 to that base already exceeds a signed 32-bit integer.
    Store(file, Header() + CardLine(2, 0, "TOP").replace(R"("base":768)", R"("base":2147483632)") +
                    R"({"t":3,"thread":1,"call":"InPortB","port":2147483643,"result":90})" "\n");
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), QStringLiteral("replay:") + file);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SIM_PROBE_PATH), {"in", "7FFFFFFB"});
    QVERIFY(probe.waitForFinished(60000));
    // Silence shows that the recording answered: a divergence would have been reported here. The
    // recorded result 90 is the 5A printed.
    QCOMPARE(probe.readAllStandardError(), QByteArray());
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("5A\n"));
}

void ReplayFilesTest::replayFollowsTheRecordedOrder_data()
{
    // The recording's lines show how to read a step: w0:4:a5 is RelOutPortB on card 0, offset 4,
    // value A5; r0:4 is RelInPortB there; a0 is AbortRequest on card 0.
    QTest::addColumn<QStringList>("steps");  // sim_probe's calls
    QTest::addColumn<QString>("divergence");  // the call, and what the recording has there; empty: none
    QTest::newRow("the recorded order") << QStringList{"w0:4:a5", "r0:4", "a0"} << QString();
    QTest::newRow("a read before the write")
        << QStringList{"r0:4", "w0:4:a5", "a0"}
        << "RelInPortB(card 0, offset 0x4) is not in the recording here, which has line 2, RelOutPortB(card 0, "
           "offset 0x4, value 0xA5)";
    QTest::newRow("another card's abort") << QStringList{"w0:4:a5", "r0:4", "a1"}
                                          << "AbortRequest(card 1) is not in the recording here, which has line 4, "
                                             "AbortRequest(card 0)";
}

// One program's calls are compared in the order it made them: each register
// answers in turn, and what came between counts.
void ReplayFilesTest::replayFollowsTheRecordedOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, divergence);
    const QString file = File("order.jsonl");
    const auto probe = [](const QStringList &program, const QString &bank) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set even when `bank` is empty, so that a value inherited from the tester's own
        // environment has no say in the recording.
        environment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
        process.setProcessEnvironment(environment);
        process.start(program.first(), program.mid(1));
        process.waitForFinished(60000);
        return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
    };
    const QStringList recorded{"w0:4:a5", "r0:4", "a0"};
    // All rows replay the same recording of the steps in their first order; it is made once, by
    // whichever row runs first.
    if (!QFileInfo::exists(file))
        QCOMPARE(probe(RecordingLauncher(file) + QStringList{SIM_PROBE_PATH, "calls"} + recorded, {}).first, 0);
    const QByteArray lines = Read(file);
    QCOMPARE(lines.count('\n'), 4);  // the header, the write, the read, the abort

    const auto [status, err] = probe(QStringList{SIM_PROBE_PATH, "calls"} + steps, FastReplay(file));
    // Even a diverging run ends with 0, since the simulator takes over and the probe's calls go
    // on.
    QCOMPARE(status, 0);
    // The whole of standard error is compared, so a second report after the first divergence would
    // fail the row.
    if (divergence.isEmpty())
        QCOMPARE(err, QString());
    else
        QCOMPARE(err, QStringLiteral("KELDAX_SIM_BANK replay: %1: %2; the simulator answers from now on\n").arg(file, divergence));
}

QTEST_GUILESS_MAIN(ReplayFilesTest)
#include "replay_files_test.moc"
