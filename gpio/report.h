// Where the library says what the programs' calls cannot: a line per event
// (a busy line, a chip gone, edges the kernel dropped), said to the program
// as every driver library says one (driver/library_lines.h). Tests catch
// the lines instead.
#pragma once

#include <functional>
#include <string>

namespace kgpio {

using Reporter = std::function<void(const std::string &line)>;

// Says "keldax-gpio: LINE": on standard error, and to the program's listener.
void ReportToProgram(const std::string &line);

}  // namespace kgpio
