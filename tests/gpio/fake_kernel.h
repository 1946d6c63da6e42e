// A kernel GPIO character device in memory, for tests of the cards' mapping
// without GPIO hardware: chips of lines with levels and directions, line
// requests with the kernel's rules (one holder per line, flags and output
// values per line, the kernel's check of a line's flags, active-low levels,
// debounce periods, edge events with sequence numbers), and what a test does
// from outside: a level changed, a line held by another program, a chip
// the user may not open, a chip unplugged, events the kernel dropped.
//
// Request descriptors are the read ends of real pipes, so the cards poll
// them as they poll the kernel's: an event queued or a chip gone makes one
// readable, or, as some kernels do, hangs it up without an error to read.
#pragma once

#include "gpio/kernel.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kgpiotest {

class FakeKernel final : public kgpio::Kernel {
public:
    FakeKernel() = default;
    ~FakeKernel() override;

    // --- The test's side ---
    // A chip "gpiochipN" (N its place) of `lines` lines, all inputs at 0.
    int AddChip(const std::string &label, unsigned lines, std::int32_t base = 0);
    void Deny(int chip);                                // opening it fails with EACCES
    void HoldElsewhere(int chip, unsigned line, const std::string &consumer);
    void SetLevel(int chip, unsigned line, bool level);           // no event
    void SetDirection(int chip, unsigned line, bool output);      // as another program left it
    // Which edges a line's interrupt takes, as card drivers differ: any
    // (gpio-sim); rising only; one edge but not both; both only, each event
    // labelled by the level the kernel reads when it gets to it (the
    // latest of the edges made at once); no interrupt at all. A request of
    // other edges fails: EINVAL, or for a line without an interrupt ENODEV.
    enum class EdgeSupport { Any, RisingOnly, OneOnly, BothOnly, None };
    void SetEdgeSupport(int chip, unsigned line, EdgeSupport support);
    // Edges on input lines, all at once: their levels, and an event for
    // each edge a request watches, stamped `timestampNs` or, 0, with the
    // monotonic clock's time as the kernel stamps them.
    struct EdgeAt {
        unsigned line;
        bool rising;
        std::uint64_t timestampNs;
    };
    void Edges(int chip, const std::vector<EdgeAt> &edges);
    // Runs `edges` once, as the next read of the events of the request
    // holding `line` begins: edges that come while a reader goes from one
    // request to the next.
    void EdgesAtNextRead(int chip, unsigned line, std::function<void()> edges);
    // The kernel drops the next `count` events of the request holding `line`.
    void DropEvents(int chip, unsigned line, std::uint64_t count);
    // Unplugged: reads of its requests fail with ENODEV and wake their
    // readers; or, as some kernels do, they hang up and read no event and no
    // error; or they wake no reader at all, and only the chip's answers say
    // it is gone.
    enum class Unplug { Fails, HangsUp, WakesNoReader };
    void Remove(int chip, Unplug unplug = Unplug::Fails);

    // The physical level, whatever active-low makes of it.
    bool Level(int chip, unsigned line);
    bool Output(int chip, unsigned line);
    // The flags and debounce period of our request holding `line` (0: none).
    std::uint64_t Flags(int chip, unsigned line);
    std::uint32_t Debounce(int chip, unsigned line);
    // Whether `line` is held by our requests with both edges watched.
    bool Watched(int chip, unsigned line);
    int SetValuesCalls();
    int GetValuesCalls();
    int ReadEventsCalls();
    // Whether any request of ours holds `line`.
    bool Held(int chip, unsigned line);

    // --- The kernel's side ---
    std::vector<std::string> ChipNodes(const std::string &dir) override;
    std::string NodeAccess(const std::string &path) override;
    std::int32_t IOBase(const std::string &chipName) override;
    int OpenChip(const std::string &path) override;
    void Close(int fd) override;
    int ChipInfo(int chipFd, gpiochip_info &info) override;
    int LineInfo(int chipFd, gpio_v2_line_info &info) override;
    int RequestLines(int chipFd, gpio_v2_line_request &request) override;
    int GetValues(int lineFd, gpio_v2_line_values &values) override;
    int SetValues(int lineFd, gpio_v2_line_values &values) override;
    int SetConfig(int lineFd, gpio_v2_line_config &config) override;
    int ReadEvents(int lineFd, gpio_v2_line_event *events, int capacity) override;

private:
    struct Line {
        bool level = false;
        bool output = false;
        std::string holder;  // another program's consumer name
        int request = -1;    // our request's fd
        std::uint64_t flags = 0;
        EdgeSupport edges = EdgeSupport::Any;
        std::uint32_t debounce = 0;
    };
    struct Chip {
        std::string label;
        std::vector<Line> lines;
        std::int32_t base = 0;
        bool denied = false;
        bool gone = false;
        bool hungUp = false;
    };
    struct Request {
        int chip = 0;
        int writeEnd = -1;  // of the pipe whose read end is the request
        std::vector<std::uint32_t> offsets;
        std::deque<gpio_v2_line_event> events;
        std::uint64_t seqno = 0;
        std::string consumer;
    };
    // Each line's flags as `config` gives them, in the request's order.
    static std::vector<std::uint64_t> LineFlags(const Request &request, const gpio_v2_line_config &config);
    // 0, or the error of a line whose interrupt does not take its edges.
    static int EdgesTaken(const Chip &chip, const Request &request, const gpio_v2_line_config &config);
    // -EINVAL, as the kernel answers, for flags it refuses; then nothing changes.
    int Configure(Chip &chip, const Request &request, const gpio_v2_line_config &config);
    static void Signal(const Request &request);

    std::mutex mutex_;
    std::vector<Chip> chips_;
    std::map<int, int> chipFds_;  // fd -> chip
    std::map<int, Request> requests_;
    std::map<int, std::function<void()>> atNextRead_;  // request fd -> edges
    int setValuesCalls_ = 0;
    int getValuesCalls_ = 0;
    int readEventsCalls_ = 0;
};

}  // namespace kgpiotest
