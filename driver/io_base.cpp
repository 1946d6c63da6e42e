#include "driver/io_base.h"

#include "driver/keldax_digits.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace keldax {

namespace {

// From linux/ioport.h: a range of I/O ports, not memory.
constexpr std::uint64_t IOResourceIO = 0x100;
// What fits a port number; a larger start is no I/O port.
constexpr std::uint64_t MaxPort = 0xFFFF;
// What the kernel's 64-bit fields hold; a longer number reads as its maximum.
constexpr std::uint64_t LargestNumber = UINT64_MAX - 1;

std::string_view NextLine(std::string_view &text)
{
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The hex number (0x optional) that starts `s`, ended by a blank, a '-' or
// the end; `s` is left after it. Nothing when there is none.
std::optional<std::uint64_t> TakeHex(std::string_view &s)
{
    s = Trimmed(s);
    const std::string_view number = s.substr(0, s.find_first_of(" \t-"));
    const auto value = keldax::ReadHex(number, LargestNumber);
    if (value)
        s.remove_prefix(number.size());
    return value;
}

std::int32_t AsPort(std::uint64_t start) { return start <= MaxPort ? std::int32_t(start) : 0; }

std::string FileText(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::int32_t PCIIOBase(std::string_view resource)
{
    while (!resource.empty()) {
        std::string_view line = NextLine(resource);
        const auto start = TakeHex(line);
        const auto end = TakeHex(line);
        const auto flags = TakeHex(line);
        if (start && end && flags && (*flags & IOResourceIO) && *start != 0)
            return AsPort(*start);
    }
    return 0;
}

std::int32_t ClaimedIOBase(std::string_view ioports, std::string_view device)
{
    while (!ioports.empty()) {
        const std::string_view line = NextLine(ioports);
        const std::size_t colon = line.find(" : ");
        if (colon == std::string_view::npos || Trimmed(line.substr(colon + 3)) != device)
            continue;
        std::string_view range = line.substr(0, colon);
        const auto start = TakeHex(range);
        if (start && range.starts_with('-'))
            return AsPort(*start);
    }
    return 0;
}

std::int32_t DeviceIOBase(const std::string &sysfsEntry, const std::string &claimedName)
{
    char resolved[PATH_MAX];
    if (!realpath(sysfsEntry.c_str(), resolved))
        return 0;
    const std::string ioports = FileText("/proc/ioports");
    if (!claimedName.empty())
        if (const std::int32_t base = ClaimedIOBase(ioports, claimedName); base != 0)
            return base;
    std::string device = resolved;
    for (;;) {
        const std::size_t slash = device.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return 0;
        device.erase(slash);
        if (device == "/sys/devices")
            return 0;
        if (const std::int32_t base = PCIIOBase(FileText(device + "/resource")); base != 0)
            return base;
        if (const std::int32_t base = ClaimedIOBase(ioports, device.substr(device.rfind('/') + 1)); base != 0)
            return base;
    }
}

}  // namespace keldax
