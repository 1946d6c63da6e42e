#include "tools/keldaxctl/driver_library.h"

#include "cards/card_texts.h"
#include "driver/driver_loader.h"
#include "tools/keldaxctl/command_error.h"

#include <string>

namespace kctl {

namespace {

const keldax::LoadedDriver &Loaded()
{
    static const keldax::LoadedDriver loaded = keldax::LoadDriverLibrary();  // once, as the loader wants
    return loaded;
}

}  // namespace

QString DriverLibraryFailure()
{
    const std::string &failure = Loaded().failure;
    if (Loaded().driver)
        return {};
    // The failure names the library's path, which is outside text.
    return QStringLiteral("cannot load the driver library: ")
           + kcards::PrintableText(QString::fromLocal8Bit(failure.data(), qsizetype(failure.size())));
}

const keldax::Driver &RequireDriverLibrary()
{
    if (const QString failure = DriverLibraryFailure(); !failure.isEmpty())
        throw CardError(failure);
    return *Loaded().driver;
}

}  // namespace kctl
