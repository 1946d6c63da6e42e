// Standard input, output and error as every program starts: a program
// started with one of them closed (`>&-`, `2>&-`, `<&-`) would hand its
// number to the first file it opens, a bank's file, a recording or a
// socket, and its own text would then be written into that file.
#pragma once

namespace kstartup {

// Which of descriptors 0, 1 and 2 were closed at the start: bit N for N.
using ClosedDescriptors = unsigned;

// Opens /dev/null, read-only, on each of descriptors 0, 1 and 2 that is
// closed, so that no file of ours ever takes one, and returns which they
// were. Every
// main calls it before anything else. A program that cannot is ended at
// once with status 1: nothing it opened afterwards would be safe, and
// there may be nowhere to say why.
ClosedDescriptors GuardStandardDescriptors();

// Closes again, in a child about to exec the user's program, what was
// closed at the start: the program meets the descriptors it was given.
// Async-signal-safe.
void CloseAsGiven(ClosedDescriptors closed);

}  // namespace kstartup
