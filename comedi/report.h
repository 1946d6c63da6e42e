// Where the library says what the programs' calls cannot: a line on
// standard error per event (a device without digital I/O, a refused
// control word, a buffer overrun). Tests catch the lines instead.
#pragma once

#include <functional>
#include <string>

namespace kcomedi {

using Reporter = std::function<void(const std::string &line)>;

// Writes "keldax-comedi: LINE\n" to standard error in one write.
void ReportToStandardError(const std::string &line);

}  // namespace kcomedi
