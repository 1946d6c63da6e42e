// What the window tells screen readers and GUI automation (AT-SPI on Linux):
// a name, and where the caption says too little a description, for each
// control, and a card list whose items can be chosen. Nothing it shows changes.
#pragma once

namespace kui {

class TMainForm;

// Called once, at the end of the window's construction.
void MakeAccessible(TMainForm &form);

}  // namespace kui
