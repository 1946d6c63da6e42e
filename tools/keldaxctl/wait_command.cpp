// keldaxctl wait: COS interrupt detection on one card, a line per interrupt,
// ended by a count, a timeout or SIGINT/SIGTERM through the window's abort.
#include "card_selection.h"
#include "cards/card_view.h"
#include "command_error.h"
#include "command_line.h"
#include "commands.h"
#include "irq/irq_workers.h"
#include "output.h"
#include "termination_signals.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace {

struct WaitRequest {
    std::int32_t card;
    std::optional<int> count;
    std::optional<int> timeoutMilliseconds;
    bool json;
};

// One detection from its start to its worker's end. Prints what the card's
// view and log show meanwhile; the loop ends when the worker has ended.
class IRQWait {
public:
    IRQWait(CardCore &core, const WaitRequest &request) : core_(core), request_(request)
    {
        QObject::connect(&core, &CardCore::IRQRecorded, &context_, [this](std::int32_t card) {
            if (card == request_.card && !aborting_)
                Recorded();
        });
        QObject::connect(&core, &CardCore::LineLogged, &context_, [this](std::int32_t card, const QString &line) {
            if (card != request_.card)
                return;
            lastLine_ = line;  // the end-of-wait text when the driver ends the wait by itself
            if (aborting_)
                PrintLog(line);
        });
        QObject::connect(&core, &CardCore::IRQDetectionEnded, &context_, [this](std::int32_t card) {
            if (card == request_.card)
                loop_.quit();
        });
        QObject::connect(&signals_, &TerminationSignals::received, &context_, [this] { Abort(); });
        if (request_.timeoutMilliseconds) {
            timeout_.setSingleShot(true);
            timeout_.setInterval(*request_.timeoutMilliseconds);
            QObject::connect(&timeout_, &QTimer::timeout, &context_, [this] { Abort(); });
        }
    }

    // Runs the detection to its end; throws CardError when the driver ended
    // it without being asked to.
    void Run(const QString &entry)
    {
        core_.DetectIRQs(request_.card);
        if (request_.json)
            PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("waiting")},
                                  {QStringLiteral("card"), request_.card},
                                  {QStringLiteral("entry"), entry}});
        else
            PrintLine(QStringLiteral("Waiting for COS interrupts on card %1 %2; Ctrl-C ends the wait.")
                          .arg(request_.card)
                          .arg(entry));
        if (request_.timeoutMilliseconds)
            timeout_.start();
        loop_.exec();
        if (!aborting_)
            throw CardError(lastLine_);
    }

private:
    void Recorded()
    {
        const TCardData &record = core_.Cards()[std::size_t(request_.card)];
        if (request_.json)
            PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("irq")},
                                  {QStringLiteral("count"), record.IRQCount},
                                  {QStringLiteral("cosData"), COSDataText(record.COSData)}});
        else
            PrintLine(IRQCountText(record.IRQCount) + QStringLiteral("  COS data:") + COSDataText(record.COSData));
        if (request_.count && ++seen_ >= *request_.count)
            Abort();
    }

    // What ends the wait ends it once; a second Ctrl-C waits for the first.
    void Abort()
    {
        if (aborting_)
            return;
        aborting_ = true;
        timeout_.stop();
        core_.AbortIRQDetection(request_.card);
    }

    void PrintLog(const QString &line) const
    {
        if (request_.json)
            PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("log")}, {QStringLiteral("line"), line}});
        else
            PrintLine(line);
    }

    CardCore &core_;
    const WaitRequest request_;
    QObject context_;
    TerminationSignals signals_;
    QTimer timeout_;
    QEventLoop loop_;
    int seen_ = 0;
    bool aborting_ = false;
    QString lastLine_;
};

}  // namespace

int RunWait(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeSubcommand(parser, QStringLiteral("wait"),
                       QStringLiteral("Detects COS interrupts on a card and prints each one's running count and "
                                      "COS data, until COUNT interrupts, the timeout or Ctrl-C; then aborts "
                                      "the request as the window's Abort IRQ Detect does."));
    parser.addPositionalArgument(QStringLiteral("CARD"),
                                 QStringLiteral("Card number of a card with COS inputs, as keldaxctl list shows."));
    const QCommandLineOption count({QStringLiteral("n"), QStringLiteral("count")},
                                   QStringLiteral("End after COUNT interrupts."), QStringLiteral("COUNT"));
    const QCommandLineOption timeout = TimeoutOption(QStringLiteral("the wait"));
    const QCommandLineOption json = JsonOption();
    parser.addOptions({count, timeout, json});
    const std::optional<QStringList> operands = ParseSubcommand(parser, arguments, 1);
    if (!operands)
        return ExitSuccess;
    WaitRequest request{ParseCardNumber(operands->first()), std::nullopt, std::nullopt, parser.isSet(json)};
    if (parser.isSet(count))
        request.count = ParseCount(parser.value(count));
    if (parser.isSet(timeout))
        request.timeoutMilliseconds = ParseTimeoutMilliseconds(parser.value(timeout));

    CardCore core(MakeIRQWorkers);
    EnumerateCards(core, request.card);
    const QString entry = core.Cards()[std::size_t(request.card)].Entry;
    if (core.Cards()[std::size_t(request.card)].COSGroups == 0)
        throw CardError(QStringLiteral("card %1 %2 has no COS inputs, so no interrupts to wait for")
                            .arg(request.card)
                            .arg(entry));
    IRQWait(core, request).Run(entry);
    return ExitSuccess;
}
