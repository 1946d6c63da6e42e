#pragma once

namespace kui {

// Without a display Qt's default platform plugin aborts with a hint to
// reinstall the application. This tells the missing display apart before
// QApplication starts, so main() can say what is wrong in one line.
// A platform chosen with -platform or QT_QPA_PLATFORM is taken as given.
bool DisplayMissing(int argc, char *argv[]);

// True on a platform that shows nothing (offscreen, minimal): nobody
// could answer a box there.
bool Headless(int argc, char *argv[]);

extern const char NoDisplayMessage[];

}  // namespace kui
