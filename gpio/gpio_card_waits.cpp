// A card's change-of-state interrupts: each edge of an input line is one
// interrupt, and its COS data the ports' levels right after that edge,
// worked out from the levels read when detection started and the edges
// since, in the kernel's time order. Detection starts with the card's
// first wait and goes on between waits: an edge while no wait is pending
// is held (queued by the kernel) for the next one, as a card latches it.
#include "gpio/gpio_card.h"

#include "driver/keldax.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace kgpio {

namespace {

// How long a wait sleeps before it asks whether its chip is still there:
// a kernel that does not wake a request's readers when its chip goes would
// otherwise leave the wait pending for good.
constexpr int LookAgainMs = 500;
constexpr int EventBatch = 64;
// How soon after an interrupt a program coming back for the next one still
// counts as waiting, for an abort.
constexpr auto AbortGrace = std::chrono::milliseconds(10);

void DrainWake(int fd)
{
    std::uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

WaitResult Card::Wait(int groups, std::uint8_t *data, int endFd, const std::function<void()> &pending)
{
    std::unique_lock lock(mutex_);
    if (!chip_)
        return {openError_};
    if (gone_)
        return {ENODEV};
    if (waitPending_)
        return {KELDAX_ERROR_WAIT_PENDING};
    if (abortNext_) {
        abortNext_ = false;
        abortTaken_.notify_all();
        return {KELDAX_ERROR_ABORTED};
    }
    // An edge held from before returns at once: no time to wait in, so
    // nothing to abort or be refused for (at the fastest edges this is
    // most waits).
    if (Deliverable())
        return DeliverHeld(groups, data);
    waitPending_ = true;
    aborting_ = false;
    if (pending)
        pending();
    WaitResult result;
    result.error = StartDetecting();
    while (result.error == 0) {
        if (aborting_) {
            result.error = KELDAX_ERROR_ABORTED;
            break;
        }
        if (Deliverable()) {
            result = DeliverHeld(groups, data);
            break;
        }
        if (!pending_.empty()) {
            // Read while the ports were being read: another pass first.
            result.error = CollectEvents();
            continue;
        }
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {endFd, POLLIN, 0}};
        for (const Port &port : ports_)
            if (port.fd >= 0 && port.Watched())
                fds.push_back({port.fd, POLLIN, 0});
        lock.unlock();
        const int ready = poll(fds.data(), nfds_t(fds.size()), LookAgainMs);
        const int pollError = errno;
        lock.lock();
        if (ready < 0 && pollError != EINTR)
            result.error = pollError;
        else if (ready == 0) {
            gpiochip_info info{};
            if (kernel_.ChipInfo(chip_->fd, info) == -ENODEV)
                result.error = ChipGone();
        } else if (ready > 0 && fds[1].revents != 0) {
            result.error = KELDAX_ERROR_ABORTED;  // the waiting program went, or spoke out of turn
        } else if (ready > 0) {
            result.error = CollectEvents();
            // A request that hangs up without an event: its chip went, or
            // something no wait can get over; either way no busy loop.
            const bool hungUp = std::any_of(fds.begin() + 2, fds.end(), [](const pollfd &fd) {
                return (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            });
            if (result.error == 0 && hungUp && pending_.empty()) {
                gpiochip_info info{};
                result.error = kernel_.ChipInfo(chip_->fd, info) == -ENODEV ? ChipGone() : EIO;
            }
        }
    }
    if (aborting_)
        DrainWake(wakeFd_);  // only an abort of this wait writes to it
    waitPending_ = false;
    aborting_ = false;
    return result;
}

bool Card::Abort()
{
    std::unique_lock lock(mutex_);
    if (!chip_ || aborting_ || abortNext_)
        return false;
    if (!waitPending_) {
        if (std::chrono::steady_clock::now() - delivered_ >= AbortGrace)
            return false;
        // A wait that comes meanwhile takes it before it can sleep.
        abortNext_ = true;
        const bool taken = abortTaken_.wait_for(lock, AbortGrace, [this] { return !abortNext_; });
        abortNext_ = false;
        return taken;
    }
    aborting_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);  // cannot fail: far from full
    return true;
}

bool Card::Drives()
{
    std::lock_guard lock(mutex_);
    return std::any_of(ports_.begin(), ports_.end(), [](const Port &port) { return port.fd >= 0 && port.output; });
}

int Card::StartDetecting()
{
    // The first wait asks for edges on the ports held already and reads
    // every level; each wait asks for the ports not held yet (never asked
    // for, or busy the last time) and reads theirs.
    const bool first = !detecting_;
    detecting_ = true;
    int refused = 0;
    for (Port &port : ports_) {
        if (port.lines == 0 || port.output == port.Present() || (port.fd >= 0 && !first))
            continue;
        if (port.fd >= 0) {
            if (const int result = Reconfigure(port, port.state & port.output); result < 0)
                Failed(result, port, "cannot watch its inputs");
            if (!first)
                ReadState(port);
            continue;
        }
        // Arming edges changes no line: what another program left an
        // output stays one, at its level, and unwatched.
        std::string holder;
        port.elsewhere = 0;
        port.foreignOutputs = LinesWith(port, GPIO_V2_LINE_FLAG_OUTPUT, holder) & std::uint8_t(~port.output);
        if (const int result = RequestPort(port, port.state & port.output, false, port.fd, "watched"); result < 0) {
            refused = -result;
            continue;
        }
        if (!first)
            ReadState(port);
    }
    if (first)
        for (Port &port : ports_)
            ReadState(port);
    if (gone_)
        return ENODEV;
    bool inputs = false, watched = false, armed = false;
    for (const Port &port : ports_) {
        const bool hasInputs = port.Watched() != 0 || (port.fd < 0 && (port.Present() & ~port.output));
        inputs = inputs || hasInputs;
        watched = watched || (hasInputs && port.fd >= 0);
        armed = armed || (port.fd >= 0 && port.Armed() != 0);
    }
    // Nothing to wait on: the kernel's answer to the requests says why (a
    // line held elsewhere), or no input line has an interrupt.
    if (inputs && !watched)
        return refused ? refused : EBUSY;
    return inputs && !armed ? EOPNOTSUPP : 0;
}

void Card::ReadUnreported(Port &port)
{
    gpio_v2_line_values values{};
    values.mask = port.ToRequest(port.Unreported());
    if (port.fd < 0 || values.mask == 0)
        return;
    if (const int result = kernel_.GetValues(port.fd, values); result < 0) {
        Failed(result, port, "cannot read");
        return;
    }
    port.state = std::uint8_t((port.state & ~port.Unreported()) | (port.FromRequest(values.bits) & port.Unreported()));
}

void Card::ReadState(Port &port)
{
    gpio_v2_line_values values{};
    values.mask = port.ToRequest(port.Ours());
    if (port.fd < 0 || values.mask == 0) {
        port.state = 0xFF;  // not held (busy): unknown, shown as no line
        return;
    }
    if (const int result = kernel_.GetValues(port.fd, values); result < 0) {
        Failed(result, port, "cannot read");
        return;
    }
    // Outputs keep what was written; inputs take the levels read.
    port.state = std::uint8_t((port.state & port.output) | (port.FromRequest(values.bits) & ~port.output));
}

bool Card::Deliverable() const
{
    return !pending_.empty() && pending_.front().event.timestamp_ns < collectedFrom_;
}

int Card::CollectEvents()
{
    // The kernel stamps events with the monotonic clock.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    collectedFrom_ = std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
    gpio_v2_line_event events[EventBatch];
    for (Port &port : ports_) {
        if (port.fd < 0)
            continue;
        for (;;) {
            const int count = kernel_.ReadEvents(port.fd, events, EventBatch);
            if (count == -ENODEV)
                return ChipGone();
            if (count < 0)
                return -count;
            for (int i = 0; i < count; ++i) {
                const gpio_v2_line_event &event = events[i];
                // The kernel numbers a request's events from 1; a number
                // skipped is an edge it dropped from a full queue.
                const std::uint64_t dropped = event.seqno > port.seqno + 1 ? event.seqno - port.seqno - 1 : 0;
                port.seqno = event.seqno;
                pending_.push_back({event, &port, dropped});
            }
            if (count < EventBatch)
                break;
        }
    }
    std::stable_sort(pending_.begin(), pending_.end(), [](const Pending &a, const Pending &b) {
        return a.event.timestamp_ns < b.event.timestamp_ns;
    });
    return 0;
}

WaitResult Card::DeliverHeld(int groups, std::uint8_t *data)
{
    WaitResult result;
    delivered_ = std::chrono::steady_clock::now();
    result.dropped = pending_.front().dropped;
    result.at = pending_.front().event.timestamp_ns;
    Deliver(pending_.front(), groups, data);
    pending_.pop_front();
    return result;
}

void Card::Deliver(Pending &pending, int groups, std::uint8_t *data)
{
    Port &port = *pending.port;
    if (pending.dropped != 0) {
        report_(name_ + ": the kernel dropped " + std::to_string(pending.dropped) + " edge(s) of group " +
                std::to_string(port.group) + " port " + char('A' + port.index) +
                " before this interrupt (its queue was full); the port's levels are read again");
        ReadState(port);
    }
    for (int bit = 0; bit < port.lines; ++bit) {
        if (port.offsets[std::size_t(bit)] != pending.event.offset)
            continue;
        const auto mask = std::uint8_t(1u << bit);
        if (pending.event.id == GPIO_V2_LINE_EVENT_RISING_EDGE)
            port.state |= mask;
        else
            port.state &= std::uint8_t(~mask);
    }
    // A line the kernel tells only one edge of, or none, is as it is now.
    for (Port &each : ports_)
        ReadUnreported(each);
    for (int i = 0; i < groups * PortsPerGroup; ++i) {
        const bool shown = i < int(ports_.size());
        data[i] = shown ? std::uint8_t(ports_[std::size_t(i)].state | ~ports_[std::size_t(i)].Ours()) : 0;
    }
}

}  // namespace kgpio
