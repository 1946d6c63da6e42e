#include "cards/card_core.h"

#include "cards/card_view.h"
#include "cards/precise_timer.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"

CardCore::CardCore(const IRQDetectionFactory &makeDetection, QObject *parent)
    : QObject(parent), monitorTimer_(new PreciseTimer(this)), detection_(makeDetection(*this))
{
    monitorTimer_->setObjectName(QStringLiteral("timer_regread"));
    monitorTimer_->setInterval(1);
}

CardCore::~CardCore()
{
    // Before the table goes: no worker's report may reach it afterwards.
    detection_.reset();
}

void CardCore::LogToCard(std::int32_t card, const QString &text)
{
    if (!IsCard(card))
        return;  // without cards there is no log to write to
    cards_[std::size_t(card)].Log += text + QStringLiteral("\r\n");
    emit LineLogged(card, text);
}

std::optional<CardView> CardCore::RefreshView(std::int32_t selected)
{
    currentCard_ = selected;
    if (!IsCard(selected))
        return std::nullopt;
    const TCardData &card = cards_[std::size_t(selected)];
    CardView view{selected, IRQCountText(card.IRQCount), card.COSGroups != 0, {}};
    if (view.hasCOS) {
        view.cosDataText = COSDataText(card.COSData);
        OutPortB(std::int32_t(card.Base + keldax::COSRefreshPort), 0);
    }
    return view;
}

std::size_t CardCore::LiveIRQWorkers() const
{
    return detection_ ? detection_->LiveWorkers() : 0;
}
