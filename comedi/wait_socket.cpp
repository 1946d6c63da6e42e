/*
 * Lets a wait pending in one program be aborted from another through abstract Unix datagram
 * sockets. The waiting side binds a name with BindWaitSocket and empties its queue with ReadAbort;
 * the other side builds the same name in SendAbort and sends one byte to it. Both go through
 * WaitSocketName and Address, so a change to either must reach every program that shares a card.
 * The kernel frees the name when the socket is closed, so no file is left behind.
 */
#include "comedi/wait_socket.h"

#include "driver/above_standard.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kcomedi {

namespace {

// The abstract address of `name`: a leading NUL, and no NUL at the end.
socklen_t Address(const std::string &name, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // One byte of sun_path goes to the leading NUL. A longer name is cut, in the same way for
    // binder and sender.
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    // The length is part of an abstract address: passing the whole struct would add the trailing
    // zeros to the name. The 26 characters of keldax-comedi/1000/comedi0 give 2 + 1 + 26 = 29.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// True when a wait held `name` and the abort was queued for it.
bool SendTo(const std::string &name)
{
    const int fd = keldax::AboveStandard(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = Address(name, address);
    const char abort = 'A';
    // A full queue holds aborts already: the wait is pending all the same.
    const bool sent = sendto(fd, &abort, sizeof abort, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&address),
                             length) == sizeof abort ||
                      errno == EAGAIN;
    // `sent` is settled before this close, which may change errno. When no socket holds the name,
    // sendto fails with ECONNREFUSED and the answer is false.
    close(fd);
    return sent;
}

// The name another user's wait on `card` holds, from the kernel's list of
// Unix sockets (abstract names shown with a leading '@'); empty when none.
std::string AnotherUsersName(const std::string &library, const std::string &card)
{
    const std::string prefix = "@" + library + "/";
    const std::string suffix = "/" + card;
    std::ifstream list("/proc/net/unix");
    for (std::string line; std::getline(list, line);) {
        // The name is the last column of the line. Without any space, rfind gives npos, and npos +
        // 1 is 0: the whole line is taken.
        const std::string_view path = std::string_view(line).substr(line.rfind(' ') + 1);
        // The size test leaves at least one character for the uid and keeps the subtraction below
        // from wrapping. "@keldax-comedi/1000/comedi0" has 27 characters; less 15 and 8, the 4 of
        // "1000" remain.
        if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) || !path.ends_with(suffix))
            continue;
        const std::string_view uid = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        // Digits only, so a longer path that merely ends in the same card name does not match. The
        // '@' is dropped because Address puts the NUL in its place.
        if (std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string(path.substr(1));
    }
    return {};
}

}  // namespace

std::string WaitSocketName(const std::string &library, const std::string &card)
{
    return library + "/" + std::to_string(getuid()) + "/" + card;
}

int BindWaitSocket(const std::string &library, const std::string &card)
{
    const int fd = keldax::AboveStandard(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd < 0)
        return -errno;
    const int on = 1;
    sockaddr_un address;
    const socklen_t length = Address(WaitSocketName(library, card), address);
    // Credentials are switched on before the name can be reached: ReadAbort ignores a datagram
    // that carries none.
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

bool ReadAbort(int socketFd)
{
    // Once set it stays set, so a stranger's datagram queued after a valid abort does not cancel
    // it.
    bool abort = false;
    for (;;) {
        char byte;
        iovec data{&byte, sizeof byte};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        // Built anew for each datagram, since recvmsg overwrites the control length with what it
        // received.
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // The usual way out: the queue is empty, and poll() no longer reports the socket readable
        // for old aborts.
        if (recvmsg(socketFd, &message, MSG_DONTWAIT) < 0)
            return abort;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS ||
                header->cmsg_len < CMSG_LEN(sizeof(ucred)))
                continue;
            ucred sender;
            std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
            abort = abort || sender.uid == getuid() || sender.uid == 0;
        }
    }
}

bool SendAbort(const std::string &library, const std::string &card)
{
    // The caller's own wait comes first, for root too; only when there is none does root look for
    // another user's.
    if (SendTo(WaitSocketName(library, card)))
        return true;
    if (getuid() != 0)
        return false;
    const std::string name = AnotherUsersName(library, card);
    // The list is a snapshot: if that wait has ended meanwhile, SendTo finds no socket and the
    // answer is false.
    return !name.empty() && SendTo(name);
}

}  // namespace kcomedi
