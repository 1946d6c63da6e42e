// A Value Change Dump read back by GTKWave's own parser: vcd2fst converts it
// to GTKWave's FST and fst2vcd writes that out again. vcd2fst exits 0 even
// on a file that is not a dump, so the check is what comes back: the wires
// and their values, time after time.
#pragma once

#include "tests/keldaxctl/sigrok_reader.h"

#include <optional>

// The wires in their declared order and a row per time, a character per
// wire ("x,x,0", then "1,0,1", ...), repeats left out; nullopt when GTKWave's
// tools are not installed (Debian package gtkwave, from scripts/setup.sh).
// Ends the test process with a message when they refuse the file.
std::optional<ReadBack> ReadWithGTKWave(const QString &path);

// The rows as sigrok-cli shows the same dump: an unknown bit as 0.
QStringList UnknownAsZero(const QStringList &rows);
