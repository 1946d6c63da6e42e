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

// `call` on the card's keeper where it has one, else on the card itself
// (which answers every call with its failure), else `none`: a number that
// is no card.
template <class Call, class Answer>
Answer OnCard(std::int32_t card, Call call, Answer none)
{
    if (KeeperLink *link = LinkAt(card))
        return call(*link);
    if (Card *c = TheDriver().CardAt(card))
        return call(*c);
    return none;
}

std::int32_t RelIn(std::int32_t card, std::int32_t offset, int width)
{
    return std::int32_t(OnCard(card, [&](auto &on) { return on.Read(offset, width); }, keldax::AllOnes(width)));
}

std::int32_t RelOut(std::int32_t card, std::int32_t offset, std::int32_t value, int width)
{
    return OnCard(card, [&](auto &on) { return on.Write(offset, width, std::uint32_t(value)); }, false) ? 1 : 0;
}

}  // namespace

KELDAX_REAL_CARD_EXPORTS(TheDriver(), RelIn, RelOut)

KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    WaitResult result{EINVAL};
    if (groups > 0 && groups <= keldax::MaxCOSGroups && data)
        result = OnCard(card, [&](auto &on) { return on.Wait(groups, data); }, WaitResult{ENODEV});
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
    const int error = settings ? OnCard(card, [&](auto &on) { return on.SetLine(line, *settings); }, ENODEV) : EINVAL;
    errno = error;
    return error == 0 ? 1 : 0;
}

KELDAX_EXPORT int32_t KeldaxViewLine(int32_t card, int32_t line, KeldaxLineView *view)
{
    const int error = view ? OnCard(card, [&](auto &on) { return on.ViewLine(line, *view); }, ENODEV) : EINVAL;
    errno = error;
    return error == 0 ? 1 : 0;
}
