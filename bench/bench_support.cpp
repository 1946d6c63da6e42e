/*
 * Sets up the benchmarks' environment, runs timed event loops and reports figures; the setup works
 * through environment variables, so it must come before whatever reads them.
 */
#include "bench/bench_support.h"

#include "startup/event_dispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

void PrepareLikeTheProgram()
{
    UseBenchBank();
    kstartup::UseQtEventDispatcher();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

void UseBenchBank()
{
    // The process ID keeps benches that run at the same time on separate banks.
    const QByteArray name = QByteArrayLiteral("bench-") + QByteArray::number(QCoreApplication::applicationPid());
    if (qEnvironmentVariableIsEmpty("KELDAX_SIM_BANK_NAME"))
        qputenv("KELDAX_SIM_BANK_NAME", name);
    qputenv("KELDAX_SIM_BANK_LINGER", QByteArrayLiteral("0"));
}

void RunEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

double Quantile(std::vector<double> &values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank without interpolating: four values at q 0.5 give index 2, the
    // third smallest.
    const auto index = std::size_t(q * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void PrintRow(const QString &label, const QString &value)
{
    std::printf("  %-52s %s\n", qPrintable(label), qPrintable(value));
    // Shows the row at once even when stdout is a pipe.
    std::fflush(stdout);
}
