// Where a program meets its chip's keeper: a Unix socket named for the
// chip in a directory only the user can enter, $XDG_RUNTIME_DIR/keldax-gpio
// or else /tmp/keldax-gpio-UID, made mode 0700 and checked to be the user's
// own (no link, nobody else's, no access for others); no abstract names,
// which have no owner. The keeper takes a program only from its own user
// or root, by the credentials the kernel gives for the peer (SO_PEERCRED).
#pragma once

#include <string>

namespace kgpio {

// The user's directory, made when missing; empty, with `error` saying
// why, when it is not safe to use.
std::string KeeperDirectory(std::string &error);

// The socket of the keeper of chip `chipName` ("gpiochipN").
std::string KeeperSocketPath(const std::string &directory, const std::string &chipName);

// A listening socket at `path` (a stale one there replaced), or -errno.
int ListenAt(const std::string &path);
// A socket connected to `path`, or -errno.
int ConnectTo(const std::string &path);

// Whether the peer of a connected socket runs as this user or as root.
bool PeerAllowed(int fd);

}  // namespace kgpio
