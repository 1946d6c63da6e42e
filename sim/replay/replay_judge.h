// A replay judged by keldax-replay: this process's part. keldax-replay
// listens on a socket (runner/report_channel.h) and, when it replays the
// programs a program starts, hands out the recorded processes in turn
// through a shared counter; each replaying process takes the next one at
// its first driver call and reports its turn, its first divergence and, at
// its end, the calls it left unreplayed (recording/keldax_recording.h has the
// messages). Without keldax-replay there is no judge and nothing is sent.
#pragma once

#include "sim/replay/replay_recording.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace ksim {

class ReplayJudge {
public:
    // This process's judge, or null when no keldax-replay listens or it
    // judges another process's replay.
    static std::unique_ptr<ReplayJudge> ForThisProcess();

    // When the processes take turns, the next recorded process is this
    // one's.
    void TakeTurn(ProcessChoice &choice);
    // The recording could not be had for this process: `error` says why.
    void Refused(const std::string &error, int line);
    void Loaded(const Recording &recording);
    // The first divergence, at `line` of the recording; later ones are not
    // sent. Line 0: the recording cannot be used, `text` names where.
    void Diverged(int line, const std::string &text);
    // The process ends (or its replay does): what it left unreplayed. Once.
    void Ended(const Recording &recording);

private:
    ReplayJudge() = default;

    pid_t process_ = 0;  // a child forked without exec inherits the judge but is not judged
    int turn_ = 0;
    bool diverged_ = false;
    bool ended_ = false;
};

}  // namespace ksim
