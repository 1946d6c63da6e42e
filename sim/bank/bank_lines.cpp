/*
 * Formats a printf-style message into a string sized to fit and hands it to the driver's line
 * output.
 */
#include "sim/bank/bank_lines.h"

#include "driver/library_lines.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ksim {

void SayBankLine(const char *format, ...)
{
    std::va_list arguments, again;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so the second pass needs a copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string line(std::size_t(length > 0 ? length : 0), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    keldax::LibraryLines::Lines().Say(line);
}

}  // namespace ksim
