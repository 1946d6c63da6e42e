/*
 * Tells whether a recorded process still runs by reading its start time from /proc and comparing
 * it with the recorded one. A start of 0 stands for no process throughout.
 */
#include "sim/cards/process_alive.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ksim {

namespace {

constexpr int StartField = 19;  // starttime, counted from the state after the name

}  // namespace

std::uint64_t ProcessStart(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold anything, spaces and ')' included.
    const std::size_t nameEnd = stat.rfind(')');
    // A file that could not be opened gives an empty string, so a vanished process ends up here.
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X")
        return 0;
    std::string field;
    // The state is field 0, so this skips fields 1 to 18 and the next read gets field 19.
    for (int i = 1; i < StartField && fields >> field; ++i) {
    }
    std::uint64_t start = 0;
    fields >> start;
    return start;
}

pid_t OwnPid()
{
    static const pid_t pid = getpid();
    return pid;
}

std::uint64_t OwnProcessStart()
{
    static const std::uint64_t start = ProcessStart(OwnPid());
    return start;
}

bool ProcessRuns(pid_t pid, std::uint64_t start)
{
    // Without the check for 0, a recorded start of 0 would match any dead pid.
    return pid > 0 && start != 0 && ProcessStart(pid) == start;
}

}  // namespace ksim
