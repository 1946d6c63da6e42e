// keldaxctl pulse: the window's START on one card and bit, its 1 ms GO/DONE
// monitor, and STOP when the status reads 0, at the timeout or on
// SIGINT/SIGTERM. Prints the lines the window logs to the card.
#include "card_selection.h"
#include "command_error.h"
#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "termination_signals.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace {

struct PulseRequest {
    std::int32_t card;
    int bit;
    bool autoOut;
    std::optional<int> timeoutMilliseconds;
};

void RunPulseTrain(CardCore &core, const PulseRequest &request)
{
    QObject context;
    QEventLoop loop;
    // The core's monitor stops by itself at a status of 0; a signal or the
    // timeout stops it early, as STOP does.
    const auto stop = [&core] {
        if (core.Monitoring())
            core.StopMonitor();
    };
    QObject::connect(&core, &CardCore::MonitorStopped, &loop, &QEventLoop::quit);
    QObject::connect(&core, &CardCore::LineLogged, &context, [&request](std::int32_t card, const QString &line) {
        if (card == request.card)
            PrintLine(line);
    });
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &context, stop);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &context, stop);

    // As the window's selection of the card would: the monitor reads the
    // current card.
    core.RefreshView(request.card);
    core.StartPulseTrain(request.bit, [&request] { return request.autoOut; });
    if (request.timeoutMilliseconds)
        timeout.start(*request.timeoutMilliseconds);
    loop.exec();
}

}  // namespace

int RunPulse(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeSubcommand(parser, QStringLiteral("pulse"),
                       QStringLiteral("Runs the pulse-train test on an output bit of a card (the window's "
                                      "START) and watches its GO/DONE status every millisecond until it "
                                      "reads 0, the timeout or Ctrl-C; then stops (STOP). Prints the lines "
                                      "the card's log gets."));
    parser.addPositionalArgument(QStringLiteral("CARD"), QStringLiteral("Card number, as keldaxctl list shows."));
    parser.addPositionalArgument(QStringLiteral("BIT"), QStringLiteral("Output bit: A0..A7, B0..B7 or C0..C7."));
    const QCommandLineOption autoOut(QStringLiteral("auto-out"),
                                     QStringLiteral("Auto Out Mode: the train starts without the GO bit."));
    const QCommandLineOption timeout = TimeoutOption(QStringLiteral("the watch"));
    parser.addOptions({autoOut, timeout});
    const std::optional<QStringList> operands = ParseSubcommand(parser, arguments, 2);
    if (!operands)
        return ExitSuccess;
    PulseRequest request{ParseCardNumber((*operands)[0]), ParseBit((*operands)[1]), parser.isSet(autoOut),
                         std::nullopt};
    if (parser.isSet(timeout))
        request.timeoutMilliseconds = ParseTimeoutMilliseconds(parser.value(timeout));

    CardCore core({});
    EnumerateCards(core, request.card);
    RunPulseTrain(core, request);
    return ExitSuccess;
}
