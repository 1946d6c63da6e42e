// A card's base address: the I/O ports the kernel gave the device behind a
// GPIO chip or a comedi device, read from the texts the kernel shows. 0
// means "no I/O base": the device has none (USB, board GPIO, a simulated
// device) or the kernel hides it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keldax {

// The start of the first I/O port range in a PCI device's sysfs "resource"
// file (lines "start end flags" in hex), 0 if it has none.
std::int32_t PCIIOBase(std::string_view resource);

// The start of the range /proc/ioports gives the device named `device`, as
// ISA drivers (base=) claim theirs; 0 if none. The kernel shows readers
// without CAP_SYS_ADMIN every range as 0.
std::int32_t ClaimedIOBase(std::string_view ioports, std::string_view device);

// The I/O base of the device a sysfs entry (a link such as
// /sys/bus/gpio/devices/gpiochip0) stands for: its own device, then its
// parents, a PCI function's I/O BAR or the ports an ISA driver claimed
// under the device's name; also the ports claimed under `claimedName`
// (a driver that claims them under its board's name), when given.
std::int32_t DeviceIOBase(const std::string &sysfsEntry, const std::string &claimedName = {});

}  // namespace keldax
