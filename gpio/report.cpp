#include "gpio/report.h"

#include <unistd.h>

namespace kgpio {

void ReportToStandardError(const std::string &line)
{
    const std::string text = "keldax-gpio: " + line + "\n";
    // One write, so lines of two threads never interleave; nothing to do if it fails.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace kgpio
