// The table of recording fields (recording/keldax_recording.h) against the
// recorder's lines, read by Python's JSON reader, and the replay: every line
// of every call carries exactly the fields the table gives it, in its order,
// the table lists no field the recorder never writes, and the replay takes
// such a recording.
#include "recording/keldax_recording.h"
#include "record_support.h"
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace rec = keldax::recording;

namespace {

QString Name(std::string_view field)
{
    return QString::fromLatin1(field.data(), qsizetype(field.size()));
}

// Whether `shape` is the call's line by the table: the fixed fields, then
// some of `after` in the table's order. Adds those of `after` it has.
bool FollowsTheTable(const rec::CallFields &call, const QStringList &shape, QSet<QString> &afterSeen)
{
    QStringList fixed{Name(rec::TimeField), Name(rec::ProcessField), Name(rec::ThreadField)};
    if (call.timed)
        fixed << Name(rec::StartField);
    fixed << Name(rec::CallField);
    for (const std::string_view argument : call.arguments)
        if (!argument.empty())
            fixed << Name(argument);
    fixed << Name(rec::ResultField);
    if (shape.mid(0, fixed.size()) != fixed)
        return false;
    auto next = call.after.begin();
    for (const QString &field : shape.mid(fixed.size())) {
        next = std::find_if(next, call.after.end(), [&](std::string_view f) { return !f.empty() && Name(f) == field; });
        if (next == call.after.end())
            return false;
        afterSeen << field;
        ++next;
    }
    return true;
}

}  // namespace

class RecordingFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void recorderAndReplayKeepToTheTable();
};

void RecordingFieldsTest::recorderAndReplayKeepToTheTable()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("every.jsonl"));
    QProcess program;
    const QStringList command = RecordingLauncher(file) + QStringList{QStringLiteral(RECORD_EVERY_CALL_PATH)};
    program.start(command.first(), command.mid(1));
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.exitCode(), 0);

    const QJsonObject shapes = CheckedRecording(file)[u"shapes"].toObject();
    QCOMPARE(shapes.size(), qsizetype(rec::Calls.size()));
    for (const rec::CallFields &call : rec::Calls) {
        const QString name = Name(call.call);
        QSet<QString> afterSeen;
        for (const QJsonValue &shape : shapes[name].toArray()) {
            const QStringList fields = shape.toVariant().toStringList();
            QVERIFY2(FollowsTheTable(call, fields, afterSeen), qPrintable(name + QStringLiteral(": ") + fields.join(u',')));
        }
        QSet<QString> listed;
        for (const std::string_view field : call.after)
            if (!field.empty())
                listed << Name(field);
        QVERIFY2(afterSeen == listed, qPrintable(name));
    }

    const KeldaxctlResult replayed = RunKeldaxctl({QStringLiteral("list")}, FastReplay(file));
    QCOMPARE(replayed.err, QString());
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.out.size(), 2);
}

QTEST_GUILESS_MAIN(RecordingFieldsTest)
#include "recording_fields_test.moc"
