#include "gpio/io_base.h"

#include <charconv>
#include <cstdint>

namespace kgpio {

namespace {

// From linux/ioport.h: a range of I/O ports, not memory.
constexpr std::uint64_t IOResourceIO = 0x100;
// What fits a port number; a larger start is no I/O port.
constexpr std::uint64_t MaxPort = 0xFFFF;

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

// A hex number with or without 0x at the front of `s`, which it leaves
// after the number; false when there is none.
bool TakeHex(std::string_view &s, std::uint64_t &value)
{
    s = Trimmed(s);
    if (s.starts_with("0x") || s.starts_with("0X"))
        s.remove_prefix(2);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (error != std::errc{} || end == s.data())
        return false;
    s.remove_prefix(std::size_t(end - s.data()));
    return true;
}

std::int32_t AsPort(std::uint64_t start) { return start <= MaxPort ? std::int32_t(start) : 0; }

}  // namespace

std::int32_t PCIIOBase(std::string_view resource)
{
    while (!resource.empty()) {
        std::string_view line = NextLine(resource);
        std::uint64_t start = 0, end = 0, flags = 0;
        if (TakeHex(line, start) && TakeHex(line, end) && TakeHex(line, flags) && (flags & IOResourceIO) &&
            start != 0)
            return AsPort(start);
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
        std::uint64_t start = 0;
        if (TakeHex(range, start) && range.starts_with('-'))
            return AsPort(start);
    }
    return 0;
}

}  // namespace kgpio
