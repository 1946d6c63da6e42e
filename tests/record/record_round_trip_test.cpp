// Values at the edges of the recording format go through the recorder and
// back out of the replay unchanged: names holding control, space, tilde,
// DEL and high bytes; a 32-bit read of FFFFFFFF (negative as an int32); a
// wait the driver failed, which the replay fails as recorded and at once
// (the wait comes before the write: a divergence there would leave a wait
// that only an interrupt ends).
// A preloaded recorder needs a process of its own, so this test runs itself
// as a child, once under keldax-record and once on the replay, each time
// with only driverSession, which writes what the driver answered into the
// file KELDAX_ROUND_TRIP_OUT names.
#include "record_support.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>

namespace {

// Each edge byte of the JSON string escaping, between letters.
const QByteArray edgeName = QByteArray::fromHex("4b1f207e7f80ff5a");
constexpr std::int32_t FailedWaitErrno = EIO;
const char *const setUpVariable = "KELDAX_ROUND_TRIP_SET_UP";
const char *const outVariable = "KELDAX_ROUND_TRIP_OUT";

struct Child {
    bool ended;
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// This test executable running driverSession, after `launcher` if any.
Child RunSession(const QStringList &launcher, const QString &bank, bool setUp, const QString &out)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELDAX_SIM_BANK"), bank);
    environment.insert(QString::fromLatin1(outVariable), out);
    if (setUp)
        environment.insert(QString::fromLatin1(setUpVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    const QStringList command =
        launcher + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("driverSession")};
    child.start(command.first(), command.mid(1));
    const bool ended = child.waitForFinished(30000);
    if (!ended)
        child.kill();
    child.waitForFinished(-1);
    QFile answers(out);
    return {ended, child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            answers.open(QIODevice::ReadOnly) ? answers.readAll() : QByteArray(), child.readAllStandardError()};
}

}  // namespace

class RecordRoundTripTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void edgeValuesComeBackFromTheReplay();
    // The child's part: skipped unless asked for by name.
    void driverSession();
};

void RecordRoundTripTest::edgeValuesComeBackFromTheReplay()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("edges.jsonl"));
    const QByteArray expected = "name " + edgeName.toHex() + "\nwait 0 errno " + QByteArray::number(FailedWaitErrno)
                                + "\nread FFFFFFFF\n";

    const Child recorded = RunSession(RecordingLauncher(file), QString(), true, dir.filePath("recorded.txt"));
    QVERIFY2(recorded.ended && recorded.exitCode == 0, recorded.err.constData());
    QCOMPARE(recorded.out, expected);
    QFile recording(file);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray bytes = recording.readAll();
    // Every byte outside printable ASCII escaped, as the format says.
    const auto raw =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return (c < 0x20 || c > 0x7E) && c != '\n'; });
    QVERIFY2(raw == bytes.end(), "byte " + QByteArray(1, raw == bytes.end() ? '\0' : *raw).toHex() + " written raw");

    const Child replayed = RunSession({}, QStringLiteral("replay:") + file, false, dir.filePath("replayed.txt"));
    QVERIFY2(replayed.ended, "the replay did not end within 30 s (a failed wait replayed as one that never ends?): "
                                 + replayed.err);
    QCOMPARE(replayed.err, QByteArray());  // no divergence, nothing refused
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.out, expected);
}

void RecordRoundTripTest::driverSession()
{
    if (!QCoreApplication::arguments().contains(QStringLiteral("driverSession")))
        QSKIP("runs as the child of edgeValuesComeBackFromTheReplay");
    if (qEnvironmentVariableIsSet(setUpVariable)) {  // the replay has all this from the recording
        KSimSetCardName(0, edgeName.constData());
        KSimFailNextWait(0, FailedWaitErrno);
    }
    QFile out(qEnvironmentVariable(outVariable));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(GetNumCards() > 0);
    std::int32_t id = 0, base = 0, size = 256;
    char name[256] = {};
    QVERIFY(QueryCardInfo(0, &id, &base, &size, name) != 0);
    out.write("name " + QByteArray(name).toHex() + '\n');

    std::uint8_t data[6] = {};
    const std::int32_t result = COSWaitForIRQ(0, 2, data);
    const int error = errno;
    out.write("wait " + QByteArray::number(result) + " errno " + QByteArray::number(result == 0 ? error : 0) + '\n');

    RelOutPortL(0, keldax::RegIRQEnables, -1);
    const auto value = std::uint32_t(RelInPortL(0, keldax::RegIRQEnables));
    out.write("read " + QByteArray::number(value, 16).toUpper() + '\n');
}

QTEST_GUILESS_MAIN(RecordRoundTripTest)
#include "record_round_trip_test.moc"
