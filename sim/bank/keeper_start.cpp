#include "sim/bank/keeper_start.h"

#include "sim/bank/bank_lines.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char **environ;

namespace ksim {

namespace {

// The bank's file as the keeper finds it (tools/keldax-keeper/main.cpp).
constexpr int KeeperBankFile = 3;

// KeeperProgram beside the file this code was loaded from, as an absolute
// path: the keeper starts in /.
std::string KeeperPath()
{
    static const char here = 0;
    Dl_info info{};
    char folder[PATH_MAX];
    if (!dladdr(&here, &info) || !info.dli_fname || !realpath(info.dli_fname, folder))
        return KeeperProgram;
    std::string path(folder);
    path.erase(path.rfind('/') + 1);
    return path + KeeperProgram;
}

// This program's environment without its preloads: the keeper loads no
// driver library, and a recorder preloaded into it would record it.
std::vector<char *> KeeperEnvironment()
{
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);
    return environment;
}

}  // namespace

bool TakeKeeperLease(BankMemory &memory)
{
    const int taken = pthread_mutex_trylock(&memory.keeperLease);
    if (taken == EOWNERDEAD)
        pthread_mutex_consistent(&memory.keeperLease);
    return taken == 0 || taken == EOWNERDEAD;
}

bool KeeperRuns(BankMemory &memory)
{
    if (!TakeKeeperLease(memory))
        return true;
    pthread_mutex_unlock(&memory.keeperLease);
    return false;
}

void StartKeeper(int fd, const std::string &path)
{
    // All is made here: between its start and its exec the new process
    // runs only the C library's posix_spawn, which is safe beside this
    // program's other threads.
    const std::string keeper = KeeperPath();
    std::vector<char *> environment = KeeperEnvironment();
    char *const arguments[] = {const_cast<char *>(KeeperProgram), const_cast<char *>(path.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, fd, KeeperBankFile);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&files, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, STDIN_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&files, KeeperBankFile + 1);
    posix_spawn_file_actions_addchdir_np(&files, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int failed = posix_spawn(&child, keeper.c_str(), &files, &attributes, arguments, environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) {
        SayBankLine("keldax simulator: cannot start the bank's keeper %s: %s", keeper.c_str(), std::strerror(failed));
        return;
    }
    // Its first process only forks the keeper and ends.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace ksim
