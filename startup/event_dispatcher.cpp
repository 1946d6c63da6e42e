/*
 * Steers Qt's event loop choice through the process environment.
 */
#include "startup/event_dispatcher.h"

#include <cstdlib>

namespace kstartup {

void UseQtEventDispatcher()
{
    // Overwrite 0: even an existing empty value stays.
    setenv("QT_NO_GLIB", "1", 0);
}

}  // namespace kstartup
