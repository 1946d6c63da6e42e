// A card's registers: data ports, control registers and the registers a
// GPIO card does not have; what QueryCardInfo reports.
#include "gpio/gpio_card.h"

#include "driver/above_standard.h"
#include "driver/library_kit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kgpio {

namespace {

constexpr std::uint8_t NoLine = 0xFF;  // what a register or line that is not there reads
// The most the kernel queues per request: a burst waits there until read.
constexpr std::uint32_t EventBufferSize = GPIO_V2_LINES_MAX * 16;
// The requests' consumer, as another program's card names the holder of
// a line: whose keeper, which process ("keldax uid 1000 pid 4242").
std::string Consumer()
{
    return "keldax uid " + std::to_string(getuid()) + " pid " + std::to_string(getpid());
}

// Bits moved from port positions to request positions (`toRequest`) or
// back: a request holds the lines of `ours`, in order.
std::uint64_t Remap(std::uint8_t ours, int lines, std::uint64_t bits, bool toRequest)
{
    std::uint64_t mapped = 0;
    int index = 0;
    for (int bit = 0; bit < lines; ++bit) {
        if (!(ours & (1u << bit)))
            continue;
        if (bits & (1ull << (toRequest ? bit : index)))
            mapped |= 1ull << (toRequest ? index : bit);
        // The index moves on only for lines in `ours`. With ours 0x0D (bits 0, 2 and 3) port bits
        // 0x0C become request bits 0x06, and 0x06 maps back to 0x0C.
        ++index;
    }
    return mapped;
}

}  // namespace

std::uint64_t Card::Port::ToRequest(std::uint8_t bits) const { return Remap(Ours(), lines, bits, true); }

std::uint8_t Card::Port::FromRequest(std::uint64_t bits) const
{
    return std::uint8_t(Remap(Ours(), lines, bits, false));
}

Card::Card(Kernel &kernel, Reporter report, std::shared_ptr<Chip> chip, const CardLines &lines, std::string name,
           std::int32_t base)
    : kernel_(kernel), report_(std::move(report)), chip_(std::move(chip)), lines_(lines), name_(std::move(name)),
      base_(base), groups_(GroupsFor(lines.count)), ports_(std::size_t(groups_ * PortsPerGroup))
{
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        Port &port = ports_[i];
        port.group = int(i) / PortsPerGroup;
        port.index = int(i) % PortsPerGroup;
        const int first = int(i) * LinesPerPort;
        // A card's last ports may be short or empty: of 20 lines, the third port of eight gets 20
        // - 16 = 4, and a port after it is clamped to 0.
        port.lines = std::clamp(int(lines.count) - first, 0, LinesPerPort);
        for (int bit = 0; bit < port.lines; ++bit)
            port.offsets[std::size_t(bit)] = lines.first + unsigned(first + bit);
    }
    // Only the recorded words are set: construction requests no line, so the lines stay as they
    // were found.
    modeWords_.fill(AllInputsModeWord);
    // Nonblocking, so a read with no wake pending returns at once.
    wakeFd_ = keldax::AboveStandard(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (groups_ > 0)
        trains_ = std::make_unique<keldax::PulseTrains>([this](int bit, bool level) {
            // The callback takes the lock itself, while Read and Write enter trains_ with it held;
            // so a drive must come from outside those calls. Bit 19 is port 2, mask 0x08, and the
            // mask leaves the port's other lines alone.
            std::lock_guard lock(mutex_);
            const auto mask = std::uint8_t(1u << (bit % LinesPerPort));
            if (Usable())
                WritePort(PortOf(0, bit / LinesPerPort), level ? mask : 0, mask);
        });
}

Card::Card(Kernel &kernel, Reporter report, std::string name, int error)
    : kernel_(kernel), report_(std::move(report)), name_(std::move(name)), openError_(error)
{
}

Card::~Card()
{
    for (const Port &port : ports_)
        if (port.fd >= 0)
            kernel_.Close(port.fd);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

bool Card::Query(std::int32_t *deviceId, std::int32_t *base, std::int32_t *nameSize, char *name)
{
    std::lock_guard lock(mutex_);
    // Filled in for an unusable card too, so that a caller can still show its name, which for a
    // card that failed to open holds the reason.
    keldax::PutCardInfo(DeviceIdFor(groups_), base_, name_, deviceId, base, nameSize, name);
    return Usable();
}

std::uint32_t Card::Read(std::int64_t offset, int width)
{
    std::lock_guard lock(mutex_);
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const Register reg = RegisterAt(offset + i, groups_);
        // A byte that no branch below answers stays all ones. Usable() is asked anew for each
        // byte, because reading one port can find the chip gone.
        std::uint8_t byte = NoLine;
        if (Usable() && trains_ && keldax::PulseTrains::Holds(offset + i))
            byte = trains_->Read(offset + i);
        else if (Usable() && reg.kind == Register::Kind::Control)
            byte = modeWords_[std::size_t(reg.group)];
        else if (Usable() && reg.kind == Register::Kind::Data)
            byte = ReadPort(PortOf(reg.group, reg.port));
        // The lowest offset gives the lowest byte: 0x34 followed by 0x12 reads as 0x1234 at width
        // 2.
        value |= std::uint32_t(byte) << (8 * i);
    }
    return value;
}

bool Card::Write(std::int64_t offset, int width, std::uint32_t value)
{
    std::lock_guard lock(mutex_);
    bool ok = Usable();
    for (int i = 0; i < width && Usable(); ++i) {
        const Register reg = RegisterAt(offset + i, groups_);
        const auto byte = std::uint8_t(value >> (8 * i));
        // Tested before the other kinds of register, and only the command byte resets; another
        // value at this offset goes on to the tests below.
        if (offset + i == keldax::RegReset && byte == keldax::ResetCommand) {
            // As after power-up: no train runs, every port is an input
            // again, its lines let go.
            if (trains_)
                trains_->Reset();
            // The call stands left of &&, so a group that fails does not keep the later ones from
            // being reset. The same order is used wherever ok is gathered below.
            for (int group = 0; group < groups_; ++group)
                ok = WriteControl(group, AllInputsModeWord) && ok;
        } else if (trains_ && keldax::PulseTrains::Holds(offset + i)) {
            trains_->Write(offset + i, byte);
        } else if (reg.kind == Register::Kind::Control)
            ok = WriteControl(reg.group, byte) && ok;
        else if (reg.kind == Register::Kind::Data)
            ok = WritePort(PortOf(reg.group, reg.port), byte, 0xFF) && ok;
    }
    // Asked again, since a write above may have found the chip gone.
    return ok && Usable();
}

// Reads one port with the lock held by the caller. A port that is not held is requested just for
// this read, through the local fd, and let go again, so reading never leaves lines taken from
// other programs.
std::uint8_t Card::ReadPort(Port &port)
{
    if (port.lines == 0)
        return NoLine;
    int fd = port.fd;
    if (fd < 0) {
        // Asked for as they are (no direction flag): reading changes no line.
        if (RequestPort(port, 0, true, fd, "read (reads as 1s)") < 0)
            return NoLine;
    }
    gpio_v2_line_values values{};
    // Taken after the request, which may have dropped lines held elsewhere from Ours().
    values.mask = port.ToRequest(port.Ours());
    const int result = kernel_.GetValues(fd, values);
    // Closed before the result is looked at, so the failure path lets the lines go as well.
    if (fd != port.fd)
        kernel_.Close(fd);
    if (result < 0) {
        Failed(result, port, "cannot read");
        return NoLine;
    }
    // Lines that are missing or held elsewhere read 1: with Ours() 0x0F and levels 0x05 the byte
    // is 0xF5.
    return std::uint8_t(port.FromRequest(values.bits) | ~port.Ours());
}

bool Card::WritePort(Port &port, std::uint8_t value, std::uint8_t mask)
{
    // Only bits that the caller names, that are outputs and that this request holds may reach the
    // kernel.
    const std::uint8_t driven = mask & port.output & port.Ours();
    if (driven == 0 || port.fd < 0) {
        // As on an 8255 the write is taken, but it drives nothing: said,
        // since each program starts with every port an input.
        if ((mask & port.Present()) != 0 && !port.inputWriteReported)
            report_(name_ + ": group " + std::to_string(port.group) + " port " + char('A' + port.index) +
                    " is an input here: the write drives nothing until a control word of this program makes it "
                    "an output");
        // Remembered so that a program writing to an input in a loop gets one message;
        // ConfigurePort clears it at the next mode word.
        port.inputWriteReported = (mask & port.Present()) != 0 || port.inputWriteReported;
        return true;
    }
    gpio_v2_line_values values{};
    values.bits = port.ToRequest(value & driven);
    values.mask = port.ToRequest(driven);
    if (const int result = kernel_.SetValues(port.fd, values); result < 0) {
        Failed(result, port, "cannot set its outputs");
        return false;
    }
    // Merged only after the kernel took the levels, so state never records a refused write. State
    // 0xF0 with driven 0x0F and value 0x35 becomes 0xF5.
    port.state = std::uint8_t((port.state & ~driven) | (value & driven));
    return true;
}

bool Card::WriteControl(int group, std::uint8_t word)
{
    if (!IsModeWord(word)) {
        // A bit word changes one line of port C and leaves modeWords_ alone, so the control
        // register still reads back the last mode word. Setting bit 3 writes value 0x08 under mask
        // 0x08.
        const BitSetReset change = DecodeBitSetReset(word);
        const auto bit = std::uint8_t(1u << change.bit);
        return WritePort(PortOf(group, PortC), change.set ? bit : 0, bit);
    }
    // Kept even when a port below refuses its directions: the register reads back what was
    // written, and the failure shows in the return value.
    modeWords_[std::size_t(group)] = word;
    bool ok = true;
    for (int p = 0; p < PortsPerGroup; ++p) {
        Port &port = PortOf(group, p);
        ok = ConfigurePort(port, ModeWordOutputs(word, p) & port.Present()) && ok;
    }
    return ok;
}

// Builds the kernel's settings for the lines in Ours(). Masks here count request positions, not
// port bits, so port masks go through ToRequest, while the flags array is already packed in
// request order.
gpio_v2_line_config Card::Config(const Port &port, std::uint8_t outputValues, bool asIs) const
{
    gpio_v2_line_config config{};
    if (asIs)
        return config;
    // The flags most lines share are the request's; each other set of
    // flags is an attribute of the lines that have it. A port takes so few
    // different settings (MaxPortSettings) that they always fit with both
    // edges on every watched line; edges found line by line (FindEdges)
    // are given where they fit too, else each watched line asks for both.
    std::uint64_t flags[LinesPerPort] = {};
    int index = 0;
    for (const bool edgesByLine : {true, false}) {
        index = 0;
        for (int bit = 0; bit < port.lines; ++bit)
            if (port.Ours() & (1u << bit))
                flags[index++] = LineFlags(port, bit, edgesByLine);
        // A line counts when no line before it has the same flags: A, A, B, A gives 2 kinds. If
        // they leave too little room for the other attributes, the second pass drops the edges
        // found line by line.
        int kinds = 0;
        for (int i = 0; i < index; ++i)
            kinds += std::find(flags, flags + i, flags[i]) == flags + i;
        if (kinds + MaxPortSettings <= int(GPIO_V2_LINE_NUM_ATTRS_MAX))
            break;
    }
    // The strict comparison lets the earliest set win a tie: with A, A, B, B the request's own
    // flags are A and B becomes an attribute.
    int most = 0;
    for (int i = 0, best = 0; i < index; ++i) {
        const int same = int(std::count(flags, flags + index, flags[i]));
        if (same > best)
            best = same, most = i;
    }
    config.flags = index > 0 ? flags[most] : std::uint64_t(GPIO_V2_LINE_FLAG_INPUT);
    // The attribute's value is a union, so the caller must fill the member that belongs to the id
    // it passed.
    auto add = [&config](std::uint32_t id, std::uint64_t mask) -> gpio_v2_line_attribute & {
        gpio_v2_line_config_attribute &attr = config.attrs[config.num_attrs++];
        attr.attr.id = id;
        attr.mask = mask;
        return attr.attr;
    };
    for (int i = 0; i < index; ++i) {
        if (flags[i] == config.flags || std::find(flags, flags + i, flags[i]) != flags + i)
            continue;
        // Starting at i is enough, since an earlier line with these flags would have skipped this
        // one. With A, B, A, B and A as the default, one attribute for B is added, with mask 0x0A.
        std::uint64_t mask = 0;
        for (int j = i; j < index; ++j)
            mask |= std::uint64_t(flags[j] == flags[i]) << j;
        add(GPIO_V2_LINE_ATTR_ID_FLAGS, mask).flags = flags[i];
    }
    // The levels travel in the same call as the directions, so a line that becomes an output
    // starts at the level given here.
    if (const std::uint8_t outputs = port.output & port.Ours(); outputs != 0)
        add(GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, port.ToRequest(outputs)).values =
            port.ToRequest(outputValues & outputs);
    // Debounce is an input's.
    const std::uint8_t inputs = port.Ours() & std::uint8_t(~port.output) & std::uint8_t(~port.foreignOutputs);
    for (int bit = 0; bit < port.lines; ++bit) {
        const std::uint32_t period = port.settings[std::size_t(bit)].debounceMicroseconds;
        bool first = period != 0 && (inputs & (1u << bit));
        std::uint8_t lines = 0;
        for (int other = 0; other < port.lines && first; ++other)
            if ((inputs & (1u << other)) && port.settings[std::size_t(other)].debounceMicroseconds == period) {
                first = other >= bit;
                lines |= std::uint8_t(1u << other);
            }
        if (first)
            add(GPIO_V2_LINE_ATTR_ID_DEBOUNCE, port.ToRequest(lines)).debounce_period_us = period;
    }
    return config;
}

std::uint64_t Card::LineFlags(const Port &port, int bit, bool edgesByLine) const
{
    const auto line = std::uint8_t(1u << bit);
    // Lines another program left as outputs keep their direction and level:
    // no flag at all is the kernel's "as is".
    if (port.foreignOutputs & line & std::uint8_t(~port.output))
        return 0;
    const KeldaxLineSettings &settings = port.settings[std::size_t(bit)];
    std::uint64_t flags = 0;
    if (port.output & line) {
        flags = GPIO_V2_LINE_FLAG_OUTPUT;
        if (settings.drive == KeldaxDriveOpenDrain)
            flags |= GPIO_V2_LINE_FLAG_OPEN_DRAIN;
        else if (settings.drive == KeldaxDriveOpenSource)
            flags |= GPIO_V2_LINE_FLAG_OPEN_SOURCE;
    } else {
        flags = GPIO_V2_LINE_FLAG_INPUT;
        constexpr std::uint64_t Both = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
        // This branch gives both edges to each held input, without asking Watched(); the branch
        // after it uses what FindEdges recorded for the single line.
        if (detecting_ && (port.Unreported() == 0 || !edgesByLine))
            flags |= Both;  // as nearly every driver takes them
        else if (detecting_ && (port.Watched() & line))
            flags |= ((port.rising & line) ? std::uint64_t(GPIO_V2_LINE_FLAG_EDGE_RISING) : 0) |
                     ((port.falling & line) ? std::uint64_t(GPIO_V2_LINE_FLAG_EDGE_FALLING) : 0);
    }
    // Applies to inputs and outputs alike. The kernel does the inverting, so a register bit of 1
    // stands for a low line and the port code needs no case for it.
    if (settings.activeLow)
        flags |= GPIO_V2_LINE_FLAG_ACTIVE_LOW;
    // Without one of these flags the kernel leaves the line's bias as it is.
    if (settings.bias == KeldaxBiasPullUp)
        flags |= GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    else if (settings.bias == KeldaxBiasPullDown)
        flags |= GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
    else if (settings.bias == KeldaxBiasOff)
        flags |= GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    return flags;
}

// Gives a port its directions after a mode word. An unheld port that needs outputs is requested; a
// held one is changed in place, so its lines are not let go in between.
bool Card::ConfigurePort(Port &port, std::uint8_t output)
{
    const std::uint8_t before = port.output;
    port.output = output;
    port.inputWriteReported = false;
    port.foreignOutputs = 0;  // a mode word sets every line's direction
    // As an 8255 does, a mode word sets the outputs it makes to 0.
    if (port.fd < 0) {
        if (output == 0)
            return true;  // not held: its lines stay as they are
        if (RequestPort(port, 0, false, port.fd, "driven") < 0) {
            // Nothing is held after a refused request, so the port counts as all inputs and later
            // writes drive nothing.
            port.output = 0;
            return false;
        }
    } else {
        if (const int result = Reconfigure(port, 0); result < 0) {
            // The old request still stands, so the old directions are put back to match it.
            port.output = before;
            Failed(result, port, "cannot change its directions");
            return false;
        }
        if (output == 0 && !detecting_ && port.Configured() == 0) {
            // Inputs that no wait watches and no setting needs are let
            // go, for other programs.
            kernel_.Close(port.fd);
            port.fd = -1;
        }
    }
    port.state &= std::uint8_t(~output);
    // With output 0x0F and bit 2 held elsewhere this returns false, although the other three lines
    // are driven.
    return (output & port.elsewhere) == 0;  // a line held elsewhere is not driven
}

// Requests the port's lines into `fd`, leaving out those that others hold. Returns 0, or a
// negative errno with `fd` untouched; ReadPort passes a local descriptor and ConfigurePort the
// port's own.
int Card::RequestPort(Port &port, std::uint8_t outputValues, bool asIs, int &fd, const char *purpose)
{
    // A new request tries every line again: another program may have let
    // its line go.
    port.elsewhere = 0;
    // The loop ends because each repeat uses something up: FindEdges runs once per port, guarded
    // by edgesFound, and each busy round takes at least one line out of Ours().
    for (;;) {
        if (port.Ours() == 0)
            return -EBUSY;
        gpio_v2_line_request request = LineRequest(port, Config(port, outputValues, asIs));
        const int result = kernel_.RequestLines(chip_->fd, request);
        if (result >= 0) {
            fd = request.fd;
            return 0;
        }
        // An as-is request asks for no edges, so its refusal cannot be about them.
        if (!asIs && EdgesRefused(port, result)) {
            FindEdges(port, outputValues, result);
            continue;
        }
        if (result != -EBUSY) {
            // The joined text is a temporary that lives until Failed returns, so what it points to
            // must not be kept.
            Failed(result, port, (std::string("cannot request its lines: not ") + purpose).c_str());
            return result;
        }
        std::string holder;
        const std::uint8_t busy = LinesWith(port, GPIO_V2_LINE_FLAG_USED, holder);
        // The holder may have let go between the request and this look. With no line to leave out,
        // the call gives up instead of trying the same request again.
        if (busy == 0) {
            report_(name_ + ": group " + std::to_string(port.group) + " port " + char('A' + port.index) +
                    " is busy: not " + purpose);
            return result;
        }
        // If bit 2 of a full port is busy, the next round asks for the other seven lines.
        port.elsewhere |= busy;
        if (busy & ~port.reportedElsewhere)
            report_(name_ + ": group " + std::to_string(port.group) + " port " + char('A' + port.index) + ": " +
                    holder + ": it reads 1, and is not " + purpose);
        port.reportedElsewhere |= busy;
    }
}

gpio_v2_line_request Card::LineRequest(const Port &port, const gpio_v2_line_config &config) const
{
    gpio_v2_line_request request{};
    int count = 0;
    // Ascending port order is what Remap relies on; another order here would move levels to the
    // wrong bits.
    for (int bit = 0; bit < port.lines; ++bit)
        if (port.Ours() & (1u << bit))
            request.offsets[count++] = port.offsets[std::size_t(bit)];
    // The request starts zeroed and the last byte is not written, so a long consumer text is cut
    // but still terminated.
    std::strncpy(request.consumer, Consumer().c_str(), sizeof request.consumer - 1);
    request.config = config;
    request.num_lines = std::uint32_t(count);
    request.event_buffer_size = EventBufferSize;
    return request;
}

int Card::Reconfigure(Port &port, std::uint8_t outputValues)
{
    gpio_v2_line_config config = Config(port, outputValues);
    int result = kernel_.SetConfig(port.fd, config);
    if (EdgesRefused(port, result)) {
        FindEdges(port, outputValues, result);
        config = Config(port, outputValues);
        // Needed even though FindEdges has just tried settings on this descriptor: its last trial
        // may have been a refused one, or not the final combination.
        result = kernel_.SetConfig(port.fd, config);
    }
    return result;
}

bool Card::EdgesRefused(const Port &port, int result)
{
    // False once the edges were looked for, so a further refusal is passed on as an ordinary
    // failure instead of starting another search.
    if (!detecting_ || port.edgesFound || port.Watched() == 0)
        return false;
    // A line without an interrupt is ENODEV to some kernels, as a chip gone.
    gpiochip_info info{};
    // A result of 0 or more matches none of these, so Reconfigure can pass a success through. For
    // ENODEV, a chip that still answers ChipInfo is not gone, and the refusal is put down to the
    // edges.
    return result == -EINVAL || result == -ENXIO || result == -EOPNOTSUPP ||
           (result == -ENODEV && kernel_.ChipInfo(chip_->fd, info) == 0);
}

// Learns by trial which edges each watched line takes, after the driver refused both on the port.
// Lines join one at a time and keep what was accepted, so each trial adds one unknown line to
// settings already tried.
void Card::FindEdges(Port &port, std::uint8_t outputValues, int refusal)
{
    // Set before the trials, so that the search is made only once.
    port.edgesFound = true;
    const std::uint8_t watched = port.Watched();
    port.rising = port.falling = 0;  // lines not tried yet: no edge
    const auto takes = [&] {
        gpio_v2_line_config config = Config(port, outputValues);
        if (port.fd >= 0)
            return kernel_.SetConfig(port.fd, config) >= 0;
        // A port that is not held is tried with a real request, closed at once, so a trial leaves
        // no line taken.
        gpio_v2_line_request request = LineRequest(port, config);
        if (kernel_.RequestLines(chip_->fd, request) < 0)
            return false;
        kernel_.Close(request.fd);
        return true;
    };
    std::string rising, falling, none;
    for (int bit = 0; bit < port.lines; ++bit) {
        const auto mask = std::uint8_t(1u << bit);
        if (!(watched & mask))
            continue;
        bool taken = false;
        // Both edges are tried first, then rising, then falling. A line that takes only falling
        // edges is refused twice and ends with its rising bit clear and its falling bit set.
        for (const auto &[r, f] : {std::pair{true, true}, {true, false}, {false, true}}) {
            port.rising = std::uint8_t(r ? port.rising | mask : port.rising & ~mask);
            port.falling = std::uint8_t(f ? port.falling | mask : port.falling & ~mask);
            if ((taken = takes()))
                break;
        }
        std::string *list = !taken ? &none : !(port.falling & mask) ? &rising : !(port.rising & mask) ? &falling : nullptr;
        if (!taken) {
            // The last trial left the falling bit set; it must go, or this line would make the
            // trials of the lines after it fail too.
            port.rising &= std::uint8_t(~mask);
            port.falling &= std::uint8_t(~mask);
        }
        if (list)
            list->append(" ").append(BitName(port.index, bit));
    }
    std::string what;
    for (const auto &[lines, edges] :
         {std::pair{rising, "rising edges only on"}, {falling, "falling edges only on"}, {none, "no interrupt on"}})
        if (!lines.empty())
            what += std::string(what.empty() ? "" : ";") + " " + edges + lines;
    report_(name_ + ": group " + std::to_string(port.group) + " port " + char('A' + port.index) +
            ": the kernel's driver refuses both edges on some of its lines (" + std::strerror(-refusal) + "):" + what +
            "; those lines are read at each interrupt");
}

// Collects the held-or-wanted lines whose kernel info shows `flag`; a line whose info cannot be
// read counts as not having it. `holder` describes the lowest such line and is left alone when
// there is none.
std::uint8_t Card::LinesWith(const Port &port, std::uint64_t flag, std::string &holder)
{
    std::uint8_t lines = 0;
    for (int bit = 0; bit < port.lines; ++bit) {
        gpio_v2_line_info info{};
        info.offset = port.offsets[std::size_t(bit)];
        if (!(port.Ours() & (1u << bit)) || kernel_.LineInfo(chip_->fd, info) != 0 || !(info.flags & flag))
            continue;
        if (lines == 0)
            holder = LineName(port, bit) + " is held by \"" +
                     std::string(info.consumer, strnlen(info.consumer, sizeof info.consumer)) + "\"";
        lines |= std::uint8_t(1u << bit);
    }
    return lines;
}

std::string Card::LineName(const Port &port, int bit) const
{
    return "line " + std::to_string(port.offsets[std::size_t(bit)]) + " (" + BitName(port.index, bit) + ")";
}

// Takes a negative errno, as the kernel_ calls return it. ENODEV marks the whole card as gone;
// other errors are reported for the port and leave the card in use.
void Card::Failed(int error, const Port &port, const char *what)
{
    if (error == -ENODEV) {
        ChipGone();
        return;
    }
    report_(name_ + ": group " + std::to_string(port.group) + " port " + char('A' + port.index) + " " + what + ": " +
            std::strerror(-error));
}

// Reports the loss once, however many calls run into it, and returns ENODEV as a positive number,
// unlike the results of the kernel_ calls.
int Card::ChipGone()
{
    if (!gone_)
        report_(name_ + ": the chip is gone (unplugged or unbound); the card answers no more");
    gone_ = true;
    return ENODEV;
}

}  // namespace kgpio
