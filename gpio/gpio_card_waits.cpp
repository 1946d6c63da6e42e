// A card's change-of-state interrupts: each edge of an input line is one
// interrupt, and its COS data the ports' levels right after that edge,
// worked out from the levels read when detection started and the edges
// since, in the kernel's time order.
#include "gpio/gpio_card.h"

#include "driver/keldax.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kgpio {

namespace {

// How long a wait sleeps before it asks whether its chip is still there:
// a kernel that does not wake a request's readers when its chip goes would
// otherwise leave the wait pending for good.
constexpr int LookAgainMs = 500;
constexpr int EventBatch = 64;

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
    if (!chip_)
        return {openError_};
    if (gone_)
        return {ENODEV};
    if (waitPending_)
        return {KELDAX_ERROR_WAIT_PENDING};
    waitPending_ = true;
    aborting_ = false;
    WaitResult result;
    result.error = continuing_ ? 0 : StartDetecting();
    while (result.error == 0) {
        if (aborting_) {
            result.error = KELDAX_ERROR_ABORTED;
            break;
        }
        if (!pending_.empty()) {
            result.dropped = pending_.front().dropped;
            Deliver(pending_.front(), groups, data);
            pending_.pop_front();
            break;
        }
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
        for (const Port &port : ports_)
            if (port.fd >= 0 && (port.Present() & ~port.output))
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
        } else if (ready > 0) {
            std::vector<int> readable;
            for (std::size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    readable.push_back(fds[i].fd);
            result.error = CollectEvents(&readable);
        }
    }
    DrainWake(wakeFd_);
    waitPending_ = false;
    aborting_ = false;
    continuing_ = result.error == 0;
    return result;
}

bool Card::Abort()
{
    std::lock_guard lock(mutex_);
    if (!waitPending_ || aborting_)
        return false;
    aborting_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);  // cannot fail: far from full
    return true;
}

int Card::StartDetecting()
{
    if (!detecting_) {
        detecting_ = true;
        for (Port &port : ports_) {
            if (port.lines == 0 || port.output == port.Present())
                continue;
            gpio_v2_line_config config = Config(port, port.state & port.output);
            if (port.fd < 0) {
                RequestPort(port, config, port.fd, "watched");
            } else if (const int result = kernel_.SetConfig(port.fd, config); result < 0) {
                Failed(result, port, "cannot watch its inputs");
                if (gone_)
                    return ENODEV;
            }
        }
    }
    // A new wait, not the next of a run: edges since the last run ended
    // are not interrupts of this one.
    pending_.clear();
    if (const int error = CollectEvents(nullptr); error != 0)
        return error;
    pending_.clear();
    ReadStates();
    if (gone_)
        return ENODEV;
    bool inputs = false, watched = false;
    for (const Port &port : ports_) {
        const bool hasInputs = (port.Present() & ~port.output) != 0;
        inputs = inputs || hasInputs;
        watched = watched || (hasInputs && port.fd >= 0);
    }
    return inputs && !watched ? EBUSY : 0;
}

void Card::ReadStates()
{
    for (Port &port : ports_) {
        gpio_v2_line_values values{};
        values.mask = port.Present();
        if (port.fd < 0 || values.mask == 0) {
            port.state = 0xFF;  // not held (busy): unknown, shown as no line
            continue;
        }
        if (const int result = kernel_.GetValues(port.fd, values); result < 0) {
            Failed(result, port, "cannot read");
            continue;
        }
        port.state = std::uint8_t(values.bits);
    }
}

int Card::CollectEvents(const std::vector<int> *readable)
{
    gpio_v2_line_event events[EventBatch];
    for (Port &port : ports_) {
        if (port.fd < 0 || (readable && std::find(readable->begin(), readable->end(), port.fd) == readable->end()))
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

void Card::Deliver(Pending &pending, int groups, std::uint8_t *data)
{
    Port &port = *pending.port;
    if (pending.dropped != 0) {
        report_(name_ + ": the kernel dropped " + std::to_string(pending.dropped) + " edge(s) of group " +
                std::to_string(port.group) + " port " + char('A' + port.index) +
                " before this interrupt (its queue was full); the port's levels are read again");
        gpio_v2_line_values values{};
        values.mask = port.Present();
        if (kernel_.GetValues(port.fd, values) == 0)
            port.state = std::uint8_t((port.state & port.output) | (values.bits & ~port.output));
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
    for (int i = 0; i < groups * PortsPerGroup; ++i) {
        const bool shown = i < int(ports_.size());
        data[i] = shown ? std::uint8_t(ports_[std::size_t(i)].state | ~ports_[std::size_t(i)].Present()) : 0;
    }
}

}  // namespace kgpio
