// Start-up: the card table and the card list, built once from the driver.
#include "cards/card_count.h"
#include "cards/cos_classification.h"
#include "cards/opening_texts.h"
#include "driver/keldax.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t nameCapacity = 256;
constexpr std::int32_t legacyDriverAbsent = 0xAA55;

// The name is the first (size - 1) bytes the driver reported. The size is the
// driver's word, so it is held to the buffer; and the name ends at a NUL, as
// any list showing it would end it there.
QString CardName(const char (&buffer)[nameCapacity], std::int32_t nameSize)
{
    const std::int32_t length = std::clamp(nameSize, 1, nameCapacity) - 1;  // no overflow at INT32_MIN
    const auto visible = std::find(buffer, buffer + length, '\0') - buffer;
    return QString::fromLatin1(buffer, visible);
}

}  // namespace

void TMainForm::FormCreate()
{
    CardCombo->clear();
    comboBitIndex->setCurrentIndex(23);

    const std::int32_t count = UsableCardCount(GetNumCards());
    if (count == 0) {
        IRQGroup->hide();
        if ((InPortB(0x61) & 0xFFFF) == legacyDriverAbsent)
            QMessageBox::warning(this, QStringLiteral("Warning"),
                                 QStringLiteral("ZANTONT.SYS not detected. Please copy ZANTONT.SYS into "
                                                "[NT]/system32/drivers and re-run this sample."),
                                 QMessageBox::Ok | QMessageBox::Cancel);
        for (QGroupBox *container : ControlPanel->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
            for (QWidget *control : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                control->setEnabled(false);
        LogMemo->setPlainText(NoCardsText());
        return;
    }

    Cards.assign(std::size_t(count), TCardData{});
    for (std::int32_t i = 0; i < count; ++i) {
        char buffer[nameCapacity] = {};
        std::int32_t deviceId = 0;
        std::int32_t base = 0;
        std::int32_t nameSize = nameCapacity;
        const bool ok = QueryCardInfo(i, &deviceId, &base, &nameSize, buffer) != 0;
        const QString name = CardName(buffer, nameSize);
        CardCombo->addItem(CardEntryText(name, std::uint32_t(base), ok));
        if (!ok)
            continue;
        TCardData &card = Cards[std::size_t(i)];
        card.Base = std::uint32_t(base);
        card.COSGroups = COSGroupsOf(deviceId);
        card.COSData.assign(std::size_t(card.COSGroups), TCOSGroup{});
        card.Log = card.COSGroups != 0 ? COSOpeningText() : GenericOpeningText();
    }

    CardCombo->setCurrentIndex(0);
    CardComboChange();
}
