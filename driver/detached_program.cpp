#include "driver/detached_program.h"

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

extern char **environ;

namespace keldax {

namespace {

constexpr int HandedOver = 3;

std::vector<char *> EnvironmentWithoutPreloads()
{
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);
    return environment;
}

}  // namespace

std::string BesideThisLibrary(const std::string &program)
{
    static const char here = 0;
    Dl_info info{};
    char folder[PATH_MAX];
    if (!dladdr(&here, &info) || !info.dli_fname || !realpath(info.dli_fname, folder))
        return program;
    std::string path(folder);
    path.erase(path.rfind('/') + 1);
    return path + program;
}

int StartDetached(const std::string &path, const std::vector<std::string> &arguments, int handOver)
{
    // All is made here: between its start and its exec the new process
    // runs only the C library's posix_spawn, which is safe beside this
    // program's other threads.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> environment = EnvironmentWithoutPreloads();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (handOver >= 0)
        posix_spawn_file_actions_adddup2(&files, handOver, HandedOver);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&files, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, STDIN_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&files, handOver >= 0 ? HandedOver + 1 : HandedOver);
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
    const int failed = posix_spawn(&child, path.c_str(), &files, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0)
        return failed;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

}  // namespace keldax
