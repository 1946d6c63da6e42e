/*
 * Gives the tests a fresh bank, a way to end blocked waits, and pulse trains started by register
 * writes.
 */
#include "tests/sim/sim_test_support.h"

#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"

namespace simtest {

// The card does not matter, as a new bank ends the waits of all cards.
void EndByNewBank(std::int32_t)
{
    KSimSetBank("");
}

bool SetFreshDefaultBank()
{
    KSimRecordCalls(0);
    return KSimSetBank("") != 0;
}

void StartTrain(std::int32_t card, int bit, std::int32_t count, std::int32_t inactive, std::int32_t active)
{
    const std::int32_t bank = keldax::PulseBank(bit);
    RelOutPortB(card, bank + keldax::BankPulseCount, count);
    RelOutPort(card, bank + keldax::BankInactiveTime, inactive);
    RelOutPort(card, bank + keldax::BankActiveTime, active);
    // GO comes last: the train needs its count and times in place.
    RelOutPortL(card, keldax::RegGoDone, std::int32_t(keldax::GoMask(bit)));
}

}  // namespace simtest
