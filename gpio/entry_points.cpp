// The driver's twelve functions (driver/keldax.h) over the GPIO chips:
// the card list from the chips themselves, registers and waits from each
// chip's keeper (gpio/keeper_start.h).
#include "driver/irq_time.h"
#include "driver/keldax.h"
#include "driver/keldax_limits.h"
#include "driver/library_kit.h"
#include "driver/library_lines.h"
#include "driver/line_settings.h"
#include "driver/real_card_exports.h"
#include "gpio/driver.h"
#include "gpio/keeper_start.h"
#include "gpio/linux_kernel.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

using namespace kgpio;

namespace {

// Never destroyed: a worker may still be in a wait while the program exits.
Driver &TheDriver()
{
    static Driver *driver = new Driver(*new LinuxKernel, ChipDirectory(), ReportToProgram);
    return *driver;
}

// The keeper's side of each card on an opened chip; null for the others,
// which answer themselves (every call fails, saying why).
KeeperLink *LinkAt(std::int32_t card)
{
    static std::once_flag made;
    static auto *links = new std::vector<std::unique_ptr<KeeperLink>>;
    std::call_once(made, [] {
        for (std::int32_t i = 0; i < TheDriver().CardCount(); ++i) {
            const CardPlace *place = TheDriver().PlaceOf(i);
            links->push_back(place ? std::make_unique<KeeperLink>(ChipKeeper(place->node, place->chipName),
                                                                  place->onChip, ReportToProgram)
                                   : nullptr);
        }
    });
    return card >= 0 && std::size_t(card) < links->size() ? (*links)[std::size_t(card)].get() : nullptr;
}

std::int32_t RelIn(std::int32_t card, std::int32_t offset, int width)
{
    if (KeeperLink *link = LinkAt(card))
        return std::int32_t(link->Read(offset, width));
    return keldax::CardRead(TheDriver(), card, offset, width);
}

std::int32_t RelOut(std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    if (KeeperLink *link = LinkAt(card))
        return link->Write(offset, width, std::uint32_t(value)) ? 1 : 0;
    return keldax::CardWrite(TheDriver(), card, offset, value, width);
}

}  // namespace

KELDAX_REAL_CARD_EXPORTS(TheDriver(), RelIn, RelOut)

KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    WaitResult result{EINVAL};
    if (groups > 0 && groups <= keldax::MaxCOSGroups && data) {
        Card *c = TheDriver().CardAt(card);
        KeeperLink *link = LinkAt(card);
        result = link ? link->Wait(groups, data) : c ? c->Wait(groups, data) : WaitResult{ENODEV};
    }
    keldax::LastIRQTime() = result.error == 0 ? result.at : 0;
    return keldax::WaitAnswer(result);
}

KELDAX_LISTEN_EXPORT
KELDAX_IRQ_TIME_EXPORT

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    KeeperLink *link = LinkAt(card);
    return link && link->Abort() ? 1 : 0;
}

// Beside the twelve: the lines' settings and views (driver/line_settings.h).
KELDAX_EXPORT int32_t KeldaxSetLineSettings(int32_t card, int32_t line, const KeldaxLineSettings *settings)
{
    int error = EINVAL;
    if (settings) {
        Card *c = TheDriver().CardAt(card);
        KeeperLink *link = LinkAt(card);
        error = link ? link->SetLine(line, *settings) : c ? c->SetLine(line, *settings) : ENODEV;
    }
    errno = error;
    return error == 0 ? 1 : 0;
}

KELDAX_EXPORT int32_t KeldaxViewLine(int32_t card, int32_t line, KeldaxLineView *view)
{
    int error = EINVAL;
    if (view) {
        Card *c = TheDriver().CardAt(card);
        KeeperLink *link = LinkAt(card);
        error = link ? link->ViewLine(line, *view) : c ? c->ViewLine(line, *view) : ENODEV;
    }
    errno = error;
    return error == 0 ? 1 : 0;
}
