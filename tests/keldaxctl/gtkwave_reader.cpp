/*
 * Turns a dump into FST and back with GTKWave's command line tools, then parses the text that
 * comes out into wire names and one row of states per time. Declarations set up the wires, value
 * lines update the current states, and each time line closes the row of the time before it. A tool
 * that fails, or a result without wires, ends the process through qFatal, so a caller has only
 * nullopt to handle, for tools that are not installed.
 */
#include "tests/keldaxctl/gtkwave_reader.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QByteArray Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60'000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

}  // namespace

std::optional<ReadBack> ReadWithGTKWave(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("vcd2fst")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("fst2vcd")).isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    const QString fst = dir.filePath(QStringLiteral("dump.fst"));
    Run(QStringLiteral("vcd2fst"), {path, fst});
    const QByteArray vcd = Run(QStringLiteral("fst2vcd"), {fst});

    ReadBack result;
    QHash<QByteArray, qsizetype> wireOf;  // identifier code to its place
    QList<char> states;
    bool timed = false;
    const auto addRow = [&] {
        QStringList row;
        for (const char state : states)
            row << QString(QChar::fromLatin1(state));
        if (result.rows.isEmpty() || result.rows.last() != row.join(u','))
            result.rows << row.join(u',');
    };
    for (const QByteArray &line : vcd.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The words are $var, type, width, identifier code and name. Value lines carry the code
        // alone, hence the map from code to place.
        if (words.size() >= 5 && words[0] == "$var") {
            wireOf.insert(words[3], result.channels.size());
            result.channels << QString::fromUtf8(words[4]);
            states << 'x';
        } else if (line.startsWith('#')) {
            // A time stands before its changes, so its row is complete only when the next time
            // begins. The first one has nothing before it to write.
            if (timed)
                addRow();
            timed = true;
        } else if (!line.isEmpty() && QByteArrayView("01xz").contains(line[0]) && wireOf.contains(line.mid(1))) {
            states[wireOf.value(line.mid(1))] = line[0];
        }
    }
    // No further time line follows the last changes, so their row is added here.
    if (timed)
        addRow();
    if (result.channels.isEmpty())
        qFatal("GTKWave's tools found no wire in %s", qPrintable(path));
    return result;
}

QStringList UnknownAsZero(const QStringList &rows)
{
    QStringList result;
    for (QString row : rows) {
        // Rows that differed only in x against 0 become equal: "x,1" then "0,1" leaves a single
        // "0,1".
        row.replace(u'x', u'0');
        if (result.isEmpty() || result.last() != row)
            result << row;
    }
    return result;
}
