// The core's life, the card logs, the card view, and the pulse-train test it
// owns.
#include "cards/card_core.h"

#include "cards/pulse_train.h"
#include "driver/keldax.h"
#include "driver/keldax_registers.h"

CardCore::CardCore(const IRQDetectionFactory &makeDetection, QObject *parent)
    : QObject(parent),
      pulseTrain_(new PulseTrain(
          {[this](std::int32_t card, const QString &line) { LogToCard(card, line); },
           [this]() -> std::optional<std::int32_t> {
               return IsCard(currentCard_) ? std::optional(currentCard_) : std::nullopt;
           }},
          this))
{
    connect(pulseTrain_, &PulseTrain::StatusRead, this, &CardCore::StatusRead);
    connect(pulseTrain_, &PulseTrain::MonitorStopped, this, &CardCore::MonitorStopped);
    if (makeDetection)
        detection_ = makeDetection(IRQReports{
            [this](std::int32_t card, const TCOSData &data, EventTime at) { RecordIRQ(card, data, at); },
            [this](std::int32_t card, std::uint32_t errorCode) { EndIRQDetection(card, errorCode); },
        });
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

void CardCore::StartPulseTrain(int bit, const std::function<bool()> &autoOutMode)
{
    // Without cards START stays enabled, with no card to drive.
    if (!IsCard(currentCard_) || bit < 0 || bit >= keldax::PulseBitCount)
        return;
    cards_[std::size_t(currentCard_)].IRQCount = 0;
    pulseTrain_->Start(currentCard_, bit, autoOutMode);
}

void CardCore::StopMonitor()
{
    pulseTrain_->Stop();
}

bool CardCore::Monitoring() const
{
    return pulseTrain_->Monitoring();
}

std::uint32_t CardCore::LastStatus() const
{
    return pulseTrain_->LastStatus();
}

std::size_t CardCore::LiveIRQWorkers() const
{
    return detection_ ? detection_->LiveWorkers() : 0;
}
