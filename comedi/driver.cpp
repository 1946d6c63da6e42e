/*
 * Turns a directory of comedi nodes into a numbered list of cards. The first call that needs the
 * list runs Enumerate once, and it hands each node to AddDevice. That opens the device, lays its
 * digital channels out in one row and appends a Card; a node that cannot be opened may still get a
 * card carrying its error. After that the list is not changed, so later calls index it without a
 * lock.
 */
#include "comedi/driver.h"

#include "driver/keldax_limits.h"
#include "driver/ppi_registers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kcomedi {

namespace {

// Whether a subdevice's channels are ports of the card. An input-only
// subdevice that takes read commands is the device's interrupt source
// (comedi_parport's, ni_65xx's change detection, amplc_dio200's): its
// channels are the interrupts' sources, not inputs; a DIO subdevice that
// takes them (ni_pcidio) is ports all the same.
bool Ports(const Subdevice &sub, bool interrupts)
{
    if (interrupts && sub.type == COMEDI_SUBD_DI && (sub.flags & SDF_CMD_READ))
        return false;
    return sub.type == COMEDI_SUBD_DIO || sub.type == COMEDI_SUBD_DI || sub.type == COMEDI_SUBD_DO;
}

}  // namespace

std::string DeviceDirectory()
{
    // A variable that is set but empty counts as unset.
    const char *dir = std::getenv("KELDAX_COMEDI_DEV");
    return dir && *dir ? dir : "/dev";
}

Driver::Driver(Comedilib &comedi, std::string deviceDirectory, Reporter report)
    : comedi_(comedi), deviceDirectory_(std::move(deviceDirectory)), report_(std::move(report))
{
}

void Driver::Enumerate()
{
    // A node that adds no card takes no number: with comedi0 a spare minor and comedi1 a board,
    // comedi1 is card 0.
    for (const std::string &node : comedi_.DeviceNodes(deviceDirectory_))
        AddDevice(node);
    if (cards_.size() > std::size_t(keldax::MaxCards)) {
        report_(std::to_string(cards_.size()) + " cards in " + deviceDirectory_ + ": only the first " +
                std::to_string(keldax::MaxCards) + " are shown");
        cards_.resize(std::size_t(keldax::MaxCards));
    }
}

void Driver::AddDevice(const std::string &node)
{
    const std::string path = deviceDirectory_ + "/" + node;
    const int device = comedi_.Open(path);
    if (device == -ENODEV || device == -ENXIO)
        return;  // a node with no device attached (comedi's spare minors)
    if (device < 0) {
        // Listed all the same, its name saying what to change.
        std::string why = path + ": " + std::strerror(-device);
        if (device == -EACCES || device == -EPERM)
            why += " (" + comedi_.NodeAccess(path) +
                   "): give your group read and write access with a udev rule, see man keldax-comedi";
        cards_.push_back(std::make_unique<Card>(comedi_, report_, why, -device));
        return;
    }
    const std::string board = comedi_.BoardName(device), driver = comedi_.DriverName(device);
    std::vector<Channel> channels;
    const int subdevices = comedi_.SubdeviceCount(device);
    const int interrupts = comedi_.ReadSubdevice(device);
    for (int s = 0; s < subdevices; ++s) {
        const Subdevice sub = comedi_.SubdeviceAt(device, s);
        if (!Ports(sub, s == interrupts))
            continue;
        // Channels line up in subdevice order: after a subdevice of 8, channel 0 of the next is
        // entry 8, while there is room.
        for (unsigned c = 0; c < sub.channels && channels.size() < std::size_t(keldax::LinesPerCard); ++c)
            channels.push_back({s, c, sub.type});
    }
    if (channels.empty()) {
        report_(path + " (" + board + ", " + driver + ") has no digital I/O: not a card");
        // No Card will take this handle over, so it is closed here.
        comedi_.Close(device);
        return;
    }
    // The loop above stops at the limit, so a second pass counts what the device really has for
    // the "of N" in the name.
    std::size_t all = 0;
    for (int s = 0; s < subdevices; ++s)
        if (const Subdevice sub = comedi_.SubdeviceAt(device, s); Ports(sub, s == interrupts))
            all += sub.channels;
    std::string name = board + " (" + driver + ", " + node + ", " + std::to_string(channels.size()) + " channels";
    if (all > channels.size())
        name += " of " + std::to_string(all);
    // Names the gap in a last group that is only partly filled. Were a group 24 lines in ports of
    // 8, 40 channels would leave used = 16: the gap starts at BitName(2, 0), in group 40 / 24 = 1,
    // counted from 0.
    if (const std::size_t used = channels.size() % keldax::LinesPerGroup; used != 0)
        name += ", no channel at " +
                keldax::BitName(int(used / keldax::LinesPerPort), int(used % keldax::LinesPerPort)) + "-C7" +
                (channels.size() > std::size_t(keldax::LinesPerGroup)
                     ? " of group " + std::to_string(channels.size() / keldax::LinesPerGroup)
                     : std::string());
    name += ")";
    const std::int32_t base = comedi_.IOBase(node, board);
    cards_.push_back(
        std::make_unique<Card>(comedi_, report_, device, std::move(channels), std::move(name), base, node));
}

std::int32_t Driver::CardCount()
{
    // Threads that arrive during the first call block here until the list is complete.
    std::call_once(enumerated_, [this] { Enumerate(); });
    return std::int32_t(cards_.size());
}

Card *Driver::CardAt(std::int32_t card)
{
    // CardCount fills the list before it is indexed, so CardAt may be the first call made.
    return card >= 0 && card < CardCount() ? cards_[std::size_t(card)].get() : nullptr;
}

}  // namespace kcomedi
