// A Value Change Dump read back by sigrok-cli, as a waveform viewer reads it.
#pragma once

#include <QString>
#include <QStringList>

struct ReadBack {
    QStringList channels;
    QStringList rows;  // "0,1,...", a bit per channel; repeats left out
};

// Idle stretches squeezed to one sample, so each change is one row. Ends
// the test process with a message when sigrok-cli is missing or refuses the
// file.
ReadBack ReadWithSigrok(const QString &path);
