// Which event loop the UI thread runs on.
#pragma once

namespace kstartup {

// Chooses Qt's own event dispatcher over GLib's, which Debian's Qt takes by
// default: it wakes the UI thread for an interrupt's hand-off and for each
// 1 ms monitor tick with far less overhead (a storm of interrupts gets
// through half as fast again). Call before the application object exists;
// a QT_NO_GLIB already set by the user is kept.
void UseQtEventDispatcher();

}  // namespace kstartup
