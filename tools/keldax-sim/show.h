// keldax-sim show: the bank, where it lives, and each card's state.
#pragma once

namespace ksimcmd {

int Show();

}  // namespace ksimcmd
