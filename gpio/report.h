// Where the library says what the programs' calls cannot: a line on
// standard error per event (a busy line, a chip gone, edges the kernel
// dropped). Tests catch the lines instead.
#pragma once

#include <functional>
#include <string>

namespace kgpio {

using Reporter = std::function<void(const std::string &line)>;

// Writes "keldax-gpio: LINE\n" to standard error in one write.
void ReportToStandardError(const std::string &line);

}  // namespace kgpio
