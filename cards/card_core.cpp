// The core's life, the card logs, the card view and register access.
#include "cards/card_core.h"

#include "cards/register_access.h"
#include "cards/register_watch.h"
#include "driver/keldax_registers.h"

namespace kcards {

CardCore::CardCore(const keldax::Driver &driver, const IRQDetectionFactory &makeDetection, QObject *parent)
    : QObject(parent), driver_(driver),
      timer_regread(new RegisterWatch(driver_, Register32, keldax::RegGoDone, 1, {std::nullopt, 0u}, this))
{
    timer_regread->setObjectName(QStringLiteral("timer_regread"));
    ConnectMonitor();
    if (makeDetection)
        detection_ = makeDetection(driver_, IRQReports{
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

std::optional<CardView> CardCore::View(std::int32_t card) const
{
    return IsCard(card) ? std::optional(ViewOf(cards_[std::size_t(card)])) : std::nullopt;
}

std::uint32_t CardCore::ReadRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset)
{
    return kcards::ReadRegister(driver_, card, width, offset);
}

std::uint32_t CardCore::WriteRegister(std::int32_t card, const RegisterWidth &width, std::uint32_t offset,
                                      std::uint32_t data)
{
    return kcards::WriteRegister(driver_, card, width, offset, data);
}

void CardCore::SelectForView(std::int32_t card)
{
    if (IsCard(card) && cards_[std::size_t(card)].COSGroups != 0)
        driver_.OutPortB(std::int32_t(cards_[std::size_t(card)].Base + keldax::COSRefreshPort), 0);
}

std::size_t CardCore::LiveIRQWorkers() const
{
    return detection_ ? detection_->LiveWorkers() : 0;
}

}  // namespace kcards
