// How a program reaches its chip's keeper: at the keeper's socket in the
// user's directory (gpio/keeper_socket.h), or, when no keeper listens
// there, by starting one, keldax-gpio-keeper from this library's folder,
// detached from the program (driver/detached_program.h):
//
//     keldax-gpio-keeper CHIP-NODE SOCKET
//
// Its first process returns once the keeper listens, or once it found
// another keeper of the chip listening.
#pragma once

#include "gpio/keeper_link.h"

#include <string>

namespace kgpio {

inline constexpr char KeeperProgram[] = "keldax-gpio-keeper";

// The connector of the chip at device node `node`, named `chipName`.
KeeperLink::Connector ChipKeeper(std::string node, std::string chipName);

}  // namespace kgpio
