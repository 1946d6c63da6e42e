// The recorder's cost on the interrupt storm: bench_irq run as it is and
// under keldax-record, one after the other, and the ratio of their rates.
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Starts bench_irq from its own directory as a child process, twice, and compares one number
// scraped from each run's printed table. StormRate launches and parses for both runs, while main
// supplies the command to put in front and prints the figures. This label is the only link to the
// child's output, so it has to stay the same text as the row bench_irq prints.
const QString rateRow = QStringLiteral("ours: interrupts per second");

// bench_irq's storm rate, run after `launcher` if any; 0 if it failed.
double StormRate(const QStringList &launcher)
{
    const QString bin = QCoreApplication::applicationDirPath();
    // With an empty launcher the first element is bench_irq itself; otherwise the launcher is
    // started and bench_irq's path becomes its last argument, after the "--".
    const QStringList command = launcher + QStringList{bin + QStringLiteral("/bench_irq")};
    QProcess bench;
    bench.start(command.first(), command.mid(1));
    bench.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(bench.readAllStandardOutput());
    const QRegularExpressionMatch row =
        QRegularExpression(QRegularExpression::escape(rateRow) + QStringLiteral("\\s+(\\d+)")).match(out);
    return row.hasMatch() ? row.captured(1).toDouble() : 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("Recorder cost (interrupt storm of bench_irq, without and with keldax-record)\n");
    // The directory and the recording in it are deleted when this object is destroyed, so the size
    // is read before main returns.
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("storm.jsonl"));
    const double plain = StormRate({});
    const double recorded = StormRate({QCoreApplication::applicationDirPath() + QStringLiteral("/keldax-record"),
                                       QStringLiteral("-o"), recording, QStringLiteral("--")});
    const qint64 bytes = QFileInfo(recording).size();

    PrintRow(QStringLiteral("without the recorder: interrupts per second"), QString::number(plain, 'f', 0));
    PrintRow(QStringLiteral("with the recorder: interrupts per second"), QString::number(recorded, 'f', 0));
    // A failed plain run yields 0, and the dash then avoids dividing by it.
    PrintRow(QStringLiteral("with / without (target >= 0.8)"),
             plain > 0 ? QString::number(recorded / plain, 'f', 2) : QStringLiteral("-"));
    PrintRow(QStringLiteral("recording written"), QStringLiteral("%1 MiB").arg(double(bytes) / (1 << 20), 0, 'f', 1));
    return 0;
}
