// Cost per log line as a card's log grows, with the window live and the card
// selected. Reference: the naive view that replaces its whole text per line.
#include "bench/bench_support.h"
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "sim/keldax_sim.h"
#include "tests/linked_driver.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>

using namespace kcards;
using namespace kirq;
using namespace kui;

using namespace std::chrono_literals;

namespace {

constexpr int Sizes[] = {1000, 10000, 100000};
constexpr auto NaiveBudget = 60s;

QString Line(int i)
{
    return QStringLiteral("read $%1 from GO/DONE status").arg(i, 8, 16, QLatin1Char('0'));
}

// Microseconds per line for the last `count` lines appended after `from`.
template <typename Append>
double MicrosecondsPerLine(int from, int count, Append append)
{
    const auto start = BenchClock::now();
    for (int i = from; i < from + count; ++i) {
        append(i);
        QCoreApplication::processEvents();  // each line arrives from its own event, and is painted
    }
    return std::chrono::duration<double, std::micro>(BenchClock::now() - start).count() / count;
}

// Per-line cost measured over the last tenth of the lines up to each size;
// `fill` brings the log to the start of each measured stretch unmeasured.
// A size whose stretch would not finish within the budget, judged from the
// last cost grown in proportion to the log, is left out with all after it.
template <typename Fill, typename Append>
std::vector<double> Measure(Fill fill, Append append, BenchClock::duration budget)
{
    std::vector<double> costs;
    int written = 0;
    const auto start = BenchClock::now();
    for (const int size : Sizes) {
        const int window = size / 10;
        if (!costs.empty()) {
            const double projected = costs.back() * double(size) / double(written) * window;
            if (BenchClock::now() + std::chrono::microseconds(std::int64_t(projected)) > start + budget)
                break;
        }
        for (; written < size - window; ++written)
            fill(written);
        costs.push_back(MicrosecondsPerLine(written, window, append));
        written = size;
    }
    return costs;
}

}  // namespace

int main(int argc, char *argv[])
{
    PrepareLikeTheProgram();
    QApplication app(argc, argv);
    std::printf("Log view: microseconds per line appended through LogToCard (window live)\n");

    KSimSetBank("plain");
    std::vector<double> ours;
    {
        CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
        TMainForm form(core);
        form.show();
        const auto logLine = [&](int i) { form.LogToCard(0, Line(i)); };
        ours = Measure(logLine, logLine, 10min);
        form.close();
    }

    std::vector<double> naive;
    {
        QPlainTextEdit view;
        view.resize(491, 500);
        view.show();
        QString log;
        naive = Measure(
            [&](int i) { log += Line(i) + QStringLiteral("\n"); },
            [&](int i) {
                log += Line(i) + QStringLiteral("\n");
                view.setPlainText(log);
                view.moveCursor(QTextCursor::End);
                view.ensureCursorVisible();
            },
            NaiveBudget);
    }

    for (std::size_t i = 0; i < std::size(Sizes); ++i) {
        const QString at = QStringLiteral("at %1 lines").arg(Sizes[i]);
        PrintRow(QStringLiteral("ours ") + at, QString::number(ours[i], 'f', 1) + QStringLiteral(" us"));
        PrintRow(QStringLiteral("naive ") + at,
                 i < naive.size() ? QString::number(naive[i], 'f', 1) + QStringLiteral(" us")
                                  : QStringLiteral("(not run: beyond its 60 s budget)"));
    }
    PrintRow(QStringLiteral("ours: cost at 100,000 / cost at 1,000 (target <= 2)"),
             QString::number(ours[2] / ours[0], 'f', 2));
    return 0;
}
