// keldaxctl abort: ends the wait for interrupts pending on a card, in any
// program (the window's Detect IRQs, a keldaxctl wait in another terminal),
// through the driver's AbortRequest, as the window's Abort IRQ Detect does.
#include "tools/keldaxctl/card_selection.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/command_line.h"
#include "tools/keldaxctl/driver_library.h"
#include "tools/keldaxctl/commands.h"
#include "tools/keldaxctl/output.h"

namespace kctl {
using namespace kcards;

int RunAbort(const QStringList &arguments)
{
    SubcommandLine line(QStringLiteral("abort"),
                        QStringLiteral("Aborts the wait for COS interrupts pending on a card, in whichever program "
                                       "waits, as the window's Abort IRQ Detect does; status 1 when no wait was "
                                       "pending."));
    line.AddOperand(QStringLiteral("CARD"), CardOperandText());
    const std::optional<QStringList> operands = line.Parse(arguments);
    if (!operands)
        return line.HelpStatus();
    const CardArgument named = ParseCardArgument(operands->first());

    CardCore core(RequireDriverLibrary(), {});
    const std::int32_t card = EnumerateCards(core, named);
    if (!core.AbortIRQDetection(card))
        throw CardError(QStringLiteral("no wait was pending on %1: nothing aborted").arg(CardText(core, card)));
    PrintNote(QStringLiteral("Aborted the wait pending on %1.").arg(CardText(core, card)));
    return ExitSuccess;
}

}  // namespace kctl
