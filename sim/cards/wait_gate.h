// A gate at the entry of every wait, for tests that drive the simulator from
// another process and need a wait caught between its caller's last check and
// the moment it counts as pending (sim/README.md, KELDAX_SIM_WAIT_GATE).
#pragma once

namespace ksim {

// Returns at once unless KELDAX_SIM_WAIT_GATE names a FIFO; then blocks until
// the test lets the wait through. Call without the bank mutex.
void PassWaitGate();

}  // namespace ksim
