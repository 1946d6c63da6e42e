// One card: the lines of a GPIO chip (or 120 of them) behind the registers
// of a COS card (gpio/line_layout.h).
//
// Each port (8 lines) is a line request of its own, made only when needed:
// a read of a port not held asks for its lines as they are (no direction),
// and lets them go again; a mode word that makes a port an output, or the
// first wait, keeps the port's request, and later mode words reconfigure
// it; a mode word (or a reset) making a port unwatched inputs lets it go. So no line is driven before a control word
// makes its port an output, and a line another program holds only matters
// to its own port.
//
// The card lives in its chip's keeper (gpio/keeper_service.h), one for
// every program of the user, so what one program wrote stays for the next,
// one wait is pending for all of them, and any of them aborts it.
//
// Thread safety: every method may be called from any thread; a wait sleeps
// without the card's lock, so the others go on while it is pending.
#pragma once

#include "driver/line_settings.h"
#include "driver/pulse_trains.h"
#include "gpio/kernel.h"
#include "gpio/line_layout.h"
#include "gpio/report.h"

#include <array>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kgpio {

// Different settings in one port: with the defaults, as inputs and outputs,
// they fit the kernel's attributes of one request.
inline constexpr int MaxPortSettings = 3;

// An opened chip, shared by the cards it is shown as.
struct Chip {
    Chip(Kernel &kernel, int fd, std::string name) : kernel(kernel), fd(fd), name(std::move(name)) {}
    ~Chip() { kernel.Close(fd); }
    Chip(const Chip &) = delete;
    Chip &operator=(const Chip &) = delete;
    Kernel &kernel;
    const int fd;
    const std::string name;  // "gpiochipN"
};

// How a wait ended: 0 with an interrupt, else the errno; `dropped` the edges
// the kernel lost before that interrupt; `at` its edge's time as the kernel
// stamped it (CLOCK_MONOTONIC ns), 0 without an interrupt.
struct WaitResult {
    int error = 0;
    std::uint64_t dropped = 0;
    std::uint64_t at = 0;
};

class Card {
public:
    // A card on an opened chip.
    Card(Kernel &kernel, Reporter report, std::shared_ptr<Chip> chip, const CardLines &lines, std::string name,
         std::int32_t base);
    // A chip that could not be opened: listed by `name`, which says why;
    // every call fails with `error`.
    Card(Kernel &kernel, Reporter report, std::string name, int error);
    ~Card();
    Card(const Card &) = delete;
    Card &operator=(const Card &) = delete;

    // QueryCardInfo: the name cut to the buffer as the simulator cuts it;
    // false for a card that cannot be used.
    bool Query(std::int32_t *deviceId, std::int32_t *base, std::int32_t *nameSize, char *name);

    // Little-endian access of 1, 2 or 4 bytes, a register per byte: data
    // ports, control registers, the pulse-train registers
    // (driver/pulse_trains.h), and all ones for registers a GPIO card does
    // not have. A write is false when the kernel refused it.
    std::uint32_t Read(std::int64_t offset, int width);
    bool Write(std::int64_t offset, int width, std::uint32_t value);

    // COSWaitForIRQ: one edge of an input line per interrupt; `data` gets
    // groups x 3 bytes. `groups` is 1..5, `data` non-null. The wait ends,
    // aborted, when `endFd` (-1: none) becomes readable: its program went.
    // `pending` is called once the wait is pending, an abort would end it,
    // and it is to sleep (not for an edge held, which returns at once).
    WaitResult Wait(int groups, std::uint8_t *data, int endFd = -1, const std::function<void()> &pending = {});
    // True when it ended a pending wait. A program that has just taken an
    // interrupt and comes back for the next one within AbortGrace counts as
    // waiting: at edges faster than it takes them it is never asleep in a
    // wait, and its next wait ends aborted; an abort that finds no wait
    // coming back in that time ends nothing and says so.
    bool Abort();
    // Whether a control word made a line an output that is held.
    bool Drives();

    // --- Line settings (gpio_card_lines.cpp) ---
    // Line `line` of the card takes `settings` from now on, for every
    // program: kept while the card lives, applied whenever the line is
    // held, and the port held for them while any line has settings other
    // than the defaults. 0, or the errno (said in a line where the cause is
    // outside this program: a line held elsewhere, a kernel's refusal).
    int SetLine(int line, const KeldaxLineSettings &settings);
    // The line as the kernel shows it, with its kept settings; 0 or the errno.
    int ViewLine(int line, KeldaxLineView &view);
    // Whether a port is held for lines' settings: then the keeper stays.
    bool KeepsSettings();

private:
    struct Port {
        std::array<std::uint32_t, LinesPerPort> offsets{};  // on the chip
        int lines = 0;
        int group = 0;
        int index = 0;             // A 0, B 1, C 2
        int fd = -1;               // the port's request, held; -1 none
        std::uint8_t output = 0;   // bits a mode word made outputs
        std::uint8_t elsewhere = 0;  // lines another consumer holds: not in the request, read as 1
        std::uint8_t reportedElsewhere = 0;  // of those, the ones said
        std::uint8_t foreignOutputs = 0;  // outputs as found, left as they are by the wait's request
        std::uint8_t state = 0;    // levels as the wait's events leave them
        std::uint64_t seqno = 0;   // of the latest event read
        bool inputWriteReported = false;  // a write that drove nothing, said once until the next mode word
        // The edges a wait arms on each line: both, unless the kernel's
        // driver refused them (FindEdges).
        std::uint8_t rising = 0xFF;
        std::uint8_t falling = 0xFF;
        bool edgesFound = false;  // refused once, and each line tried
        // Watched lines whose levels no edge event of theirs tells.
        std::uint8_t Unreported() const { return Watched() & std::uint8_t(~(rising & falling)); }
        std::uint8_t Armed() const { return Watched() & std::uint8_t(rising | falling); }
        std::array<KeldaxLineSettings, LinesPerPort> settings{};  // all defaults: as the kernel has them
        std::uint8_t Present() const { return std::uint8_t((1u << lines) - 1); }
        // The lines in the port's request.
        std::uint8_t Ours() const { return Present() & std::uint8_t(~elsewhere); }
        // Inputs whose edges a wait watches.
        std::uint8_t Watched() const { return Ours() & std::uint8_t(~output) & std::uint8_t(~foreignOutputs); }
        // Port bits as the request's line bits, and back: a request holds
        // only the lines of Ours(), in order.
        std::uint64_t ToRequest(std::uint8_t bits) const;
        std::uint8_t FromRequest(std::uint64_t bits) const;
        // Lines whose settings are not the defaults.
        std::uint8_t Configured() const;
    };
    struct Pending {
        gpio_v2_line_event event;
        Port *port;
        std::uint64_t dropped;  // edges lost just before this one
    };

    // --- Registers (gpio_card.cpp) ---
    bool Usable() const { return chip_ && !gone_; }
    Port &PortOf(int group, int port) { return ports_[std::size_t(group * PortsPerGroup + port)]; }
    std::uint8_t ReadPort(Port &port);
    bool WritePort(Port &port, std::uint8_t value, std::uint8_t mask);
    bool WriteControl(int group, std::uint8_t word);
    // The port's lines as its request wants them now; `asIs`: no
    // direction and no edge for any.
    gpio_v2_line_config Config(const Port &port, std::uint8_t outputValues, bool asIs = false) const;
    // 0 when line `line` of the card can be set or shown, else why not
    // (the chip's open error, ENODEV when gone, ERANGE past its lines).
    int LineUnusable(int line) const;
    // The flags of line `bit` as Config() gives them, its settings included;
    // a watched line's edges as FindEdges found them, or both.
    std::uint64_t LineFlags(const Port &port, int bit, bool edgesByLine) const;
    // Makes the port's request hold `output` as outputs, driven to 0.
    bool ConfigurePort(Port &port, std::uint8_t output);
    gpio_v2_line_request LineRequest(const Port &port, const gpio_v2_line_config &config) const;
    // The held request set to Config(port, outputValues); edges refused:
    // found as FindEdges finds them, and set again.
    int Reconfigure(Port &port, std::uint8_t outputValues);
    // Whether `result` is the kernel's driver refusing the edges asked
    // for the port (some take only one, or none on most lines), not yet
    // looked into.
    bool EdgesRefused(const Port &port, int result);
    // Which edges each watched line takes, by trying both, rising, falling,
    // then none; said once for the port.
    void FindEdges(Port &port, std::uint8_t outputValues, int refusal);
    // Asks for the port's lines but those another consumer holds (each
    // said once, naming its holder); the kernel's -errno when it refused
    // (said), -EBUSY when every line is held elsewhere.
    int RequestPort(Port &port, std::uint8_t outputValues, bool asIs, int &fd, const char *purpose);
    // The lines of Ours() whose kernel flags have `flag`; `holder` the
    // consumer of the first.
    std::uint8_t LinesWith(const Port &port, std::uint64_t flag, std::string &holder);
    // A kernel call's failure: a gone chip marks the card gone (said once).
    void Failed(int error, const Port &port, const char *what);
    std::string LineName(const Port &port, int bit) const;

    // --- Waits (gpio_card_waits.cpp) ---
    // Edge detection on every input line, and the levels to start from.
    int StartDetecting();
    void ReadState(Port &port);
    // The levels of the lines whose edges are not all reported, read again.
    void ReadUnreported(Port &port);
    // Reads the events queued on every port, so that edges of several
    // ports are put in time order together.
    int CollectEvents();
    // Whether the first event held can go: it came before the latest
    // reading of every port began, so no port can still hold an earlier one.
    bool Deliverable() const;
    // The first event held, delivered and let go.
    WaitResult DeliverHeld(int groups, std::uint8_t *data);
    void Deliver(Pending &pending, int groups, std::uint8_t *data);
    int ChipGone();

    Kernel &kernel_;
    Reporter report_;
    std::shared_ptr<Chip> chip_;
    CardLines lines_;
    std::string name_;
    std::int32_t base_ = 0;
    int groups_ = 0;
    int openError_ = 0;

    std::mutex mutex_;
    std::condition_variable abortTaken_;  // a wait took abortNext_
    bool abortNext_ = false;              // the next wait ends aborted at once
    std::chrono::steady_clock::time_point delivered_{};  // the latest interrupt's
    std::vector<Port> ports_;
    std::array<std::uint8_t, MaxGroups> modeWords_{};
    bool gone_ = false;
    bool detecting_ = false;     // input lines report edges
    bool waitPending_ = false;
    bool aborting_ = false;
    int wakeFd_ = -1;            // eventfd: AbortRequest wakes the wait
    std::deque<Pending> pending_;  // events read, in time order, not yet delivered
    std::uint64_t collectedFrom_ = 0;  // monotonic ns when the latest reading of every port began
    // Last: its thread, which drives the lines, ends before they go.
    std::unique_ptr<keldax::PulseTrains> trains_;
};

}  // namespace kgpio
