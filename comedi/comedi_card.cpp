// A card's registers: data ports over the device's digital channels, the
// 8255 control registers over their directions, and the registers a comedi
// card does not have; what QueryCardInfo reports.
#include "comedi/comedi_card.h"

#include "driver/above_standard.h"
#include "driver/library_kit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kcomedi {

using keldax::LinesPerPort;
using keldax::PortsPerGroup;

namespace {

constexpr std::uint8_t NoChannel = keldax::UnansweredByte;  // what a register or channel that is not there reads

// A bitfield call reaches 32 channels from its first.
constexpr unsigned BitfieldWidth = 32;

const char *TypeName(int type) { return type == COMEDI_SUBD_DI ? "input-only" : "output-only"; }

}  // namespace

// Lays the channels out as ports and finds out whether the device can deliver interrupts. groups_
// is worked out from the member channels_, declared before it and so already filled; the parameter
// of nearly the same name has been moved from by then.
Card::Card(Comedilib &comedi, Reporter report, int device, std::vector<Channel> channels, std::string name,
           std::int32_t base, std::string waitName)
    : comedi_(comedi), report_(std::move(report)), device_(device), channels_(std::move(channels)),
      name_(std::move(name)), base_(base), waitName_(std::move(waitName)),
      groups_(keldax::GroupsFor(unsigned(channels_.size())))
{
    ports_.resize(std::size_t(groups_ * PortsPerGroup));
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        Port &port = ports_[i];
        // Ports lie in one flat list, three to a group: port 4 is group 1, index 1, which is its
        // port B.
        port.group = int(i) / PortsPerGroup;
        port.index = int(i) % PortsPerGroup;
        // Port 2 takes channels 16 to 23. With only 20 channels it holds 16 to 19 and its
        // Present() is 0x0F; a port past the last channel stays empty, with Present() 0.
        for (std::size_t c = i * LinesPerPort; c < std::min(channels_.size(), (i + 1) * LinesPerPort); ++c)
            port.channels.push_back(c);
    }
    readSubdevice_ = comedi_.ReadSubdevice(device_);
    if (readSubdevice_ >= 0) {
        const Subdevice sub = comedi_.SubdeviceAt(device_, readSubdevice_);
        // A read subdevice that takes no commands counts as none, so Wait answers EOPNOTSUPP.
        if (!(sub.flags & SDF_CMD_READ))
            readSubdevice_ = -1;
        const std::size_t sample = (sub.flags & SDF_LSAMPL) ? sizeof(lsampl_t) : sizeof(sampl_t);
        // StartCommand clamps the channel count the same way. The two must agree, because
        // CollectScans cuts the byte stream into scans of this size; the lower bound of 1 also
        // keeps it from dividing by zero.
        scanBytes_ = sample * std::clamp(sub.channels, 1u, MaxScanChannels);
    }
    if (readSubdevice_ < 0)
        groups_ = 0;  // no interrupts: no COS groups, but the ports all the same
    // Nonblocking, because DrainWake reads until nothing is left and would otherwise sleep there
    // with the lock held.
    wakeFd_ = keldax::AboveStandard(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!ports_.empty())
        trains_ = std::make_unique<keldax::PulseTrains>([this](int bit, bool level) {
            // Read and Write call trains_ with this mutex held, and it is not recursive, so this
            // callback must run on the trains' own thread and not from inside those calls.
            std::lock_guard lock(mutex_);
            const auto mask = std::uint8_t(1u << (bit % LinesPerPort));
            // The bit counts across all ports, and PortOf(0, n) reaches any of them: bit 29 is
            // port 3, the first of group 1, with mask 0x20.
            if (Usable() && bit / LinesPerPort < int(ports_.size()))
                WritePort(PortOf(0, bit / LinesPerPort), level ? mask : 0, mask);
        });
}

// device_ stays -1 and ports_ stays empty, so Usable() is false for good: reads give all ones,
// writes fail, and Wait returns openError_.
Card::Card(Comedilib &comedi, Reporter report, std::string name, int error)
    : comedi_(comedi), report_(std::move(report)), name_(std::move(name)), openError_(error)
{
}

// Takes no lock: a train's callback may be waiting for mutex_, and ending its thread with the
// mutex held could then wait forever.
Card::~Card()
{
    trains_.reset();  // no train drives a channel of a closed device
    if (device_ >= 0)
        comedi_.Close(device_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

// The fields are filled in for an unusable card too, so it can still be listed by its name; only
// the result tells the two apart.
bool Card::Query(std::int32_t *deviceId, std::int32_t *base, std::int32_t *nameSize, char *name)
{
    std::lock_guard lock(mutex_);
    keldax::PutCardInfo(keldax::DeviceIdFor(groups_), base_, name_, deviceId, base, nameSize, name);
    return Usable();
}

// Puts the value together register by register, lowest offset in the lowest byte: registers
// holding 0x12 and then 0x34 read as 0x3412. Pulse-train offsets are asked first, before the ports
// and control registers. If the device goes away halfway, the remaining bytes read as NoChannel.
std::uint32_t Card::Read(std::int64_t offset, int width)
{
    std::lock_guard lock(mutex_);
    // The registers of every group the channels fill, interrupts or not.
    const int groups = int(ports_.size()) / PortsPerGroup;
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const keldax::Register reg = keldax::RegisterAt(offset + i, groups);
        std::uint8_t byte = NoChannel;
        if (Usable() && trains_ && keldax::PulseTrains::Holds(offset + i))
            byte = trains_->Read(offset + i);
        else if (Usable() && reg.kind == keldax::Register::Kind::Control)
            byte = ModeWord(reg.group);
        else if (Usable() && reg.kind == keldax::Register::Kind::Data)
            byte = ReadPort(PortOf(reg.group, reg.port));
        value |= std::uint32_t(byte) << (8 * i);
    }
    return value;
}

// Splits the value into one byte per register, in the same order as Read. A failed register does
// not keep the later ones from being written, since each call stands before "&& ok"; only a device
// that is gone ends the loop. A byte for a register the card does not have is ignored and does not
// count as a failure.
bool Card::Write(std::int64_t offset, int width, std::uint32_t value)
{
    std::lock_guard lock(mutex_);
    const int groups = int(ports_.size()) / PortsPerGroup;
    bool ok = Usable();
    for (int i = 0; i < width && Usable(); ++i) {
        const keldax::Register reg = keldax::RegisterAt(offset + i, groups);
        const auto byte = std::uint8_t(value >> (8 * i));
        if (trains_ && keldax::PulseTrains::Holds(offset + i))
            trains_->Write(offset + i, byte);
        else if (reg.kind == keldax::Register::Kind::Control)
            ok = WriteControl(reg.group, byte) && ok;
        else if (reg.kind == keldax::Register::Kind::Data)
            ok = WritePort(PortOf(reg.group, reg.port), byte, 0xFF) && ok;
    }
    return ok && Usable();
}

// Asks the device for each DIO channel's direction at every call and keeps no copy. An answer
// other than COMEDI_OUTPUT, an error included, counts as an input, so such a channel is not
// driven. Like the other private helpers it takes no lock and relies on its caller to hold mutex_.
std::uint8_t Card::Outputs(const Port &port)
{
    std::uint8_t outputs = 0;
    for (std::size_t bit = 0; bit < port.channels.size(); ++bit) {
        const Channel &channel = channels_[port.channels[bit]];
        const bool output = channel.type == COMEDI_SUBD_DO ||
                            (channel.type == COMEDI_SUBD_DIO &&
                             comedi_.Direction(device_, channel.subdevice, channel.index) == COMEDI_OUTPUT);
        outputs |= std::uint8_t(output ? 1u << bit : 0);
    }
    return outputs;
}

std::uint8_t Card::ReadPort(const Port &port)
{
    // One bitfield call per subdevice the port's channels are on.
    std::uint8_t value = std::uint8_t(~port.Present());
    std::map<int, std::vector<std::size_t>> bySubdevice;
    for (std::size_t bit = 0; bit < port.channels.size(); ++bit)
        bySubdevice[channels_[port.channels[bit]].subdevice].push_back(bit);
    for (const auto &[subdevice, bits] : bySubdevice) {
        // The levels count from this channel: if it is channel 8, the level of channel 10 is in
        // bit 2.
        const unsigned first = channels_[port.channels[bits.front()]].index;
        unsigned levels = 0;
        // The write mask of 0 makes this a read that changes no output.
        if (const int result = comedi_.Bitfield(device_, subdevice, first, 0, levels); result < 0) {
            Failed(result, PortName(port) + " cannot be read");
            // Channels that could not be read show as ones, like channels that are not there; the
            // other subdevices' bits are still read.
            for (const std::size_t bit : bits)
                value |= std::uint8_t(1u << bit);
            continue;
        }
        for (const std::size_t bit : bits)
            if (levels >> (channels_[port.channels[bit]].index - first) & 1u)
                value |= std::uint8_t(1u << bit);
    }
    return value;
}

// Makes one call per subdevice that has a channel in the mask, and stops at the first that fails,
// leaving earlier ones set. If port bits 0 to 7 are channels 8 to 15, mask 0x0C with value 0x08
// starts at channel 10 with write mask 0x3 and levels 0x2. An empty mask calls nothing and
// succeeds.
bool Card::SetPort(const Port &port, std::uint8_t mask, std::uint8_t value)
{
    std::map<int, std::vector<std::size_t>> bySubdevice;
    for (std::size_t bit = 0; bit < port.channels.size(); ++bit)
        if (mask >> bit & 1u)
            bySubdevice[channels_[port.channels[bit]].subdevice].push_back(bit);
    for (const auto &[subdevice, bits] : bySubdevice) {
        const unsigned first = channels_[port.channels[bits.front()]].index;
        unsigned writeMask = 0, levels = 0;
        for (const std::size_t bit : bits) {
            const unsigned shift = channels_[port.channels[bit]].index - first;
            if (shift >= BitfieldWidth)
                continue;
            writeMask |= 1u << shift;
            levels |= unsigned(value >> bit & 1u) << shift;
        }
        if (const int result = comedi_.Bitfield(device_, subdevice, first, writeMask, levels); result < 0) {
            Failed(result, PortName(port) + " cannot set its outputs");
            return false;
        }
    }
    return true;
}

// Drives only those bits of the mask that are outputs now. With outputs 0x0F on a full port, a
// write of mask 0xFF drives 0x0F and reports the port as partly an input. A write that meets only
// inputs or absent channels still succeeds.
bool Card::WritePort(Port &port, std::uint8_t value, std::uint8_t mask)
{
    const std::uint8_t outputs = Outputs(port);
    const std::uint8_t driven = mask & outputs & port.Present();
    if ((mask & port.Present() & ~outputs) != 0 && !port.inputWriteReported) {
        // As on an 8255 the write is taken, but it drives no input: said once.
        report_(name_ + ": " + PortName(port) + (driven ? " is partly an input" : " is an input") +
                ": the write drives nothing there until a control word makes it an output");
        port.inputWriteReported = true;
    }
    return driven == 0 || SetPort(port, driven, value);
}

std::uint8_t Card::ModeWord(int group)
{
    // The directions the device has now: a part of a port reads as an
    // input unless each of its channels is an output.
    const auto inputs = [this](const Port &port, std::uint8_t part) {
        // The second test is for a part without channels: there the first compares 0 with 0 and
        // would call it an output.
        return (Outputs(port) & port.Present() & part) != (port.Present() & part) || (port.Present() & part) == 0;
    };
    return keldax::ModeWordFor(inputs(PortOf(group, 0), 0xFF), inputs(PortOf(group, 1), 0xFF),
                               inputs(PortOf(group, keldax::PortC), 0xF0), inputs(PortOf(group, keldax::PortC), 0x0F));
}

// Either sets or clears one bit of port C, or gives the whole group new directions. A mode word is
// first checked against every port and only then applied, so a refusal leaves the device as it
// was.
bool Card::WriteControl(int group, std::uint8_t word)
{
    if (!keldax::IsModeWord(word)) {
        const keldax::BitSetReset change = keldax::DecodeBitSetReset(word);
        const auto bit = std::uint8_t(1u << change.bit);
        // The one-bit mask leaves the rest of port C alone, and WritePort will not drive the bit
        // if it is an input.
        return WritePort(PortOf(group, keldax::PortC), change.set ? bit : 0, bit);
    }
    // Refused whole when it asks an input-only channel to drive or an
    // output-only one to stop: half a mode word would leave ports no one
    // asked for. A part of a port (a port, a half of port C) with both
    // kinds (comedi_parport's status and control lines) has no direction to
    // ask: its channels keep theirs, whatever the word says.
    for (int p = 0; p < PortsPerGroup; ++p) {
        const Port &port = PortOf(group, p);
        const std::uint8_t outputs = keldax::ModeWordOutputs(word, p);
        const bool halves = p == keldax::PortC;
        // Port C is checked in halves because a mode word gives each its own direction. The empty
        // second part of A and B matches no channel and passes.
        const std::uint8_t parts[] = {std::uint8_t(halves ? 0x0F : 0xFF), std::uint8_t(halves ? 0xF0 : 0x00)};
        for (const std::uint8_t part : parts) {
            std::uint8_t inputOnly = 0, outputOnly = 0;
            for (std::size_t bit = 0; bit < port.channels.size(); ++bit) {
                const int type = channels_[port.channels[bit]].type;
                inputOnly |= std::uint8_t(type == COMEDI_SUBD_DI ? part & (1u << bit) : 0);
                outputOnly |= std::uint8_t(type == COMEDI_SUBD_DO ? part & (1u << bit) : 0);
            }
            // A port of eight input-only channels that the word makes outputs gives 0xFF here;
            // with both kinds in the part the result is 0 and the word passes.
            const std::uint8_t wrong = inputOnly && outputOnly ? 0 : (inputOnly & outputs) | (outputOnly & ~outputs);
            if (wrong == 0)
                continue;
            // Only the lowest offending bit is named. The test above ensures there is one, as
            // __builtin_ctz is undefined for 0, and the bit comes from an existing channel, so it
            // is a valid index below.
            const int bit = __builtin_ctz(wrong);
            const bool output = outputs >> bit & 1u;
            char text[8];
            std::snprintf(text, sizeof text, "%02X", unsigned(word));
            report_(name_ + ": control word " + text + " of group " + std::to_string(group) + " refused: it makes " +
                    keldax::BitName(p, bit) + " an " + (output ? "output" : "input") + ", but that channel is " +
                    TypeName(channels_[port.channels[std::size_t(bit)]].type));
            return false;
        }
    }
    // From here on the device changes, and nothing is rolled back: a failed direction ends the
    // work on its port, but the next ports are still set up.
    bool ok = true;
    for (int p = 0; p < PortsPerGroup; ++p) {
        Port &port = PortOf(group, p);
        // The directions may be different now, so the next write to an input is reported anew.
        port.inputWriteReported = false;
        const std::uint8_t outputs = keldax::ModeWordOutputs(word, p) & port.Present();
        // As an 8255 does, a mode word sets its outputs to 0: written
        // before the channels drive, so they never drive an old value.
        ok = SetPort(port, outputs, 0) && ok;
        for (std::size_t bit = 0; bit < port.channels.size(); ++bit) {
            const Channel &channel = channels_[port.channels[bit]];
            // Input-only and output-only channels have no direction to set.
            if (channel.type != COMEDI_SUBD_DIO)
                continue;
            const bool output = outputs >> bit & 1u;
            if (const int result = comedi_.SetDirection(device_, channel.subdevice, channel.index, output);
                result < 0) {
                Failed(result, PortName(port) + " cannot change its directions");
                ok = false;
                break;
            }
        }
    }
    return ok;
}

// Takes a negative errno. After -ENODEV the card stays unusable, because gone_ is never cleared;
// after another error it remains in use, and each such failure is reported.
void Card::Failed(int error, const std::string &what)
{
    if (error != -ENODEV) {
        report_(name_ + ": " + what + ": " + std::strerror(-error));
        return;
    }
    if (!gone_)
        report_(name_ + ": the device is gone (unplugged or detached); the card answers no more");
    gone_ = true;
}

std::string Card::PortName(const Port &port) const
{
    // The cast is needed: 'A' + index is an int, which cannot be added to a std::string.
    return "group " + std::to_string(port.group) + " port " + char('A' + port.index);
}

}  // namespace kcomedi
