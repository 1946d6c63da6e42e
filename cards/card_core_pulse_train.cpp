// The pulse-train test on the core, and its GO/DONE monitor: a register
// watch of the status that logs each change and stops, as STOP, at 0.
#include "cards/card_core.h"

#include "cards/pulse_train.h"
#include "cards/register_watch.h"
#include "driver/keldax_registers.h"

namespace kcards {

void CardCore::ConnectMonitor()
{
    connect(timer_regread, &RegisterWatch::Sampled, this, &CardCore::StatusRead);
    connect(timer_regread, &RegisterWatch::Changed, this, [this](std::int32_t card, std::uint32_t status, EventTime at) {
        LogToCard(card, StatusReadText(status));
        emit StatusChanged(card, status, at);
    });
    connect(timer_regread, &RegisterWatch::Ended, this, &CardCore::StopMonitor);  // as a click on STOP would
}

void CardCore::StartPulseTrain(std::int32_t card, int bit, const std::function<bool()> &autoOutMode)
{
    // Without cards START stays enabled, with no card to drive.
    if (!IsCard(card) || bit < 0 || bit >= keldax::PulseBitCount)
        return;
    cards_[std::size_t(card)].IRQCount = 0;
    std::optional<RegisterWatch::Reading> status;
    RunPulseTrain(driver_, card, bit,
                  {[this, card](const QString &line) { LogToCard(card, line); }, autoOutMode, [&] {
                       status = timer_regread->Read(card);
                       return status->value;
                   }});
    emit StatusChanged(card, status->value, status->at);
    timer_regread->Start(card);
}

void CardCore::StopMonitor(std::int32_t card)
{
    timer_regread->Stop();
    if (IsCard(card)) {
        LogToCard(card, StoppedReadingText());
        const RegisterWatch::Reading status = timer_regread->Read(card);
        if (status.changed)
            emit StatusChanged(card, status.value, status.at);
        LogToCard(card, LastReadText(status.value));
    }
    emit MonitorStopped(card);
}

void CardCore::MoveMonitor(std::int32_t card)
{
    if (IsCard(card))
        timer_regread->MoveTo(card);
}

bool CardCore::Monitoring() const
{
    return timer_regread->Running();
}

std::uint32_t CardCore::LastStatus() const
{
    return timer_regread->Last().value_or(0);
}

}  // namespace kcards
