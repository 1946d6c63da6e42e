// The IRQ group's handlers and what a worker's interrupt does to the card table.
#include "irq/irq_thread.h"
#include "ui/main_form.h"

#include "driver/keldax.h"

#include <QComboBox>

#include <algorithm>

void TMainForm::IRQButtonClick()
{
    // The combo box gives -1 when nothing is selected, so the index is checked before it reaches
    // Cards.
    CurrentCard = CardCombo->currentIndex();
    if (!IsCard(CurrentCard))
        return;
    TIRQThread &worker = TIRQThread::Create(this, Handoff());
    // The worker's card and group count are filled in before start(), as its thread may run at
    // once.
    worker.CardNum = CurrentCard;
    worker.COSGroups = Cards[std::size_t(CurrentCard)].COSGroups;
    worker.start();
    LogToCard(CurrentCard, QStringLiteral("Detecting COS IRQs; change the input data to see the COS data "
                                          "update, and the IRQs count. Click \"Abort IRQ Detect\" to cancel "
                                          "when done."));
}

void TMainForm::AbortButtonClick()
{
    CurrentCard = CardCombo->currentIndex();
    if (!IsCard(CurrentCard))
        return;
    if (AbortRequest(CurrentCard) != 0)
        LogToCard(CurrentCard, QStringLiteral("Aborting IRQ detection..."));
    else
        LogToCard(CurrentCard, QStringLiteral("No IRQ request to abort."));
}

void TMainForm::RecordIRQ(std::int32_t card, const TCOSData &data)
{
    if (!IsCard(card))
        return;
    TCardData &record = Cards[std::size_t(card)];
    record.IRQCount += 1;
    // The view shows one group per COS group the card has, whatever arrived.
    const std::size_t groups = std::size_t(std::max(record.COSGroups, 0));
    // The copy stops at the shorter of the two, and resize fills the rest with empty groups. With
    // 4 groups on the card and 3 in data, 3 are copied and the fourth is empty; with 2 on the
    // card, the third is dropped.
    record.COSData.assign(data.begin(), data.begin() + std::ptrdiff_t(std::min(groups, data.size())));
    record.COSData.resize(groups);
    // A card not on show still has its count and data updated; only the refresh is skipped.
    if (card == CardCombo->currentIndex())
        ScheduleIRQRefresh();
}
