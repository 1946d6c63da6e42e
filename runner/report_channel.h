// How the processes a runner starts tell it what they meet: a datagram
// socket that the runner (keldax-record, keldax-replay) creates and every
// process inherits, one message per report, so that the runner says once
// what many processes meet (a full disk, a divergence from a recording).
// Sent without SIGPIPE: a runner that is gone costs the program nothing.
// The variables naming the socket and the kinds of message are in
// recording/keldax_recording.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace keldax {

// An inherited descriptor as a runner passes it in a variable (this socket,
// the replay's turn counter), "DESCRIPTOR:INODE": the inode tells the file
// from whatever a program put at that number.
std::string ReportAddress(int descriptor);

// The descriptor an address of that form names, when it is open and still
// the file the address was made for (its status then in `status`); nothing
// for any other text, a null one included.
std::optional<int> AddressedDescriptor(const char *address, struct stat &status);

// The reporting process's end.
class ReportChannel {
public:
    // Takes the socket the variable names, if it is there and is that
    // socket, into a descriptor of its own that no exec passes on.
    explicit ReportChannel(const char *variable);

    // Whether a runner listens.
    bool Open() const { return fd_ >= 0; }
    // Whether the runner took the message (the message then is its to say):
    // the first byte is `kind`, the rest `text`, cut to 511 bytes. Without
    // waiting, a message that finds the runner's queue full is lost; waiting,
    // it waits for room, for a report the runner must not miss.
    bool Send(char kind, std::string_view text = {}, bool wait = false) const;

private:
    int fd_ = -1;
};

}  // namespace keldax
