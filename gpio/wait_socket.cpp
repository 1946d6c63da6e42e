/*
 * Ends a card's wait from elsewhere through a Unix datagram socket in Linux's abstract namespace.
 * The waiting side binds the card's name with BindWaitSocket and empties the socket with
 * ReadAbort; SendAbort sends one byte to the same name. The name holds the user id, so both sides
 * must run as the same user. The byte's value is not looked at: the sender's credentials decide.
 */
#include "gpio/wait_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kgpio {

namespace {

// The abstract address of `name`: a leading NUL, and no NUL at the end.
socklen_t Address(const std::string &name, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // A longer name is cut, alike for binding and sending, so both still meet.
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    // The length is part of an abstract name: counting unused bytes would make another address.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace

std::string WaitSocketName(const std::string &card)
{
    return "keldax-gpio/" + std::to_string(getuid()) + "/" + card;
}

int BindWaitSocket(const std::string &card)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -errno;
    const int on = 1;
    sockaddr_un address;
    const socklen_t length = Address(WaitSocketName(card), address);
    // Credentials are switched on before the name exists, so no datagram can arrive without them.
    // Binding fails while another socket holds the name.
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
    bool abort = false;
    // Reads until nothing is left, so several aborts end one wait and none lingers for the next.
    for (;;) {
        char byte;
        iovec data{&byte, sizeof byte};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(socketFd, &message, MSG_DONTWAIT) < 0)
            return abort;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS ||
                header->cmsg_len < CMSG_LEN(sizeof(ucred)))
                continue;
            ucred sender;
            std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
            // Datagrams from users other than this one or root are consumed without effect.
            abort = abort || sender.uid == getuid() || sender.uid == 0;
        }
    }
}

// True means an abort is queued, not yet read; with no socket bound to the name, sending fails.
bool SendAbort(const std::string &card)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = Address(WaitSocketName(card), address);
    const char abort = 'A';
    // A full queue holds aborts already: the wait is pending all the same.
    const bool sent = sendto(fd, &abort, sizeof abort, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&address),
                             length) == sizeof abort ||
                      errno == EAGAIN;
    close(fd);
    return sent;
}

}  // namespace kgpio
