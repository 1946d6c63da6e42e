/*
 * Tells from the bank's keeperLease mutex whether a keeper lives, and starts one on the bank's
 * open file.
 */
#include "sim/bank/keeper_start.h"

#include "sim/bank/bank_lines.h"

#include "driver/detached_program.h"

#include <cerrno>
#include <cstring>

namespace ksim {

bool TakeKeeperLease(BankMemory &memory)
{
    const int taken = pthread_mutex_trylock(&memory.keeperLease);
    // Unlocked without this, a dead keeper's lease would fail each later trylock with
    // ENOTRECOVERABLE, which KeeperRuns would take for a running keeper.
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
        SayBankLine("keldax simulator: cannot start the bank's keeper %s: %s", keeper.c_str(), std::strerror(failed));
}

}  // namespace ksim
