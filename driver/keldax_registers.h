// The card's register map: offsets from the card's base I/O address (what
// the "Rel" functions take) and the absolute ports the program touches.
// Every register the program, the simulated cards, the tests and the
// benchmarks name is named here.
#pragma once

#include <cstdint>

namespace keldax {

// --- Absolute ports (InPortB / OutPortB) ----------------------------------

// The system port the program probes when the driver reports no cards.
inline constexpr std::int32_t SystemPort = 0x61;
// What SystemPort reads (16 bits) when the legacy kernel driver is absent.
inline constexpr std::int32_t LegacyDriverAbsent = 0xAA55;

// Every refresh of a COS card's view writes 0 to the absolute port
// base + COSRefreshPort, as the refresh always has: cards may rely on it, so
// it belongs to the refresh, not to any one action. It is COS group 2's
// control register; the simulated cards store it and nothing else changes.
inline constexpr std::int32_t COSRefreshPort = 0x0B;

// --- Change-of-state groups ----------------------------------------------

// Group g is an 8255-like block at 4g: data ports A, B and C at 4g + 0..2
// (what an interrupt delivers, in that order), its control register at 4g + 3.
constexpr std::int32_t COSGroupPort(int group, int port) { return 4 * group + port; }
constexpr std::int32_t COSGroupControl(int group) { return 4 * group + 3; }
// Data ports A, B and C: the bytes a wait delivers per group.
inline constexpr int COSBytesPerGroup = 3;
// Control byte that makes all three ports of a group outputs.
inline constexpr std::int32_t AllPortsOutput = 0x80;

// --- Interrupt and pulse-train registers ---------------------------------

inline constexpr std::int32_t RegIRQGlobalEnable = 0x28;  // byte: 0xFF enables every source
inline constexpr std::int32_t RegIRQGlobalClear = 0x29;   // byte: a nonzero write clears every source
// The byte the pulse-train test writes to both: every source at once.
inline constexpr std::int32_t AllIRQSources = 0xFF;
inline constexpr std::int32_t RegAutoOut = 0x2D;          // byte, bit 0: writing a bank's active time starts its train
inline constexpr std::int32_t RegIRQEnables = 0x30;       // 32 bits: one enable per source
inline constexpr std::int32_t RegIRQStatus = 0x40;        // 32 bits: read the pending sources, write 1s back to clear them
inline constexpr std::int32_t RegGoDone = 0x50;           // 32 bits: write a GO mask to start trains; reads the running ones
inline constexpr std::int32_t RegReset = 0xFC;            // byte: writing ResetCommand resets the card
inline constexpr std::int32_t ResetCommand = 0x01;
// The RegAutoOut bit that turns auto-out mode on; the simulated cards test it.
inline constexpr std::int32_t AutoOutOn = 0x01;
inline constexpr std::int32_t AutoOutOff = 0x00;

// IRQ status bit of a change-of-state interrupt; bits 0..23 are the trains.
inline constexpr std::uint32_t IRQStatusCOS = 0x80000000u;
// IRQ status bit that says the train on output bit `bit` has ended; the
// simulated cards set it.
constexpr std::uint32_t IRQStatusTrainDone(int bit) { return 1u << bit; }

// --- Pulse-train banks ----------------------------------------------------

// Output bits 0..23 ("A0".."C7") each have a bank of pulse-train registers.
inline constexpr int PulseBitCount = 24;
constexpr std::int32_t PulseBank(int bit) { return 0x100 * (bit + 1); }
constexpr std::uint32_t GoMask(int bit) { return 1u << bit; }

inline constexpr std::int32_t BankPulseCount = 0x08;    // byte: pulses in the train
inline constexpr std::int32_t BankInactiveTime = 0x20;  // 16 bits: time between pulses, microseconds
inline constexpr std::int32_t BankActiveTime = 0x24;    // 16 bits: pulse width, microseconds

// The train the pulse-train test configures: 0x45 pulses, 0x0400 us active
// and 0x0800 us inactive, about 0.2 s in all.
inline constexpr std::int32_t TestPulseCount = 0x45;
inline constexpr std::int32_t TestInactiveTime = 0x0800;
inline constexpr std::int32_t TestActiveTime = 0x0400;

}  // namespace keldax
