// How a subcommand fails: the programs' one CommandError and exit statuses
// (tools/common), made here from Qt's text.
#pragma once

#include "tools/common/command_error.h"

#include <QString>

namespace kctl {

using ktools::CommandError;
using ktools::ExitStatus;
using enum ktools::ExitStatus;

inline CommandError UsageError(const QString &message)
{
    return ktools::UsageError(message.toStdString());
}

inline CommandError CardError(const QString &message)
{
    return ktools::CardError(message.toStdString());
}

}  // namespace kctl
