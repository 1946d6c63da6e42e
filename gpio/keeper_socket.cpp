#include "gpio/keeper_socket.h"

#include "driver/above_standard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kgpio {

namespace {

// A socket for `path`, and `path` as its address; -errno when none.
int SocketFor(const std::string &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -ENAMETOOLONG;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = keldax::AboveStandard(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    return fd < 0 ? -errno : fd;
}

// Why `directory` is not only this user's, or empty when it is.
std::string Unsafe(const std::string &directory)
{
    struct stat status {};
    if (lstat(directory.c_str(), &status) != 0)
        return directory + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return directory + " is no directory";
    if (status.st_uid != getuid())
        return directory + " belongs to user " + std::to_string(status.st_uid);
    if ((status.st_mode & 077) != 0)
        return directory + " is open to other users";
    return {};
}

}  // namespace

std::string KeeperDirectory(std::string &error)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string directory = runtime && *runtime && Unsafe(runtime).empty()
                                      ? std::string(runtime) + "/keldax-gpio"
                                      : "/tmp/keldax-gpio-" + std::to_string(getuid());
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + directory + ": " + std::strerror(errno);
        return {};
    }
    error = Unsafe(directory);
    return error.empty() ? directory : std::string();
}

std::string KeeperSocketPath(const std::string &directory, const std::string &chipName)
{
    return directory + "/" + chipName;
}

int ListenAt(const std::string &path)
{
    sockaddr_un address;
    const int fd = SocketFor(path, address);
    if (fd < 0)
        return fd;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

int ConnectTo(const std::string &path)
{
    sockaddr_un address;
    const int fd = SocketFor(path, address);
    if (fd < 0)
        return fd;
    int result;
    while ((result = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address)) != 0 &&
           errno == EINTR) {
    }
    if (result != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

bool PeerAllowed(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           (peer.uid == getuid() || peer.uid == 0);
}

}  // namespace kgpio
