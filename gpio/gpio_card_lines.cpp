// A card's line settings: bias, active-low, drive and debounce per line,
// kept by the card for every program and applied through the port's line
// request, which the card holds while any of its lines has settings (the
// kernel forgets a line's flags when it is let go).
#include "gpio/gpio_card.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kgpio {

namespace {

// Ranges are checked against the first and last enumerators, so a new bias or drive value has to
// lie between them. The debounce time is not checked here.
bool Valid(const KeldaxLineSettings &settings)
{
    return settings.bias >= KeldaxBiasAsIs && settings.bias <= KeldaxBiasOff &&
           (settings.activeLow == 0 || settings.activeLow == 1) && settings.drive >= KeldaxDrivePushPull &&
           settings.drive <= KeldaxDriveOpenSource;
}

// Counts each value at its first occurrence among the port's real lines: default, pull-up, default
// gives 2. Entries past `lines` are ignored.
int Distinct(const std::array<KeldaxLineSettings, LinesPerPort> &settings, int lines)
{
    int distinct = 0;
    for (int i = 0; i < lines; ++i)
        distinct += std::find(settings.begin(), settings.begin() + i, settings[std::size_t(i)]) ==
                    settings.begin() + i;
    return distinct;
}

// With no bias or drive flag set, the result is as-is and push-pull. Debounce is no flag, so it
// stays 0 here and ViewLine fills it in.
KeldaxLineSettings FromFlags(std::uint64_t flags)
{
    KeldaxLineSettings settings{};
    settings.activeLow = (flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0;
    settings.bias = flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP     ? KeldaxBiasPullUp
                    : flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN ? KeldaxBiasPullDown
                    : flags & GPIO_V2_LINE_FLAG_BIAS_DISABLED  ? KeldaxBiasOff
                                                               : KeldaxBiasAsIs;
    settings.drive = flags & GPIO_V2_LINE_FLAG_OPEN_DRAIN    ? KeldaxDriveOpenDrain
                     : flags & GPIO_V2_LINE_FLAG_OPEN_SOURCE ? KeldaxDriveOpenSource
                                                             : KeldaxDrivePushPull;
    return settings;
}

template <std::size_t N>
void CopyText(char (&to)[32], const char (&from)[N])
{
    // The source may fill its array without a terminator, so the search stops at N and at most 31
    // characters are copied.
    const std::size_t length = std::min(strnlen(from, N), sizeof to - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

}  // namespace

std::uint8_t Card::Port::Configured() const
{
    std::uint8_t lines = 0;
    for (int bit = 0; bit < this->lines; ++bit)
        if (!(settings[std::size_t(bit)] == KeldaxLineSettings{}))
            lines |= std::uint8_t(1u << bit);
    return lines;
}

bool Card::KeepsSettings()
{
    std::lock_guard lock(mutex_);
    return std::any_of(ports_.begin(), ports_.end(),
                       [](const Port &port) { return port.fd >= 0 && port.Configured() != 0; });
}

int Card::LineUnusable(int line) const
{
    if (!chip_)
        return openError_;
    if (gone_)
        return ENODEV;
    return line < 0 || unsigned(line) >= lines_.count ? ERANGE : 0;
}

int Card::SetLine(int line, const KeldaxLineSettings &settings)
{
    std::lock_guard lock(mutex_);
    if (const int error = LineUnusable(line); error != 0)
        return error;
    if (!Valid(settings))
        return EINVAL;
    Port &port = ports_[std::size_t(line / LinesPerPort)];
    const int bit = line % LinesPerPort;
    const auto mask = std::uint8_t(1u << bit);
    const std::string said = name_ + ": " + LineName(port, bit);
    const KeldaxLineSettings before = port.settings[std::size_t(bit)];
    // Stored before it is accepted, because Distinct, Configured and Config read the port's array.
    // Every refusal below must therefore put `before` back.
    port.settings[std::size_t(bit)] = settings;
    // Counted with the new value in place, so a line that alone had a third setting can still swap
    // it for another.
    if (Distinct(port.settings, port.lines) > MaxPortSettings) {
        port.settings[std::size_t(bit)] = before;
        report_(said + ": a port takes at most " + std::to_string(MaxPortSettings) +
                " different settings of its lines (the defaults among them): not set");
        return EINVAL;
    }
    auto refuse = [&](int error, const std::string &why) {
        port.settings[std::size_t(bit)] = before;
        report_(said + why);
        return error;
    };
    if (port.fd < 0) {
        if (port.Configured() == 0)
            return 0;  // not held, and nothing to hold it for
        // Held from now on, as a wait holds it: what another program left
        // an output stays one.
        std::string holder;
        // LinesWith looks at the lines of Ours(), which leaves out `elsewhere`; clearing it makes
        // lines since let go by their holder count again.
        port.elsewhere = 0;
        port.foreignOutputs = LinesWith(port, GPIO_V2_LINE_FLAG_OUTPUT, holder) & std::uint8_t(~port.output);
        if (port.foreignOutputs & mask)
            return refuse(EBUSY, " is an output another program left: its settings wait for a control word "
                                 "that gives it a direction; not set");
        // A request can succeed without this line, when another consumer holds it, so success
        // alone is not enough.
        if (const int result = RequestPort(port, 0, false, port.fd, "set"); result < 0 || (port.elsewhere & mask)) {
            // This line was the port's one reason to be held. If other lines have settings, the
            // request stays for them. The test needs the new settings still in place.
            if (result >= 0 && port.Configured() == mask) {
                kernel_.Close(port.fd);
                port.fd = -1;
            }
            port.settings[std::size_t(bit)] = before;
            return result < 0 ? -result : EBUSY;  // RequestPort said why
        }
        // Without a fresh reading, later interrupts would build on levels from before the port was
        // held. When detection is off, the first wait reads every port itself.
        if (detecting_)
            ReadState(port);  // its edges count from here
        return 0;
    }
    if (port.elsewhere & mask) {
        gpio_v2_line_info info{};
        info.offset = port.offsets[std::size_t(bit)];
        kernel_.LineInfo(chip_->fd, info);
        return refuse(EBUSY, " is held by \"" + std::string(info.consumer, strnlen(info.consumer, sizeof info.consumer)) +
                                 "\": not set");
    }
    // A control word that made the line an output sets its bit in `output`, and then its settings
    // may change.
    if (port.foreignOutputs & mask & std::uint8_t(~port.output))
        return refuse(EBUSY, " is an output another program left: its settings wait for a control word that "
                             "gives it a direction; not set");
    // An output or running detection still needs the request, even with every line at its
    // defaults.
    if (port.output == 0 && !detecting_ && port.Configured() == 0) {
        // Back to the defaults: let go, as any input no one needs.
        kernel_.Close(port.fd);
        port.fd = -1;
        return 0;
    }
    // Outputs are passed their last written levels, so changing one line's settings does not move
    // them: state 0xA5 with output 0x0F gives 0x05.
    gpio_v2_line_config config = Config(port, port.state & port.output);
    if (const int result = kernel_.SetConfig(port.fd, config); result < 0) {
        port.settings[std::size_t(bit)] = before;
        Failed(result, port, ("cannot take the settings of " + LineName(port, bit)).c_str());
        return -result;
    }
    return 0;
}

int Card::ViewLine(int line, KeldaxLineView &view)
{
    std::lock_guard lock(mutex_);
    if (const int error = LineUnusable(line); error != 0)
        return error;
    const Port &port = ports_[std::size_t(line / LinesPerPort)];
    const int bit = line % LinesPerPort;
    gpio_v2_line_info info{};
    info.offset = port.offsets[std::size_t(bit)];
    // Asked of the chip, not of the port's request, so a line that is free or held by another
    // program can be shown too.
    if (const int result = kernel_.LineInfo(chip_->fd, info); result < 0) {
        Failed(result, port, ("cannot tell of " + LineName(port, bit)).c_str());
        return -result;
    }
    // Cleared after the kernel has answered, so a failed call leaves the caller's view untouched.
    view = {};
    CopyText(view.name, info.name);
    CopyText(view.consumer, info.consumer);
    view.chipOffset = info.offset;
    view.used = (info.flags & GPIO_V2_LINE_FLAG_USED) != 0;
    view.output = (info.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0;
    view.kernel = FromFlags(info.flags);
    // The count is capped at the array's size, so a larger one cannot lead past its end. Without a
    // debounce attribute the time stays 0.
    for (std::uint32_t a = 0; a < std::min<std::uint32_t>(info.num_attrs, GPIO_V2_LINE_NUM_ATTRS_MAX); ++a)
        if (info.attrs[a].id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE)
            view.kernel.debounceMicroseconds = info.attrs[a].debounce_period_us;
    // May differ from `view.kernel`, for example when another program holds the line with a
    // pull-up and the card keeps defaults for it.
    view.kept = port.settings[std::size_t(bit)];
    return 0;
}

}  // namespace kgpio
