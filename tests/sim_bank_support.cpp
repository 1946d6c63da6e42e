/*
 * Sets up a simulated bank for a test and turns the driver calls recorded since then into text,
 * each printed with just the arguments its function takes.
 */
#include "tests/sim_bank_support.h"

#include <QHash>

void UseBank(const char *description)
{
    if (!KSimSetBank(description))
        qFatal("bad simulated bank: %s", description);
    KSimRecordCalls(1);
}

std::vector<KSimCall> RecordedCalls()
{
    std::vector<KSimCall> calls(static_cast<std::size_t>(KSimCallCount()));
    for (std::size_t i = 0; i < calls.size(); ++i)
        KSimGetCall(int32_t(i), &calls[i]);
    return calls;
}

static int ArgumentCount(const QString &function)
{
    static const QHash<QString, int> counts = {
        {u"GetNumCards"_qs, 0}, {u"QueryCardInfo"_qs, 1}, {u"InPortB"_qs, 1}, {u"OutPortB"_qs, 2},
        {u"RelInPortB"_qs, 2}, {u"RelInPort"_qs, 2}, {u"RelInPortL"_qs, 2}, {u"COSWaitForIRQ"_qs, 2},
        {u"AbortRequest"_qs, 1}};
    // Functions missing from the table get three arguments, as the RelOutPort family takes: card,
    // port and value.
    return counts.value(function, 3);
}

QStringList RecordedCallTexts(const char *function)
{
    QStringList texts;
    for (const KSimCall &call : RecordedCalls()) {
        const QString name = QString::fromLatin1(call.function);
        if (function && name != QLatin1String(function))
            continue;
        QStringList args;
        for (int i = 0; i < ArgumentCount(name); ++i)
            args << QString::number(std::uint32_t(call.args[i]), 16).toUpper();
        texts << name + u'(' + args.join(u',') + u')';
    }
    return texts;
}
