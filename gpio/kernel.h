// The kernel's GPIO character device, as the keeper's cards use it: every
// call on a chip or a line request goes through here, so the keeper's
// logic can be tested on a fake kernel, and another device (a comedi
// card's) can stand behind the same keeper.
//
// Calls return 0 (or a count or a file descriptor) on success and -errno on
// failure. File descriptors are ones poll() takes: a wait polls its line
// requests itself, beside its own eventfd (the abort's wake-up) and its
// program's socket; those two, and the keeper's sockets, are no device's
// and are used directly.
#pragma once

#include <cstdint>
#include <linux/gpio.h>
#include <string>
#include <vector>

namespace kgpio {

class Kernel {
public:
    virtual ~Kernel() = default;

    // The chips' device nodes in `dir`: the names "gpiochipN", by number.
    virtual std::vector<std::string> ChipNodes(const std::string &dir) = 0;
    // What to change when a node cannot be opened: owner, group and mode.
    virtual std::string NodeAccess(const std::string &path) = 0;
    // The device's I/O port base where the kernel shows one, else 0.
    virtual std::int32_t IOBase(const std::string &chipName) = 0;

    virtual int OpenChip(const std::string &path) = 0;
    virtual void Close(int fd) = 0;
    virtual int ChipInfo(int chipFd, gpiochip_info &info) = 0;
    virtual int LineInfo(int chipFd, gpio_v2_line_info &info) = 0;
    // Fills request.fd, a descriptor whose reads never block.
    virtual int RequestLines(int chipFd, gpio_v2_line_request &request) = 0;
    virtual int GetValues(int lineFd, gpio_v2_line_values &values) = 0;
    virtual int SetValues(int lineFd, gpio_v2_line_values &values) = 0;
    virtual int SetConfig(int lineFd, gpio_v2_line_config &config) = 0;
    // The edge events queued on a request, at most `capacity`; 0 when none.
    virtual int ReadEvents(int lineFd, gpio_v2_line_event *events, int capacity) = 0;
};

}  // namespace kgpio
