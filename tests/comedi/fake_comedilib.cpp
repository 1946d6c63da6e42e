/*
 * Simulates comedi devices in memory: nodes sit in one vector, and a device handle is a node's
 * index in it. The test side moves inputs, overruns or removes a node, while the driver side
 * opens, reads and writes the same nodes, with mutex_ guarding them. An input change while a
 * command runs queues a scan's bytes and signals the node's eventfd, which a waiting reader polls;
 * ReadData then drains both. StartCommand must come before the change, or nothing is queued. The
 * wait sockets bypass the nodes and go to kcomedi's own functions.
 */
#include "fake_comedilib.h"

#include "comedi/wait_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kcomeditest {

namespace {

// Shifting by 64 or more is undefined, so such a channel gets an empty mask: setting it changes
// nothing and Driven finds it not driving.
std::uint64_t Bit(unsigned channel) { return channel < 64 ? std::uint64_t(1) << channel : 0; }

// Mask of the channels whose level comes from `state` rather than `inputs`: all of a DO, none of a
// DI, otherwise those configured as outputs.
std::uint64_t Driving(const FakeSubdevice &sub)
{
    return sub.info.type == COMEDI_SUBD_DO ? ~std::uint64_t(0) : sub.info.type == COMEDI_SUBD_DI ? 0 : sub.outputs;
}

}  // namespace

// The pid separates processes and the object's address separates fakes alive in one process.
FakeComedilib::FakeComedilib() : waitScope_("test-" + std::to_string(getpid()) + "-" + std::to_string(long(this))) {}

FakeComedilib::~FakeComedilib()
{
    // Nodes made by AddNode have no eventfd and keep -1.
    for (const Node &node : nodes_)
        if (node.fd >= 0)
            close(node.fd);
}

void FakeComedilib::AddDevice(const FakeDevice &device)
{
    std::lock_guard lock(mutex_);
    Node node;
    node.device = device;
    // Nonblocking, because ReadData reads it with the mutex held, even when nothing was signalled.
    node.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    nodes_.push_back(std::move(node));
}

void FakeComedilib::AddNode(int openError, const std::string &access)
{
    std::lock_guard lock(mutex_);
    Node node;
    node.openError = openError;
    node.access = access;
    nodes_.push_back(std::move(node));
}

FakeDevice &FakeComedilib::Device(int node)
{
    // The lock covers the lookup only. Adding a node later can move the vector's elements, so add
    // them all before keeping a reference.
    std::lock_guard lock(mutex_);
    return nodes_.at(std::size_t(node)).device;
}

FakeComedilib::Node *FakeComedilib::At(int device)
{
    return device >= 0 && std::size_t(device) < nodes_.size() ? &nodes_[std::size_t(device)] : nullptr;
}

void FakeComedilib::Signal(Node &node)
{
    const std::uint64_t one = 1;
    // The counter adds up, so several signals before a read leave one readable state, which a
    // single read clears.
    [[maybe_unused]] const ssize_t written = write(node.fd, &one, sizeof one);
}

void FakeComedilib::SetInput(int node, int subdevice, unsigned channel, bool high)
{
    std::lock_guard lock(mutex_);
    Node &n = nodes_.at(std::size_t(node));
    FakeSubdevice &sub = n.device.subdevices.at(std::size_t(subdevice));
    const std::uint64_t before = sub.inputs;
    sub.inputs = high ? sub.inputs | Bit(channel) : sub.inputs & ~Bit(channel);
    // Setting a level the channel already has is no edge: high twice in a row queues one scan.
    if (sub.inputs == before || !n.running)
        return;
    const kcomedi::Subdevice &read = n.device.subdevices.at(std::size_t(n.device.readSubdevice)).info;
    const std::size_t sample = (read.flags & SDF_LSAMPL) ? 4 : 2;
    // A scan is one sample per channel of the read subdevice, not of the one changed: SDF_LSAMPL
    // with 1 channel gives 4 bytes. The bytes added are zero, so a scan tells that something
    // changed, not what.
    n.data.resize(n.data.size() + sample * std::clamp(read.channels, 1u, kcomedi::MaxScanChannels));
    Signal(n);
}

std::optional<bool> FakeComedilib::Driven(int node, int subdevice, unsigned channel)
{
    std::lock_guard lock(mutex_);
    const FakeSubdevice &sub = nodes_.at(std::size_t(node)).device.subdevices.at(std::size_t(subdevice));
    if (!(Driving(sub) & Bit(channel)))
        return std::nullopt;
    return (sub.state & Bit(channel)) != 0;
}

void FakeComedilib::Overrun(int node)
{
    std::lock_guard lock(mutex_);
    Node &n = nodes_.at(std::size_t(node));
    // Scans already queued stay until ReadData, which reports the overrun first and drops them.
    n.overrun = true;
    Signal(n);
}

void FakeComedilib::Remove(int node, bool wakes)
{
    std::lock_guard lock(mutex_);
    Node &n = nodes_.at(std::size_t(node));
    // Calls that check this flag answer -ENODEV from now on. Without the signal a reader asleep in
    // poll is not told.
    n.device.gone = true;
    if (wakes)
        Signal(n);
}

bool FakeComedilib::CommandRunning(int node)
{
    std::lock_guard lock(mutex_);
    return nodes_.at(std::size_t(node)).running;
}

std::vector<std::string> FakeComedilib::DeviceNodes(const std::string &)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        names.push_back("comedi" + std::to_string(i));
    return names;
}

std::string FakeComedilib::NodeAccess(const std::string &path)
{
    std::lock_guard lock(mutex_);
    // Takes the digits after the last "comedi", so a directory of that name does no harm:
    // "/dev/comedi3" gives 3.
    const std::size_t number = std::stoul(path.substr(path.rfind("comedi") + 6));
    return nodes_.at(number).access;
}

std::int32_t FakeComedilib::IOBase(const std::string &, const std::string &) { return ioBase; }

int FakeComedilib::Open(const std::string &path)
{
    std::lock_guard lock(mutex_);
    const std::size_t number = std::stoul(path.substr(path.rfind("comedi") + 6));
    const Node &node = nodes_.at(number);
    // A negative errno or the node number, so opening a node twice gives the same handle.
    return node.openError ? -node.openError : int(number);
}

void FakeComedilib::Close(int) {}

std::string FakeComedilib::BoardName(int device)
{
    std::lock_guard lock(mutex_);
    return At(device)->device.board;
}

std::string FakeComedilib::DriverName(int device)
{
    std::lock_guard lock(mutex_);
    return At(device)->device.driver;
}

int FakeComedilib::SubdeviceCount(int device)
{
    std::lock_guard lock(mutex_);
    return int(At(device)->device.subdevices.size());
}

kcomedi::Subdevice FakeComedilib::SubdeviceAt(int device, int subdevice)
{
    std::lock_guard lock(mutex_);
    return At(device)->device.subdevices.at(std::size_t(subdevice)).info;
}

int FakeComedilib::ReadSubdevice(int device)
{
    std::lock_guard lock(mutex_);
    return At(device)->device.readSubdevice;
}

int FakeComedilib::Bitfield(int device, int subdevice, unsigned first, unsigned mask, unsigned &bits)
{
    std::lock_guard lock(mutex_);
    Node *node = At(device);
    if (node->device.gone)
        return -ENODEV;
    FakeSubdevice &sub = node->device.subdevices.at(std::size_t(subdevice));
    // As comedi's bitfield: the state written under the mask on every
    // channel that can drive, then the levels read.
    const std::uint64_t all = ~std::uint64_t(0);
    // Wider than Driving: a DIO channel still set as input stores what is written, and drives it
    // once it is turned to output.
    const std::uint64_t drivable = sub.info.type == COMEDI_SUBD_DI ? 0 : all;
    const std::uint64_t writeMask = (std::uint64_t(mask) << first) & drivable;
    // With first 8, mask 0x0F and bits 0x05, writeMask is 0xF00 and channels 8 to 11 become 0x5;
    // the rest keep their state.
    sub.state = (sub.state & ~writeMask) | ((std::uint64_t(bits) << first) & writeMask);
    // Counts calls, not channels; a pure read, with mask 0, does not count.
    channelWrites += writeMask != 0 ? 1 : 0;
    // Returns 32 channels from `first`, whatever the mask: driven ones read back their state, the
    // others the outside level.
    bits = unsigned(((sub.state & Driving(sub)) | (sub.inputs & ~Driving(sub))) >> first);
    return 0;
}

int FakeComedilib::SetDirection(int device, int subdevice, unsigned channel, bool output)
{
    std::lock_guard lock(mutex_);
    Node *node = At(device);
    if (node->device.gone)
        return -ENODEV;
    FakeSubdevice &sub = node->device.subdevices.at(std::size_t(subdevice));
    if (sub.info.type != COMEDI_SUBD_DIO)
        return -EINVAL;
    // `state` is left alone, so a level written beforehand appears as soon as the channel becomes
    // an output.
    sub.outputs = output ? sub.outputs | Bit(channel) : sub.outputs & ~Bit(channel);
    return 0;
}

int FakeComedilib::Direction(int device, int subdevice, unsigned channel)
{
    std::lock_guard lock(mutex_);
    const FakeSubdevice &sub = At(device)->device.subdevices.at(std::size_t(subdevice));
    return (sub.outputs & Bit(channel)) ? COMEDI_OUTPUT : COMEDI_INPUT;
}

int FakeComedilib::WatchEdges(int device, int subdevice, unsigned channels)
{
    std::lock_guard lock(mutex_);
    // Recorded before the answer, so refused requests are seen too.
    edgeRequests.push_back(int(channels));
    (void)subdevice;
    return At(device)->device.edgesRefused ? -EINVAL : 0;
}

int FakeComedilib::StartCommand(int device, comedi_cmd &command)
{
    std::lock_guard lock(mutex_);
    Node *node = At(device);
    if (node->device.gone)
        return -ENODEV;
    if (node->device.commandError)
        return -node->device.commandError;
    if (int(command.subdev) != node->device.readSubdevice || !(command.scan_begin_src & (TRIG_EXT | TRIG_OTHER)))
        return -EINVAL;
    node->running = true;
    ++commandsStarted;
    return 0;
}

int FakeComedilib::Cancel(int device, int)
{
    std::lock_guard lock(mutex_);
    Node *node = At(device);
    node->running = false;
    // The eventfd keeps its count, so poll may still wake once and ReadData then return 0.
    node->data.clear();
    return 0;
}

int FakeComedilib::PollFd(int device)
{
    std::lock_guard lock(mutex_);
    // Stays owned by the fake, whose destructor closes it.
    return At(device)->fd;
}

int FakeComedilib::ReadData(int device, void *buffer, std::size_t capacity)
{
    std::lock_guard lock(mutex_);
    Node *node = At(device);
    std::uint64_t count = 0;
    // Drained before any return, so a failure reported below does not leave the descriptor
    // readable.
    [[maybe_unused]] const ssize_t drained = read(node->fd, &count, sizeof count);
    if (node->device.gone)
        return -ENODEV;
    if (node->overrun) {
        // Reported once; with the command ended, input changes queue nothing until StartCommand.
        node->overrun = false;
        node->running = false;
        node->data.clear();
        return -EPIPE;
    }
    const std::size_t bytes = std::min(capacity, node->data.size());
    std::memcpy(buffer, node->data.data(), bytes);
    node->data.erase(node->data.begin(), node->data.begin() + std::ptrdiff_t(bytes));
    // The drain above cleared the signal, so leftover bytes need a new one: 12 queued and 8 read
    // leave 4 that poll must still announce.
    if (!node->data.empty())
        Signal(*node);
    return int(bytes);
}

std::string FakeComedilib::WaitSocketOf(const std::string &card) const
{
    // Must build the same name as BindWaitSocket and SendAbort below, or the abort would miss the
    // wait.
    return kcomedi::WaitSocketName(kcomedi::WaitSocketLibrary, waitScope_ + "/" + card);
}

int FakeComedilib::BindWaitSocket(const std::string &card)
{
    ++socketsBound;
    return kcomedi::BindWaitSocket(kcomedi::WaitSocketLibrary, waitScope_ + "/" + card);
}

bool FakeComedilib::ReadAbort(int socketFd) { return kcomedi::ReadAbort(socketFd); }

bool FakeComedilib::SendAbort(const std::string &card)
{
    return kcomedi::SendAbort(kcomedi::WaitSocketLibrary, waitScope_ + "/" + card);
}

void FakeComedilib::CloseSocket(int socketFd) { close(socketFd); }

}  // namespace kcomeditest
