#include "gpio/keeper_start.h"

#include "driver/detached_program.h"
#include "gpio/keeper_socket.h"

#include <cerrno>
#include <cstring>

namespace kgpio {

KeeperLink::Connector ChipKeeper(std::string node, std::string chipName)
{
    return [node = std::move(node), chipName = std::move(chipName)](std::string &why) {
        const std::string directory = KeeperDirectory(why);
        if (directory.empty())
            return -EACCES;
        const std::string socket = KeeperSocketPath(directory, chipName);
        int fd = ConnectTo(socket);
        if (fd != -ENOENT && fd != -ECONNREFUSED) {
            if (fd < 0)
                why = socket + ": " + std::strerror(-fd);
            return fd;
        }
        const std::string keeper = keldax::BesideThisLibrary(KeeperProgram);
        if (const int failed = keldax::StartDetached(keeper, {KeeperProgram, node, socket}, -1); failed != 0) {
            why = "cannot start " + keeper + ": " + std::strerror(failed);
            return -failed;
        }
        fd = ConnectTo(socket);
        if (fd < 0)
            why = keeper + " does not listen at " + socket + ": " + std::strerror(-fd);
        return fd;
    };
}

}  // namespace kgpio
