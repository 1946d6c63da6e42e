// A card's change-of-state interrupts: each scan of the async command on
// the device's read subdevice is one interrupt, its COS data the ports'
// levels read right after the scan arrived. The command starts with the
// card's first wait and runs until the program ends, so scans between
// waits are held in comedi's buffer for the next one.
#include "comedi/comedi_card.h"

#include "driver/keldax.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace kcomedi {

namespace {

// How long a wait sleeps before it asks whether its device is still there:
// comedi does not wake a detached device's readers.
constexpr int LookAgainMs = 500;

void DrainWake(int fd)
{
    std::uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

WaitResult Card::Wait(int groups, std::uint8_t *data)
{
    std::unique_lock lock(mutex_);
    if (device_ < 0)
        return {openError_};
    if (gone_)
        return {ENODEV};
    if (readSubdevice_ < 0)
        return {EOPNOTSUPP};
    if (waitPending_)
        return {KELDAX_ERROR_WAIT_PENDING};
    // A scan held from before returns at once: no time to wait in.
    if (!held_.empty())
        return DeliverHeld(groups, data);
    // Taken before the command is, so a second wait in another program
    // changes nothing.
    const int waitSocket = comedi_.BindWaitSocket(waitName_);
    if (waitSocket == -EADDRINUSE)
        return {KELDAX_ERROR_WAIT_PENDING};
    if (waitSocket < 0)
        return {-waitSocket};
    waitPending_ = true;
    aborting_ = false;
    WaitResult result;
    result.error = StartCommand();
    while (result.error == 0) {
        if (aborting_) {
            result.error = KELDAX_ERROR_ABORTED;
            break;
        }
        if (!held_.empty()) {
            result = DeliverHeld(groups, data);
            break;
        }
        pollfd fds[] = {{wakeFd_, POLLIN, 0}, {waitSocket, POLLIN, 0}, {comedi_.PollFd(device_), POLLIN, 0}};
        lock.unlock();
        const int ready = poll(fds, 3, LookAgainMs);
        const int pollError = errno;
        lock.lock();
        if (ready < 0 && pollError != EINTR)
            result.error = pollError;
        else if (ready == 0) {
            unsigned levels = 0;
            const Channel &first = channels_.front();
            if (const int answer = comedi_.Bitfield(device_, first.subdevice, first.index, 0, levels);
                answer == -ENODEV) {
                Failed(answer, "cannot be reached");
                result.error = ENODEV;
            }
        } else {
            aborting_ = aborting_ || ((fds[1].revents & POLLIN) && comedi_.ReadAbort(waitSocket));
            if (fds[2].revents & (POLLIN | POLLERR | POLLHUP))
                result.error = CollectScans();
            if (fds[2].revents & POLLNVAL)
                result.error = EIO;
        }
    }
    if (aborting_)
        DrainWake(wakeFd_);  // only an abort of this wait writes to it
    comedi_.CloseSocket(waitSocket);
    waitPending_ = false;
    aborting_ = false;
    return result;
}

bool Card::Abort()
{
    std::lock_guard lock(mutex_);
    if (device_ < 0 || readSubdevice_ < 0)
        return false;
    if (!waitPending_)
        return comedi_.SendAbort(waitName_);  // to a wait in another program
    if (aborting_)
        return false;
    aborting_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);  // cannot fail: far from full
    return true;
}

int Card::StartCommand()
{
    if (running_)
        return 0;
    const Subdevice sub = comedi_.SubdeviceAt(device_, readSubdevice_);
    const unsigned channels = std::clamp(sub.channels, 1u, MaxScanChannels);
    // Where the driver takes edges, both edges of every channel raise a
    // scan; a driver that takes neither request scans as it was built to.
    [[maybe_unused]] const int edges = comedi_.WatchEdges(device_, readSubdevice_, channels);
    std::vector<unsigned> chanlist(channels);
    for (unsigned i = 0; i < channels; ++i)
        chanlist[i] = CR_PACK(i, 0, AREF_GROUND);
    comedi_cmd command{};
    command.subdev = unsigned(readSubdevice_);
    command.start_src = TRIG_NOW;
    command.scan_begin_src = TRIG_EXT | TRIG_OTHER;
    command.convert_src = TRIG_NOW | TRIG_FOLLOW;
    command.scan_end_src = TRIG_COUNT;
    command.scan_end_arg = channels;
    command.stop_src = TRIG_NONE | TRIG_COUNT;
    command.chanlist = chanlist.data();
    command.chanlist_len = channels;
    if (const int result = comedi_.StartCommand(device_, command); result < 0) {
        // Another program's command holds the subdevice: its wait, or one
        // it keeps running between waits.
        if (result == -EBUSY)
            return KELDAX_ERROR_WAIT_PENDING;
        report_(name_ + ": the interrupts' command on subdevice " + std::to_string(readSubdevice_) +
                " was refused: " + std::strerror(-result));
        return -result;
    }
    running_ = true;
    partial_.clear();
    return 0;
}

int Card::CollectScans()
{
    std::uint8_t buffer[4096];
    for (;;) {
        const int bytes = comedi_.ReadData(device_, buffer, sizeof buffer);
        if (bytes == -EPIPE) {
            // The buffer overran and the command ended: said, the next
            // scan carries EOVERFLOW, and the command starts again.
            report_(name_ + ": comedi's buffer overran: scans were lost before the next interrupt");
            comedi_.Cancel(device_, readSubdevice_);
            running_ = false;
            overrun_ = true;
            return StartCommand();
        }
        if (bytes == -ENODATA) {
            // The command ended (a count reached): started again.
            running_ = false;
            return StartCommand();
        }
        if (bytes < 0) {
            Failed(bytes, "cannot read its interrupts");
            return -bytes;
        }
        if (bytes == 0)
            return 0;
        partial_.insert(partial_.end(), buffer, buffer + bytes);
        for (std::size_t whole = partial_.size() / scanBytes_; whole > 0; --whole) {
            held_.push_back(overrun_);
            overrun_ = false;
        }
        partial_.erase(partial_.begin(), partial_.end() - std::ptrdiff_t(partial_.size() % scanBytes_));
    }
}

WaitResult Card::DeliverHeld(int groups, std::uint8_t *data)
{
    WaitResult result{0, held_.front() ? 1u : 0u};
    held_.pop_front();
    for (int i = 0; i < groups * keldax::PortsPerGroup; ++i)
        data[i] = i < int(ports_.size()) ? ReadPort(ports_[std::size_t(i)]) : 0;
    return result;
}

}  // namespace kcomedi
