// The names keldaxctl's dumps give a card's bits, readable in a viewer's
// channel list.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kctl {

// The module that holds a card's wires: "card0", "card1", ...
QString VCDCardScope(std::int32_t card);

// COS data, group by group (numbered from 0 as the register map counts them),
// each group's ports A, B, C bit by bit: "g0_A0".."g0_C7", "g1_A0", ...
QStringList VCDCOSBitNames(std::int32_t groups);

// The GO/DONE register's 32 bits: bits 0..23 by the output bit whose train
// they run, "GO_DONE_A0".."GO_DONE_C7", then "GO_DONE_24".."GO_DONE_31".
QStringList VCDGoDoneBitNames();

// The wire that pulses at each interrupt of a wait: "IRQ".
QString VCDIRQMarkerName();

// A watched register's bits by its offset in hexadecimal and the bit number:
// "R50_0".."R50_31" for 32 bits at 0x50, "R2D_0".."R2D_7" for 8 at 0x2D.
QStringList VCDRegisterBitNames(std::int32_t offset, int width);

}  // namespace kctl
