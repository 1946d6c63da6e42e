// Whether a thread waits in the driver: blocked in a call that waits for a
// file, as every driver library's wait is.
#include "tests/contract/stimulus.h"

#include <array>
#include <fstream>
#include <string>
#include <sys/syscall.h>

namespace contract {

bool BlockedInPoll(pid_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(file >> number))
        return false;  // "running"
    constexpr std::array<long, 7> waiting{SYS_poll,       SYS_ppoll,       SYS_select,     SYS_pselect6,
                                          SYS_epoll_wait, SYS_epoll_pwait, SYS_epoll_pwait2};
    for (long call : waiting)
        if (number == call)
            return true;
    return false;
}

}  // namespace contract
