/*
 * Loads the driver library at the first call and keeps the outcome for the whole run, handed back
 * either as text or as a thrown CardError.
 */
#include "tools/keldaxctl/driver_library.h"

#include "driver/driver_loader.h"
#include "tools/keldaxctl/command_error.h"

#include <string>

namespace kctl {

QString DriverLibraryFailure()
{
    // A failure is kept too: later calls make no second attempt.
    static const std::string failure = keldax::LoadDriverLibrary();  // once, as the loader wants
    if (failure.empty())
        return {};
    return QStringLiteral("cannot load the driver library: ")
           + QString::fromLocal8Bit(failure.data(), qsizetype(failure.size()));
}

void RequireDriverLibrary()
{
    if (const QString failure = DriverLibraryFailure(); !failure.isEmpty())
        throw CardError(failure);
}

}  // namespace kctl
