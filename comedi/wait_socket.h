// How a wait pending in one program is found by the others: while it is
// pending, the wait holds an abstract Unix datagram socket named for the
// user and the card, so a second wait on the card in any program finds the
// name taken, and an AbortRequest from any program of the same user (or
// root) reaches it, as a kernel driver's wait would be reached.
//
// Abstract names have no file permissions: the user's id is part of the
// name, so users never meet, and the wait takes an abort only from its own
// user or root, by the sender's credentials the kernel attaches.
#pragma once

#include <string>

namespace kcomedi {

// The socket's address: the library ("keldax-comedi"), the user's id, then
// `card` (which card of the library's, by a name of its own).
std::string WaitSocketName(const std::string &library, const std::string &card);

// The wait's socket, its reads never blocking; -EADDRINUSE while another
// wait holds the name, else -errno.
int BindWaitSocket(const std::string &library, const std::string &card);
// Reads every datagram queued: true when one came from this user or root.
bool ReadAbort(int socketFd);
// True when a wait held the name and the abort was queued for it. Root's
// abort reaches a wait of any user.
bool SendAbort(const std::string &library, const std::string &card);

}  // namespace kcomedi
