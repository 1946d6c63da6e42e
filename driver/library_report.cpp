#include "driver/library_report.h"

#include <unistd.h>

namespace keldax {

void ReportToStandardError(const std::string &library, const std::string &line)
{
    const std::string text = library + ": " + line + "\n";
    // One write, so lines of two threads never interleave; nothing to do if it fails.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace keldax
