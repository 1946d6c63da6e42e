// The real kernel: ioctls on /dev/gpiochipN and its line requests, the
// device's I/O base from sysfs and /proc/ioports.
#pragma once

#include "gpio/kernel.h"

namespace kgpio {

class LinuxKernel final : public Kernel {
public:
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
};

}  // namespace kgpio
