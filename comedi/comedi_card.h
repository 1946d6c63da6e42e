// One card: the digital channels of a comedi device (its DIO, DI and DO
// subdevices, in subdevice order) behind the registers of a COS card
// (driver/ppi_registers.h); at most five groups, 120 channels.
//
// Comedi keeps a device's directions and outputs between programs, so the
// control register reads the directions the device has now, and a card
// keeps what was written across programs. Nothing is driven until a
// control word makes a DIO channel an output; DI channels stay inputs and
// DO channels outputs, and a control word that asks otherwise is refused.
//
// Interrupts: each scan of an async command on the device's read
// subdevice is one interrupt, its COS data the ports' levels read right
// after the scan arrived. The command starts with the card's first wait
// and goes on between waits: a scan while no wait is pending is held in
// comedi's buffer for the next one.
//
// Pulse trains (driver/pulse_trains.h) run on the bit's output channel, on
// a thread of this card: in the program that started them, which must
// stay for them to end.
//
// Thread safety: every method may be called from any thread; a wait sleeps
// without the card's lock, so the others go on while it is pending.
#pragma once

#include "comedi/comedilib.h"
#include "comedi/report.h"
#include "driver/ppi_registers.h"
#include "driver/pulse_trains.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kcomedi {

// How a wait ended: 0 with an interrupt, else the errno; `dropped` 1 when
// scans were lost before that interrupt.
struct WaitResult {
    int error = 0;
    std::uint64_t dropped = 0;  // 1 when the buffer overran
};

// A digital channel of the device, as the card shows it.
struct Channel {
    int subdevice = 0;
    unsigned index = 0;  // on its subdevice
    int type = COMEDI_SUBD_DIO;
};

class Card {
public:
    // A card of an opened device, which it closes.
    Card(Comedilib &comedi, Reporter report, int device, std::vector<Channel> channels, std::string name,
         std::int32_t base, std::string waitName);
    // A device that could not be opened: listed by `name`, which says why;
    // every call fails with `error`.
    Card(Comedilib &comedi, Reporter report, std::string name, int error);
    ~Card();
    Card(const Card &) = delete;
    Card &operator=(const Card &) = delete;

    bool Query(std::int32_t *deviceId, std::int32_t *base, std::int32_t *nameSize, char *name);
    int Groups() const { return groups_; }

    // Little-endian access of 1, 2 or 4 bytes, a register per byte: data
    // ports, control registers, the pulse-train registers, and all ones
    // for registers the card does not have. A write is false when the
    // device or the card refused it.
    std::uint32_t Read(std::int64_t offset, int width);
    bool Write(std::int64_t offset, int width, std::uint32_t value);

    // COSWaitForIRQ; `groups` is 1..5, `data` non-null.
    WaitResult Wait(int groups, std::uint8_t *data);
    // True when it ended a pending wait, of this program or another.
    bool Abort();

private:
    struct Port {
        std::vector<std::size_t> channels;  // into channels_, bit by bit
        int group = 0;
        int index = 0;  // A 0, B 1, C 2
        bool inputWriteReported = false;
        std::uint8_t Present() const { return std::uint8_t((1u << channels.size()) - 1); }
    };

    // --- Registers (comedi_card.cpp) ---
    bool Usable() const { return device_ >= 0 && !gone_; }
    // A call's failure: a device gone marks the card gone (said once).
    void Failed(int error, const std::string &what);
    Port &PortOf(int group, int port) { return ports_[std::size_t(group * keldax::PortsPerGroup + port)]; }
    std::uint8_t Outputs(const Port &port);
    std::uint8_t ReadPort(const Port &port);
    // Sets the port's channels in `mask` to `value`; false when refused.
    bool SetPort(const Port &port, std::uint8_t mask, std::uint8_t value);
    bool WritePort(Port &port, std::uint8_t value, std::uint8_t mask);
    std::uint8_t ModeWord(int group);
    bool WriteControl(int group, std::uint8_t word);
    std::string PortName(const Port &port) const;

    // --- Waits (comedi_card_waits.cpp) ---
    int StartCommand();
    // Reads what the command delivered; whole scans become held interrupts.
    int CollectScans();
    // The first scan held, delivered with the ports' levels now.
    WaitResult DeliverHeld(int groups, std::uint8_t *data);

    Comedilib &comedi_;
    Reporter report_;
    int device_ = -1;
    std::vector<Channel> channels_;
    std::string name_;
    std::int32_t base_ = 0;
    std::string waitName_;
    int groups_ = 0;
    int openError_ = 0;
    bool gone_ = false;
    int readSubdevice_ = -1;
    std::size_t scanBytes_ = 0;

    std::mutex mutex_;
    std::vector<Port> ports_;
    bool running_ = false;       // the command runs
    bool waitPending_ = false;
    bool aborting_ = false;
    int wakeFd_ = -1;            // eventfd: AbortRequest wakes the wait
    std::vector<std::uint8_t> partial_;  // a scan's first bytes
    std::deque<bool> held_;      // scans read, not yet delivered: whether scans were lost before each
    bool overrun_ = false;       // lost scans before the next one read
    // Last: its thread, which drives the channels, ends before they go.
    std::unique_ptr<keldax::PulseTrains> trains_;
};

}  // namespace kcomedi
