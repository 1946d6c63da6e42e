// The kernel's GPIO character device, as the cards use it: every call the
// library makes to the kernel goes through here, so the mapping from
// registers to lines can be tested on a fake kernel.
//
// Calls return 0 (or a count or a file descriptor) on success and -errno on
// failure. File descriptors are ones poll() takes: the cards wait on line
// requests themselves.
#pragma once

#include <cstdint>
#include <linux/gpio.h>
#include <string>
#include <vector>

namespace kgpio {

// Whose waits' sockets these are (driver/wait_socket.h).
inline constexpr const char *WaitSocketLibrary = "keldax-gpio";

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

    // A pending wait's socket, where other programs find it
    // (gpio/wait_socket.h); `card` names the card on its chip.
    virtual int BindWaitSocket(const std::string &card) = 0;
    virtual bool ReadAbort(int socketFd) = 0;
    virtual bool SendAbort(const std::string &card) = 0;
};

}  // namespace kgpio
