/*
 * Plays the kernel's GPIO line interface from memory: a test shapes chips and lines, and the code
 * under test opens, requests, reads and configures them through the same object. A chip descriptor
 * is an eventfd and a request descriptor the read end of a pipe, so both are real descriptors that
 * close and poll normally. Chips are addressed by their place in chips_, and a held line stores
 * its request's descriptor, which is also the key into requests_. Edges queues events and writes
 * to the pipe; ReadEvents takes them off and empties the pipe. Both sides may run on different
 * threads, so methods lock mutex_, while Signal, EdgesTaken and Configure rely on their caller's
 * lock.
 */
#include "fake_kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace kgpiotest {

namespace {
// Serves both as a mask for picking out edge bits and as the value that means both edges are
// watched.
constexpr std::uint64_t EdgeFlags = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
}

FakeKernel::~FakeKernel()
{
    for (const auto &[fd, chip] : chipFds_)
        close(fd);
    // Only descriptors that were not closed through Close are still in these maps, so nothing is
    // closed twice.
    for (const auto &[fd, request] : requests_) {
        close(fd);
        if (request.writeEnd >= 0)
            close(request.writeEnd);
    }
}

int FakeKernel::AddChip(const std::string &label, unsigned lines, std::int32_t base)
{
    std::lock_guard lock(mutex_);
    chips_.push_back({label, std::vector<Line>(lines), base});
    // Chips are never taken out of the vector, not even by Remove, so this index stays valid and
    // is the N of "gpiochipN".
    return int(chips_.size()) - 1;
}

void FakeKernel::Deny(int chip)
{
    std::lock_guard lock(mutex_);
    chips_.at(std::size_t(chip)).denied = true;
}

void FakeKernel::HoldElsewhere(int chip, unsigned line, const std::string &consumer)
{
    std::lock_guard lock(mutex_);
    // An empty consumer frees the line again, since RequestLines and LineInfo judge by whether the
    // holder is empty.
    chips_.at(std::size_t(chip)).lines.at(line).holder = consumer;
}

void FakeKernel::SetLevel(int chip, unsigned line, bool level)
{
    std::lock_guard lock(mutex_);
    chips_.at(std::size_t(chip)).lines.at(line).level = level;
}

void FakeKernel::SetDirection(int chip, unsigned line, bool output)
{
    std::lock_guard lock(mutex_);
    chips_.at(std::size_t(chip)).lines.at(line).output = output;
}

void FakeKernel::SetEdgeSupport(int chip, unsigned line, EdgeSupport support)
{
    std::lock_guard lock(mutex_);
    chips_.at(std::size_t(chip)).lines.at(line).edges = support;
}

void FakeKernel::Signal(const Request &request)
{
    // The write end is -1 once the chip has hung up. The pipe does not block, so a write to a full
    // one fails at once; that loses nothing, because a full pipe is already readable and the
    // events themselves are in the queue.
    if (request.writeEnd >= 0)
        [[maybe_unused]] const ssize_t written = write(request.writeEnd, "e", 1);
}

void FakeKernel::Edges(int chip, const std::vector<EdgeAt> &edges)
{
    std::lock_guard lock(mutex_);
    // Pointers into the deques stay good while more events are pushed at the back, and the lock
    // keeps ReadEvents from popping any before the second pass below.
    std::vector<gpio_v2_line_event *> made;
    for (const EdgeAt &edge : edges) {
        Line &l = chips_.at(std::size_t(chip)).lines.at(edge.line);
        l.level = edge.rising;
        const std::uint64_t wanted = edge.rising ? GPIO_V2_LINE_FLAG_EDGE_RISING : GPIO_V2_LINE_FLAG_EDGE_FALLING;
        // The level has changed by now even if no event follows, as for a line nobody holds or a
        // request that watches only the other edge.
        if (l.request < 0 || !(l.flags & wanted))
            continue;
        Request &request = requests_.at(l.request);
        gpio_v2_line_event event{};
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        event.timestamp_ns = edge.timestampNs ? edge.timestampNs
                                              : std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
        event.id = edge.rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
        event.offset = edge.line;
        // The count is raised before use, so a request's first event has number 1. DropEvents
        // raises it without queuing anything: after event 3 and a drop of 2, the next event is
        // number 6, and the reader sees the gap.
        event.seqno = std::uint32_t(++request.seqno);
        request.events.push_back(event);
        made.push_back(&request.events.back());
        Signal(request);
    }
    // Labels are rewritten only after all levels are final. A rise and then a fall of one BothOnly
    // line in the same call leave the level low, so both of its events read as falling.
    for (gpio_v2_line_event *event : made)
        if (const Line &l = chips_.at(std::size_t(chip)).lines.at(event->offset); l.edges == EdgeSupport::BothOnly)
            event->id = l.level ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
}

void FakeKernel::EdgesAtNextRead(int chip, unsigned line, std::function<void()> edges)
{
    std::lock_guard lock(mutex_);
    // Filed under the request's descriptor, so the line has to be held before this call. A second
    // call before the next read replaces the first one's edges.
    atNextRead_[chips_.at(std::size_t(chip)).lines.at(line).request] = std::move(edges);
}

void FakeKernel::DropEvents(int chip, unsigned line, std::uint64_t count)
{
    std::lock_guard lock(mutex_);
    // Throws std::out_of_range if no request holds the line, since its request is then -1.
    requests_.at(chips_.at(std::size_t(chip)).lines.at(line).request).seqno += count;
}

void FakeKernel::Remove(int chip, Unplug unplug)
{
    std::lock_guard lock(mutex_);
    const bool hangUp = unplug == Unplug::HangsUp;
    chips_.at(std::size_t(chip)).gone = true;
    chips_.at(std::size_t(chip)).hungUp = hangUp;
    for (auto &[fd, request] : requests_) {
        if (request.chip != chip || unplug == Unplug::WakesNoReader)
            continue;
        if (!hangUp) {
            // The byte makes the pipe readable, so a polling reader wakes, calls ReadEvents and
            // gets -ENODEV.
            Signal(request);
        } else if (request.writeEnd >= 0) {
            // Closing the only write end makes poll report a hang-up. The -1 afterwards keeps
            // Signal, Close and the destructor from using a descriptor number that may since
            // belong to something else.
            close(request.writeEnd);
            request.writeEnd = -1;
        }
    }
}

bool FakeKernel::Level(int chip, unsigned line)
{
    std::lock_guard lock(mutex_);
    return chips_.at(std::size_t(chip)).lines.at(line).level;
}

bool FakeKernel::Output(int chip, unsigned line)
{
    std::lock_guard lock(mutex_);
    return chips_.at(std::size_t(chip)).lines.at(line).output;
}

std::uint64_t FakeKernel::Flags(int chip, unsigned line)
{
    std::lock_guard lock(mutex_);
    const Line &l = chips_.at(std::size_t(chip)).lines.at(line);
    return l.request >= 0 ? l.flags : 0;
}

std::uint32_t FakeKernel::Debounce(int chip, unsigned line)
{
    std::lock_guard lock(mutex_);
    const Line &l = chips_.at(std::size_t(chip)).lines.at(line);
    return l.request >= 0 ? l.debounce : 0;
}

bool FakeKernel::Watched(int chip, unsigned line)
{
    std::lock_guard lock(mutex_);
    const Line &l = chips_.at(std::size_t(chip)).lines.at(line);
    // Compared with the whole mask, because a plain non-zero test would also accept a request that
    // watches one edge.
    return l.request >= 0 && (l.flags & EdgeFlags) == EdgeFlags;
}

int FakeKernel::SetValuesCalls()
{
    std::lock_guard lock(mutex_);
    return setValuesCalls_;
}

int FakeKernel::GetValuesCalls()
{
    std::lock_guard lock(mutex_);
    return getValuesCalls_;
}

int FakeKernel::ReadEventsCalls()
{
    std::lock_guard lock(mutex_);
    return readEventsCalls_;
}

bool FakeKernel::Held(int chip, unsigned line)
{
    std::lock_guard lock(mutex_);
    return chips_.at(std::size_t(chip)).lines.at(line).request >= 0;
}

std::vector<std::string> FakeKernel::ChipNodes(const std::string &)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> nodes;
    // Removed and denied chips are listed too; a caller finds out about them from OpenChip's
    // error.
    for (std::size_t i = 0; i < chips_.size(); ++i)
        nodes.push_back("gpiochip" + std::to_string(i));
    return nodes;
}

std::string FakeKernel::NodeAccess(const std::string &) { return "owner root:root, mode 600"; }

std::int32_t FakeKernel::IOBase(const std::string &chipName)
{
    std::lock_guard lock(mutex_);
    // "gpiochip" has eight characters, so "gpiochip12" gives chip 12.
    return chips_.at(std::size_t(std::stoi(chipName.substr(8)))).base;
}

int FakeKernel::OpenChip(const std::string &path)
{
    std::lock_guard lock(mutex_);
    // Searching from the end copes with any directory in front: in "/dev/gpiochip3" the name
    // starts at 5 and the number at 13.
    const std::size_t at = path.rfind("gpiochip");
    const auto chip = std::size_t(std::stoi(path.substr(at + 8)));
    if (chips_.at(chip).gone)
        return -ENOENT;
    if (chips_.at(chip).denied)
        return -EACCES;
    // Nothing ever signals this eventfd. It supplies a descriptor number that cannot clash with an
    // open request's, which matters because Close takes either kind.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    chipFds_[fd] = int(chip);
    return fd;
}

void FakeKernel::Close(int fd)
{
    std::lock_guard lock(mutex_);
    if (const auto request = requests_.find(fd); request != requests_.end()) {
        // Releasing a line clears what the request configured but leaves its level and direction
        // as they were.
        for (Line &line : chips_.at(std::size_t(request->second.chip)).lines)
            if (line.request == fd) {
                line.request = -1;
                line.flags = 0;
                line.debounce = 0;
            }
        if (request->second.writeEnd >= 0)
            close(request->second.writeEnd);
        requests_.erase(request);
    }
    // Does nothing for a request's descriptor, which is not a key here.
    chipFds_.erase(fd);
    close(fd);
}

int FakeKernel::ChipInfo(int chipFd, gpiochip_info &info)
{
    std::lock_guard lock(mutex_);
    const int index = chipFds_.at(chipFd);
    const Chip &chip = chips_.at(std::size_t(index));
    if (chip.gone)
        return -ENODEV;
    info = {};
    std::snprintf(info.name, sizeof info.name, "gpiochip%d", index);
    // The struct was zeroed above and the copy stops one short of its size, so an overlong label
    // is cut but still terminated.
    std::strncpy(info.label, chip.label.c_str(), sizeof info.label - 1);
    info.lines = std::uint32_t(chip.lines.size());
    return 0;
}

int FakeKernel::LineInfo(int chipFd, gpio_v2_line_info &info)
{
    std::lock_guard lock(mutex_);
    Chip &chip = chips_.at(std::size_t(chipFds_.at(chipFd)));
    if (chip.gone)
        return -ENODEV;
    const Line &line = chip.lines.at(info.offset);
    // The offset is the caller's question and sits in the struct about to be cleared, so it is
    // saved first.
    const unsigned offset = info.offset;
    info = {};
    info.offset = offset;
    info.flags = line.output ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
    // Direction comes from the line itself, since a request may give no direction flag; the
    // request's own direction bits are masked out so the two cannot disagree.
    if (line.request >= 0)
        info.flags |= line.flags & ~std::uint64_t(GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT);
    if (line.debounce != 0) {
        info.attrs[0].id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
        info.attrs[0].debounce_period_us = line.debounce;
        info.num_attrs = 1;
    }
    if (!line.holder.empty() || line.request >= 0) {
        info.flags |= GPIO_V2_LINE_FLAG_USED;
        const std::string &consumer = line.request >= 0 ? requests_.at(line.request).consumer : line.holder;
        std::strncpy(info.consumer, consumer.c_str(), sizeof info.consumer - 1);
    }
    return 0;
}

std::vector<std::uint64_t> FakeKernel::LineFlags(const Request &request, const gpio_v2_line_config &config)
{
    std::vector<std::uint64_t> lines;
    for (std::size_t i = 0; i < request.offsets.size(); ++i) {
        std::uint64_t flags = config.flags;
        // The kernel takes a line's first flags attribute.
        for (std::uint32_t a = config.num_attrs; a-- > 0;) {
            const gpio_v2_line_config_attribute &attr = config.attrs[a];
            if ((attr.mask & (1ull << i)) && attr.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS)
                flags = attr.attr.flags;
        }
        lines.push_back(flags);
    }
    return lines;
}

// Stops at the first line that refuses. A line that asks for no edges passes whatever its support,
// and nothing is modified, so callers run this before Configure.
int FakeKernel::EdgesTaken(const Chip &chip, const Request &request, const gpio_v2_line_config &config)
{
    const std::vector<std::uint64_t> flags = LineFlags(request, config);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::uint64_t edges = flags[i] & EdgeFlags;
        switch (chip.lines.at(request.offsets[i]).edges) {
        case EdgeSupport::Any:
            break;
        case EdgeSupport::RisingOnly:
            if (edges != 0 && edges != GPIO_V2_LINE_FLAG_EDGE_RISING)
                return -EINVAL;
            break;
        case EdgeSupport::OneOnly:
            if (edges == EdgeFlags)
                return -EINVAL;
            break;
        case EdgeSupport::BothOnly:
            if (edges != 0 && edges != EdgeFlags)
                return -EINVAL;
            break;
        case EdgeSupport::None:
            if (edges != 0)
                return -ENODEV;
            break;
        }
    }
    return 0;
}

namespace {

// The kernel's check of one line's flags.
bool FlagsValid(std::uint64_t flags)
{
    const std::uint64_t bias =
        GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    const std::uint64_t drive = GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE;
    const bool input = flags & GPIO_V2_LINE_FLAG_INPUT, output = flags & GPIO_V2_LINE_FLAG_OUTPUT;
    // Edges need an input, open drain and open source need an output and exclude each other, and
    // at most one bias is allowed, only with a direction. OUTPUT with EDGE_RISING is therefore
    // refused, while no flags at all is accepted.
    return !(input && output) && (input || !(flags & EdgeFlags)) && (output || !(flags & drive)) &&
           (flags & drive) != drive && __builtin_popcountll(flags & bias) <= 1 &&
           (input || output || !(flags & bias));
}

}  // namespace

int FakeKernel::Configure(Chip &chip, const Request &request, const gpio_v2_line_config &config)
{
    const std::vector<std::uint64_t> lineFlags = LineFlags(request, config);
    // Every line is checked before the first is touched, so a bad flag on the last line leaves the
    // earlier ones as they were.
    for (const std::uint64_t flags : lineFlags)
        if (!FlagsValid(flags))
            return -EINVAL;
    for (std::size_t i = 0; i < request.offsets.size(); ++i) {
        Line &line = chip.lines.at(request.offsets[i]);
        const std::uint64_t flags = lineFlags[i];
        // A new configuration replaces the old one whole: without a debounce attribute the earlier
        // period is gone.
        line.debounce = 0;
        for (std::uint32_t a = 0; a < config.num_attrs; ++a) {
            const gpio_v2_line_config_attribute &attr = config.attrs[a];
            if (!(attr.mask & (1ull << i)))
                continue;
            // The comparison flips the value for active-low lines, because level is physical:
            // value 1 on an active-low output stores level 0. Values given for a line that is not
            // an output are ignored.
            if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && (flags & GPIO_V2_LINE_FLAG_OUTPUT))
                line.level = (((attr.attr.values >> i) & 1) != 0) != ((flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0);
            if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE)
                line.debounce = attr.attr.debounce_period_us;
        }
        line.flags = flags;
        // With neither direction flag the line keeps the direction it had.
        if (flags & GPIO_V2_LINE_FLAG_OUTPUT)
            line.output = true;
        else if (flags & GPIO_V2_LINE_FLAG_INPUT)
            line.output = false;
    }
    return 0;
}

int FakeKernel::RequestLines(int chipFd, gpio_v2_line_request &request)
{
    std::lock_guard lock(mutex_);
    const int index = chipFds_.at(chipFd);
    Chip &chip = chips_.at(std::size_t(index));
    if (chip.gone)
        return -ENODEV;
    // The consumer field may be filled to its last byte without a terminator, so its length is
    // bounded by the field's size.
    Request made{index, -1, {request.offsets, request.offsets + request.num_lines}, {}, 0,
                 std::string(request.consumer, strnlen(request.consumer, sizeof request.consumer))};
    for (const std::uint32_t offset : made.offsets)
        if (!chip.lines.at(offset).holder.empty() || chip.lines.at(offset).request >= 0)
            return -EBUSY;
    if (const int refused = EdgesTaken(chip, made, request.config); refused < 0)
        return refused;
    int ends[2];
    // Non-blocking matters at both ends: Signal must not stall while holding the lock, and the
    // draining loop in ReadEvents ends when the empty pipe refuses a read.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -errno;
    const int fd = ends[0];
    made.writeEnd = ends[1];
    if (const int refused = Configure(chip, made, request.config); refused < 0) {
        // The request is not in requests_ yet, so nobody else would close these ends.
        close(ends[0]);
        close(ends[1]);
        return refused;
    }
    // Lines are marked as held only once nothing can fail any more, so a refused request holds
    // none.
    for (const std::uint32_t offset : made.offsets)
        chip.lines.at(offset).request = fd;
    requests_[fd] = std::move(made);
    request.fd = fd;
    return 0;
}

int FakeKernel::GetValues(int lineFd, gpio_v2_line_values &values)
{
    std::lock_guard lock(mutex_);
    const Request &request = requests_.at(lineFd);
    const Chip &chip = chips_.at(std::size_t(request.chip));
    if (chip.gone)
        return -ENODEV;
    ++getValuesCalls_;
    // Lines outside the mask read as 0. For the others the physical level is flipped if
    // active-low, so a high active-low line gives 0.
    values.bits = 0;
    for (std::size_t i = 0; i < request.offsets.size(); ++i)
        if ((values.mask >> i) & 1)
            values.bits |= std::uint64_t(chip.lines.at(request.offsets[i]).level !=
                                         bool(chip.lines.at(request.offsets[i]).flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW))
                           << i;
    return 0;
}

int FakeKernel::SetValues(int lineFd, gpio_v2_line_values &values)
{
    std::lock_guard lock(mutex_);
    const Request &request = requests_.at(lineFd);
    Chip &chip = chips_.at(std::size_t(request.chip));
    if (chip.gone)
        return -ENODEV;
    for (std::size_t i = 0; i < request.offsets.size(); ++i) {
        Line &line = chip.lines.at(request.offsets[i]);
        if (!((values.mask >> i) & 1))
            continue;
        if (!line.output)
            return -EPERM;  // the kernel's answer to setting an input
        line.level = (((values.bits >> i) & 1) != 0) != ((line.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0);
    }
    // Counts only calls that succeed; a removed chip or an input among the chosen lines returns
    // earlier.
    ++setValuesCalls_;
    return 0;
}

int FakeKernel::SetConfig(int lineFd, gpio_v2_line_config &config)
{
    std::lock_guard lock(mutex_);
    const Request &request = requests_.at(lineFd);
    Chip &chip = chips_.at(std::size_t(request.chip));
    if (chip.gone)
        return -ENODEV;
    if (const int refused = EdgesTaken(chip, request, config); refused < 0)
        return refused;
    // The request keeps its descriptor, its queued events and its sequence count; only the lines'
    // settings change.
    return Configure(chip, request, config);
}

int FakeKernel::ReadEvents(int lineFd, gpio_v2_line_event *events, int capacity)
{
    std::function<void()> edges;
    {
        std::lock_guard lock(mutex_);
        if (const auto at = atNextRead_.find(lineFd); at != atNextRead_.end()) {
            // The callback is moved out and run after the lock is released, because it will
            // typically call Edges, which takes the same non-recursive mutex and would deadlock.
            // Erasing it first makes it run once.
            edges = std::move(at->second);
            atNextRead_.erase(at);
        }
    }
    if (edges)
        edges();
    std::lock_guard lock(mutex_);
    // Unlike the counters for values, this one also counts reads of a removed chip.
    ++readEventsCalls_;
    Request &request = requests_.at(lineFd);
    const Chip &chip = chips_.at(std::size_t(request.chip));
    // Events still queued when the chip went are not delivered.
    if (chip.gone)
        return chip.hungUp ? 0 : -ENODEV;
    int count = 0;
    while (count < capacity && !request.events.empty()) {
        events[count++] = request.events.front();
        request.events.pop_front();
    }
    char drained[64];
    // The pipe is emptied only when no event is left, so a reader with a small buffer is woken
    // again: with 5 queued and room for 3, the first read returns 3 and the pipe stays readable,
    // and the second returns 2 and drains it. The loop repeats because more than 64 bytes may be
    // waiting.
    while (request.events.empty() && read(lineFd, drained, sizeof drained) > 0) {
    }
    return count;
}

}  // namespace kgpiotest
