// How a driver library for real cards says what the programs' calls cannot:
// a line on standard error per event, named for the library.
#pragma once

#include <string>

namespace keldax {

// Writes "LIBRARY: LINE\n" to standard error in one write.
void ReportToStandardError(const std::string &library, const std::string &line);

}  // namespace keldax
