// Standard input, output and error as every program starts: a program
// started with one of them closed (`>&-`, `2>&-`, `<&-`) would hand its
// number to the first file it opens, a bank's file, a recording or a
// socket, and its own text would then be written into that file.
#pragma once

namespace kstartup {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file of ours ever takes one. Every main calls it before anything
// else. A program that cannot is ended at once with status 1: nothing it
// opened afterwards would be safe, and there may be nowhere to say why.
void GuardStandardDescriptors();

}  // namespace kstartup
