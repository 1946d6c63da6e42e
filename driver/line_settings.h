// What a bench asks of single lines beside the registers: bias, active-low,
// drive and debounce, and a line as the kernel shows it. The twelve
// functions cannot carry these, so a driver library with lines of its own
// (the GPIO library) exports the two functions below, which a program finds
// through driver/driver_identity.h; a library without them (the simulator)
// has no such settings.
#pragma once

#include <cstdint>

extern "C" {

enum KeldaxBias : int32_t { KeldaxBiasAsIs = 0, KeldaxBiasPullUp, KeldaxBiasPullDown, KeldaxBiasOff };
enum KeldaxDrive : int32_t { KeldaxDrivePushPull = 0, KeldaxDriveOpenDrain, KeldaxDriveOpenSource };

// A line's settings as the driver keeps them for every program.
struct KeldaxLineSettings {
    int32_t bias;       // KeldaxBias
    int32_t activeLow;  // 0 or 1
    int32_t drive;      // KeldaxDrive; used while the line is an output
    uint32_t debounceMicroseconds;  // 0: none; used while the line is an input
};

// A line as the kernel shows it, and the settings kept for it.
struct KeldaxLineView {
    char name[32];      // the line's name on its chip, "" when it has none
    char consumer[32];  // who holds it, "" when nobody does
    uint32_t chipOffset;  // the line's number on its chip
    int32_t used;
    int32_t output;
    struct KeldaxLineSettings kernel;  // what the kernel reports now
    struct KeldaxLineSettings kept;    // what the driver applies whenever it holds the line
};

// Line `line` (24g + 8p + b, as the registers number it) of `card`: 1 when
// its settings are now `settings` and applied, else 0 with errno (EINVAL a
// bad value, ERANGE no such line, EBUSY held by another consumer, as the
// driver says in a line of its own).
typedef int32_t (*KeldaxSetLineFunction)(int32_t card, int32_t line, const struct KeldaxLineSettings *settings);
// 1 with `view` filled, else 0 with errno (ERANGE no such line).
typedef int32_t (*KeldaxLineViewFunction)(int32_t card, int32_t line, struct KeldaxLineView *view);
}

// Beside the C type, where its uses find it.
inline bool operator==(const KeldaxLineSettings &a, const KeldaxLineSettings &b)
{
    return a.bias == b.bias && a.activeLow == b.activeLow && a.drive == b.drive &&
           a.debounceMicroseconds == b.debounceMicroseconds;
}

namespace keldax {

inline constexpr const char *SetLineSymbol = "KeldaxSetLineSettings";
inline constexpr const char *LineViewSymbol = "KeldaxViewLine";

}  // namespace keldax
