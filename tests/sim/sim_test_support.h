// What the simulated-bank tests share: waits on threads of their own, the
// bank each test starts from, and a pulse train started as the window does.
#pragma once

#include "tests/linked_driver.h"
#include "tests/wait_thread.h"

#include <cstdint>

namespace simtest {

using waittest::Deadline;
using waittest::DeadlineMs;
using waittest::Guard;
using waittest::IsDriverError;
using waittest::WaitOutcome;

// Ends a wait still blocked when its WaitThread goes by replacing the bank.
void EndByNewBank(std::int32_t card);

// One COSWaitForIRQ on its own thread (tests/wait_thread.h), ended, if still
// blocked when it goes, by replacing the bank.
class WaitThread : public waittest::WaitThread {
public:
    WaitThread(std::int32_t card, std::int32_t groups)
        : waittest::WaitThread(keldaxtest::LinkedDriver(), card, groups, EndByNewBank)
    {
    }
};

// The default bank with the call record off, as every test starts.
bool SetFreshDefaultBank();

// Sets the bank of output bit `bit` (pulse count, inactive and active times
// in microseconds) and writes its GO bit.
void StartTrain(std::int32_t card, int bit, std::int32_t count, std::int32_t inactive, std::int32_t active);

}  // namespace simtest
