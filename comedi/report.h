// Where the library says what the programs' calls cannot: a line per event
// (a device without digital I/O, a refused control word, a buffer overrun),
// said to the program as every driver library says one
// (driver/library_lines.h). Tests catch the lines instead.
#pragma once

#include <functional>
#include <string>

namespace kcomedi {

using Reporter = std::function<void(const std::string &line)>;

// Says "keldax-comedi: LINE": on standard error, and to the program's listener.
void ReportToProgram(const std::string &line);

}  // namespace kcomedi
