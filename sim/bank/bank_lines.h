// What the simulator says about its bank (a bank it cannot set up, a
// recording it cannot replay or that a call diverged from), as every driver
// library says a line to the program (driver/library_lines.h).
#pragma once

namespace ksim {

// Says one line, given without its end, printf-style.
void SayBankLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ksim
