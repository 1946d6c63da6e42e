// Start-up: the card table, built once from the driver.
#include "cards/card_core.h"

#include "cards/card_count.h"
#include "cards/card_texts.h"
#include "cards/driver_info.h"
#include "driver/cos_cards.h"
#include "driver/keldax_registers.h"

#include <algorithm>

namespace kcards {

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
        card.Entry = CardEntryText(CardName(buffer, nameSize), std::uint32_t(base), ok, replayed);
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

}  // namespace kcards
