// Our simulated bank's library, loaded by its own path (runner/own_library.h)
// and called through its own symbols: keldax-sim drives only our simulated
// cards, so neither LD_LIBRARY_PATH nor LD_PRELOAD may put another
// libkeldax.so (a vendor's driver) in its place, nor a recorder in front of it.
#pragma once

#include "driver/keldax.h"
#include "sim/keldax_sim.h"

namespace ksimcmd {

struct Simulator {
    decltype(&::GetNumCards) GetNumCards;
    decltype(&::QueryCardInfo) QueryCardInfo;
    decltype(&::InPortB) InPortB;
    decltype(&::RelInPortB) RelInPortB;
    decltype(&::KSimSetInputs) KSimSetInputs;
    decltype(&::KSimInjectIRQ) KSimInjectIRQ;
    decltype(&::KSimSetAutoIRQ) KSimSetAutoIRQ;
    decltype(&::KSimAutoIRQRate) KSimAutoIRQRate;
    decltype(&::KSimIRQsDelivered) KSimIRQsDelivered;
    decltype(&::KSimPendingWaits) KSimPendingWaits;
    decltype(&::KSimBankFile) KSimBankFile;
    decltype(&::KSimLiveBanks) KSimLiveBanks;
};

// Loaded at the first use; throws CommandError (status 1) naming the file
// and why when it cannot be.
const Simulator &Sim();

}  // namespace ksimcmd
