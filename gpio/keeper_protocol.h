// What a program says to its chip's keeper (gpio/keeper_service.h) and
// what the keeper answers: one request, one answer, each a packet of a
// SOCK_SEQPACKET Unix socket. The answer carries the lines the card said
// while answering (a busy line, edges dropped), for the program to say. A
// wait that is to sleep says so first, in a packet of its own
// (KeeperPending): from then on an abort ends it, and its program sleeps
// in poll() until the answer.
#pragma once

#include "driver/line_settings.h"
#include "gpio/line_layout.h"

#include <cstddef>
#include <cstdint>

namespace kgpio {

enum class KeeperOp : std::uint32_t { Read = 1, Write, Wait, Abort, SetLine, ViewLine };

struct KeeperRequest {
    KeeperOp op = KeeperOp::Read;
    std::int32_t card = 0;  // its place among the chip's cards
    std::int64_t offset = 0;  // a register's; a line's, of SetLine and ViewLine
    std::int32_t width = 0;
    std::uint32_t value = 0;  // a write's value; a wait's groups
    KeldaxLineSettings settings = {};  // SetLine's
};

struct KeeperAnswer {
    std::uint32_t value = 0;  // a read's value; a write's or an abort's 1 or 0
    std::int32_t error = 0;   // a wait's: 0 an interrupt, else the errno; SetLine's and ViewLine's
    KeldaxLineView view = {};  // ViewLine's
    std::uint64_t dropped = 0;
    std::uint64_t at = 0;     // an interrupt's kernel time (gpio/gpio_card.h's WaitResult)
    std::uint8_t data[MaxGroups * PortsPerGroup] = {};
    std::uint32_t saidLength = 0;  // the text after the answer: lines ending in '\n'
};

inline constexpr char KeeperPending = 'P';

// The most text an answer carries; a longer one is cut at a line's end.
inline constexpr std::size_t KeeperSaidMax = 4096;
inline constexpr std::size_t KeeperAnswerMax = sizeof(KeeperAnswer) + KeeperSaidMax;

}  // namespace kgpio
