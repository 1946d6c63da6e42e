#include "sim_test_support.h"

#include "driver/keldax.h"
#include "driver/keldax_registers.h"
#include "sim/keldax_sim.h"

#include <cerrno>

namespace simtest {

WaitThread::WaitThread(std::int32_t card, std::int32_t groups)
    : future_(promise_.get_future().share()), thread_([this, card, groups] {
          WaitOutcome outcome;
          outcome.data.fill(Guard);
          errno = 0;
          outcome.result = COSWaitForIRQ(card, groups, outcome.data.data());
          outcome.error = errno;
          promise_.set_value(outcome);
      })
{
}

WaitThread::~WaitThread()
{
    if (!Finished())
        KSimSetBank("");
    thread_.join();
}

bool WaitThread::Finished() const
{
    return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::optional<WaitOutcome> WaitThread::Outcome()
{
    if (future_.wait_for(Deadline) != std::future_status::ready)
        return std::nullopt;
    return future_.get();
}

bool IsDriverError(int error)
{
    return error > 0 && error != KELDAX_ERROR_WAIT_PENDING && error != KELDAX_ERROR_ABORTED;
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
    RelOutPortL(card, keldax::RegGoDone, std::int32_t(keldax::GoMask(bit)));
}

}  // namespace simtest
