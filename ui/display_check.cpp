#include "ui/display_check.h"

#include <cstdlib>
#include <cstring>

namespace kui {

namespace {

bool IsSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

bool PlatformArgument(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform"))
            return true;
    return false;
}

} // namespace

const char NoDisplayMessage[] =
    "keldax_sample: needs a display (X11 or Wayland); run it headless with "
    "QT_QPA_PLATFORM=offscreen, or use keldaxctl, which needs none\n";

bool DisplayMissing(int argc, char *argv[])
{
    if (PlatformArgument(argc, argv) || IsSet("QT_QPA_PLATFORM"))
        return false;
    return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

}  // namespace kui
