// Interrupt detection on the core: starting and aborting it, and what each
// interrupt and each end of a wait does to a card.
#include "cards/card_core.h"

#include "cards/card_count.h"
#include "cards/irq_texts.h"

#include <algorithm>

namespace kcards {

void CardCore::DetectIRQs(std::int32_t card)
{
    if (!IsCard(card) || !detection_)
        return;
    detection_->Start(card, cards_[std::size_t(card)].COSGroups);
    LogToCard(card, DetectingText());
}

// A worker of ours may be inside a hand-off, waiting for this very thread,
// with no wait pending for AbortRequest to end; it is stopped all the same.
bool CardCore::AbortIRQDetection(std::int32_t card)
{
    if (!IsCard(card))
        return false;
    const bool ours = detection_ && detection_->Stop(card);
    const bool aborted = driver_.AbortRequest(card) != 0;
    LogToCard(card, ours || aborted ? AbortingText() : NothingToAbortText());
    return ours || aborted;
}

void CardCore::RecordIRQ(std::int32_t card, const TCOSData &data, EventTime at)
{
    if (!IsCard(card))
        return;
    TCardData &record = cards_[std::size_t(card)];
    record.IRQCount += 1;
    // The view shows one group per COS group the card has, whatever arrived.
    const std::size_t groups = std::size_t(std::max(record.COSGroups, 0));
    record.COSData.assign(data.begin(), data.begin() + std::ptrdiff_t(std::min(groups, data.size())));
    record.COSData.resize(groups);
    emit IRQRecorded(card, record.IRQCount, record.COSData, at);
}

void CardCore::EndIRQDetection(std::int32_t card, std::uint32_t errorCode)
{
    LogToCard(card, EndOfWaitText(errorCode));
    emit IRQDetectionEnded(card, errorCode);
}

void CardCore::AbortEveryWait()
{
    const std::int32_t count = UsableCardCount(driver_.GetNumCards());
    for (std::int32_t card = 0; card < count; ++card)
        driver_.AbortRequest(card);
}

}  // namespace kcards
