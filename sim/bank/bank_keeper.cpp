/*
 * Uses a robust mutex in the bank's memory as the sign that a keeper process lives, and launches
 * that process.
 */
#include "sim/bank/bank_keeper.h"

#include "driver/detached_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ksim {

bool TakeKeeperLease(BankMemory &memory)
{
    const int taken = pthread_mutex_trylock(&memory.keeperLease);
    // EOWNERDEAD means the last holder died with the lease; the trylock has still locked it, and
    // unlocking without pthread_mutex_consistent would make it unusable for good.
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
    const std::string keeper = keldax::BesideThisLibrary(KeeperProgram);
    if (const int failed = keldax::StartDetached(keeper, {KeeperProgram, path}, fd); failed != 0)
        std::fprintf(stderr, "keldax simulator: cannot start the bank's keeper %s: %s\n", keeper.c_str(),
                     std::strerror(failed));
}

}  // namespace ksim
