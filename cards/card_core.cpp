// The card core: its life, the card logs, the card view and register
// access; start-up's card table; interrupt detection and what each
// interrupt and each end of a wait does to a card; the pulse-train test and
// its GO/DONE monitor, a register watch of the status that logs each change
// and stops, as STOP, at 0.
#include "cards/card_core.h"

#include "cards/card_count.h"
#include "cards/card_texts.h"
#include "cards/driver_info.h"
#include "cards/irq_texts.h"
#include "cards/pulse_train.h"
#include "cards/register_access.h"
#include "cards/register_watch.h"
#include "driver/cos_cards.h"
#include "driver/keldax_registers.h"

#include <algorithm>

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
    // The record grows before the signal goes out, so a slot that reads the card's log already
    // finds the line there; the signal itself carries the text without CR LF.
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
    // Without a detection object no worker can have been started, hence 0.
    return detection_ ? detection_->LiveWorkers() : 0;
}

// Start-up: the card table, built once from the driver.

namespace {

constexpr std::int32_t NameCapacity = 256;

// The name is the first (size - 1) bytes the driver reported. The size is the
// driver's word, so it is held to the buffer; and the name ends at a NUL, as
// any list showing it would end it there.
QString CardName(const char (&buffer)[NameCapacity], std::int32_t nameSize)
{
    const std::int32_t length = std::clamp(nameSize, 1, NameCapacity) - 1;  // no overflow at INT32_MIN
    const auto visible = std::find(buffer, buffer + length, '\0') - buffer;
    return QString::fromLatin1(buffer, visible);
}

}  // namespace

CardEnumeration CardCore::Enumerate()
{
    CardEnumeration found;
    const std::int32_t count = UsableCardCount(driver_.GetNumCards());
    if (count == 0) {
        found.legacyDriverAbsent = (driver_.InPortB(keldax::SystemPort) & 0xFFFF) == keldax::LegacyDriverAbsent;
        return found;
    }

    const bool replayed = DescribeDriver(driver_).replayed;
    cards_.assign(std::size_t(count), TCardData{});
    for (std::int32_t i = 0; i < count; ++i) {
        char buffer[NameCapacity] = {};
        std::int32_t deviceId = 0;
        std::int32_t base = 0;
        std::int32_t nameSize = NameCapacity;
        const bool ok = driver_.QueryCardInfo(i, &deviceId, &base, &nameSize, buffer) != 0;
        TCardData &card = cards_[std::size_t(i)];
        card.Name = CardName(buffer, nameSize);
        card.Entry = CardEntryText(card.Name, std::uint32_t(base), ok, replayed);
        if (!ok) {
            found.unqueried.push_back(i);
            continue;
        }
        card.DeviceId = deviceId;
        card.Base = std::uint32_t(base);
        card.COSGroups = keldax::COSGroupsOf(deviceId);
        card.COSData.assign(std::size_t(card.COSGroups), TCOSGroup{});
        card.Log = card.COSGroups != 0 ? COSOpeningText() : GenericOpeningText();
    }
    return found;
}

// Interrupt detection.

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

// The pulse-train test and its GO/DONE monitor.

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
