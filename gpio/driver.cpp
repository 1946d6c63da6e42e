/*
 * Finds the GPIO chips under a device directory and turns them into numbered cards. The first call
 * that needs the list runs Enumerate once, and AddChip extends cards_ and places_ side by side, so
 * one card number indexes both. A chip that cannot be opened or asked still takes a number, as a
 * card whose name gives the error and whose place is null.
 */
#include "gpio/driver.h"

#include "driver/keldax_limits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kgpio {

std::string ChipDirectory()
{
    const char *dir = std::getenv("KELDAX_GPIO_DEV");
    return dir && *dir ? dir : "/dev";
}

Driver::Driver(Kernel &kernel, std::string chipDirectory, Reporter report, std::string onlyNode)
    : kernel_(kernel), chipDirectory_(std::move(chipDirectory)), report_(std::move(report)),
      onlyNode_(std::move(onlyNode))
{
}

void Driver::Enumerate()
{
    const std::vector<std::string> nodes = kernel_.ChipNodes(chipDirectory_);
    for (const std::string &node : nodes)
        if (onlyNode_.empty() || node == onlyNode_)
            AddChip(node);
    // Where it looked and what to check: "no cards" alone tells a bench
    // engineer nothing about a driver that did not load.
    if (nodes.empty() && onlyNode_.empty())
        report_("no GPIO chip: no " + chipDirectory_ +
                "/gpiochip* (KELDAX_GPIO_DEV names another directory); check that the card's kernel driver is "
                "loaded (lsmod, dmesg) and that its chip shows in /sys/bus/gpio/devices");
    if (cards_.size() > std::size_t(keldax::MaxCards)) {
        report_(std::to_string(cards_.size()) + " cards in " + chipDirectory_ + ": only the first " +
                std::to_string(keldax::MaxCards) + " are shown");
        // Both lists are cut alike, so that a card number keeps meaning the same card in each.
        cards_.resize(std::size_t(keldax::MaxCards));
        places_.resize(std::size_t(keldax::MaxCards));
    }
}

void Driver::AddChip(const std::string &node)
{
    const std::string path = chipDirectory_ + "/" + node;
    const int fd = kernel_.OpenChip(path);
    if (fd < 0) {
        // Listed all the same, its name saying what to change.
        std::string why = path + ": " + std::strerror(-fd);
        if (fd == -EACCES || fd == -EPERM)
            why += " (" + kernel_.NodeAccess(path) +
                   "): give your group read and write access with a udev rule, see man keldax-gpio";
        cards_.push_back(std::make_unique<Card>(kernel_, report_, why, -fd));
        // Growing the list adds a null place for this card.
        places_.resize(cards_.size());
        return;
    }
    gpiochip_info info{};
    if (const int result = kernel_.ChipInfo(fd, info); result < 0) {
        // No Chip has been made for the descriptor yet, so it is closed by hand.
        kernel_.Close(fd);
        cards_.push_back(std::make_unique<Card>(kernel_, report_, path + ": " + std::strerror(-result), -result));
        places_.resize(cards_.size());
        return;
    }
    // The length is bounded by the array, since a name that fills it would have no terminator.
    const std::string name(info.name, strnlen(info.name, sizeof info.name));
    const std::string label(info.label, strnlen(info.label, sizeof info.label));
    auto chip = std::make_shared<Chip>(kernel_, fd, name);
    const std::int32_t base = kernel_.IOBase(name);
    int onChip = 0;
    for (const CardLines &lines : SplitChip(info.lines)) {
        cards_.push_back(std::make_unique<Card>(kernel_, report_, chip, lines, CardName(label, name, lines), base));
        // onChip starts at 0 for each chip: if the first chip gives cards 0 and 1, the second
        // chip's first card is card 2 with onChip 0.
        places_.push_back(std::make_unique<CardPlace>(CardPlace{path, name, onChip++}));
    }
}

std::int32_t Driver::CardCount()
{
    std::call_once(enumerated_, [this] { Enumerate(); });
    return std::int32_t(cards_.size());
}

Card *Driver::CardAt(std::int32_t card)
{
    // The sign test comes first, so a negative number is refused without starting the search for
    // chips.
    return card >= 0 && card < CardCount() ? cards_[std::size_t(card)].get() : nullptr;
}

const CardPlace *Driver::PlaceOf(std::int32_t card)
{
    return card >= 0 && card < CardCount() ? places_[std::size_t(card)].get() : nullptr;
}

}  // namespace kgpio
