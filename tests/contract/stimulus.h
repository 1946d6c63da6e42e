// The test bench around card 0: moves its input lines and sees its output
// lines from outside the driver, the way a probe and a signal source would,
// so that one test checks any driver library against the same lines.
#pragma once

#include "driver/keldax_functions.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace contract {

// Card 0's lines are numbered as its ports hold them: line 24g + 8p + b is
// bit b of port p (A, B, C) of COS group g.
inline constexpr int LinesPerGroup = 24;

class Stimulus {
public:
    virtual ~Stimulus() = default;

    // Every input line of card 0 low; empty when done, else why not.
    virtual std::string Reset() = 0;
    virtual bool SetInput(int line, bool high) = 0;
    // The level the card drives the line to; nothing when it cannot be seen.
    virtual std::optional<bool> Output(int line) = 0;
    // Whether a COSWaitForIRQ made on thread `tid` is blocked, waiting.
    virtual bool WaitPending(pid_t tid) = 0;
    // Takes card 0 away, as unplugging it would.
    virtual bool RemoveCard() = 0;
};

// The bench KELDAX_CONTRACT_STIMULUS names: `sim` (unset too) moves the
// simulated card's inputs through its control functions and sees its
// outputs through `driver`; `gpio-sim:DIR`
// the lines of the kernel's gpio-sim device whose configfs directory is
// DIR; `comedi-fake:LIBRARY` the fake comedi device of that library;
// `comedi-sim:DIR` the simulated comedi card whose debugfs directory is DIR.
// Nothing, with `error` set, when it cannot be had.
std::unique_ptr<Stimulus> MakeStimulus(const keldax::Driver &driver, std::string &error);

std::unique_ptr<Stimulus> MakeSimStimulus(const keldax::Driver &driver, std::string &error);
std::unique_ptr<Stimulus> MakeGpioSimStimulus(const std::string &configDir, std::string &error);
// The fake comedi device of the comedi library built on a fake comedilib
// (tests/comedi), moved through that library's own functions.
std::unique_ptr<Stimulus> MakeComediFakeStimulus(const std::string &library, std::string &error);
// The VM's simulated comedi card, whose debugfs directory is `dir`.
std::unique_ptr<Stimulus> MakeComediSimStimulus(const std::string &dir, std::string &error);

// Whether thread `tid` of this process is blocked in one of the calls that
// wait for a file to become readable.
bool BlockedInPoll(pid_t tid);

}  // namespace contract
