/*
 * Decides from the command line and the environment alone whether a window could open and whether
 * anyone would see it, so it works before QApplication exists. Both answers start from
 * ChosenPlatform.
 */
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

// The platform named with -platform or QT_QPA_PLATFORM, null when none is.
const char *ChosenPlatform(int argc, char *argv[])
{
    // The first option found wins over the environment. A trailing -platform without a value gives
    // an empty string, not null, so it still counts as chosen.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform"))
            return i + 1 < argc ? argv[i + 1] : "";
    const char *value = std::getenv("QT_QPA_PLATFORM");
    return value && *value ? value : nullptr;
}

bool Named(const char *platform, const char *name)
{
    const std::size_t length = std::strlen(name);
    // Options may follow a colon, but a longer name is no match: "minimal" does not match
    // "minimalegl".
    return !std::strncmp(platform, name, length) && (platform[length] == '\0' || platform[length] == ':');
}

} // namespace

const char NoDisplayMessage[] =
    "keldax_sample: needs a display (X11 or Wayland); run it headless with "
    "QT_QPA_PLATFORM=offscreen, or use keldaxctl, which needs none\n";

bool DisplayMissing(int argc, char *argv[])
{
    if (ChosenPlatform(argc, argv))
        return false;
    return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

bool Headless(int argc, char *argv[])
{
    const char *platform = ChosenPlatform(argc, argv);
    return platform && (Named(platform, "offscreen") || Named(platform, "minimal"));
}

}  // namespace kui
