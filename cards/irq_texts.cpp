/*
 * Holds the lines logged as interrupt detection starts, is asked to stop and ends; just the last
 * depends on an argument, the code that IRQReports::done carries.
 */
#include "cards/irq_texts.h"

#include "driver/keldax.h"

namespace kcards {

QString DetectingText()
{
    return QStringLiteral("Detecting COS IRQs; change the input data to see the COS data update, and the IRQs "
                          "count. Click \"Abort IRQ Detect\" to cancel when done.");
}

QString AbortingText()
{
    return QStringLiteral("Aborting IRQ detection...");
}

QString NothingToAbortText()
{
    return QStringLiteral("No IRQ request to abort.");
}

QString EndOfWaitText(std::uint32_t errorCode)
{
    switch (errorCode) {
    case KELDAX_ERROR_ABORTED:
        return QStringLiteral("IRQ request aborted.");
    case KELDAX_ERROR_WAIT_PENDING:
        return QStringLiteral("Error: this card already has a pending IRQ request. IRQ request aborted.");
    // Catches every other code, so each end of a wait yields a line whatever the driver reports.
    default:
        return QStringLiteral("Some error occurred in the driver. IRQ request aborted.");
    }
}

}  // namespace kcards
