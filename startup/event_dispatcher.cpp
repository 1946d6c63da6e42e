#include "startup/event_dispatcher.h"

#include <QByteArray>
#include <QtGlobal>

namespace kirq {

void UseQtEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}

}  // namespace kirq
