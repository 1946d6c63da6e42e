// How each recorded process tells keldax-record how its recording goes: a
// datagram socket that keldax-record creates and every process inherits,
// one message per report, so that keldax-record says once what many
// processes meet (a full disk), and knows whether any driver call was made.
// Sent without blocking and without SIGPIPE: a keldax-record that is gone
// costs the program nothing.
#pragma once

#include <string>
#include <string_view>

namespace krec {

// The first byte of a message; the rest is its text.
inline constexpr char FirstCallReport = 'C';  // a process made its first driver call
inline constexpr char StoppedReport = 'S';    // its recording stopped; the text says why
inline constexpr char RefusedDriverReport = 'R';  // its driver library cannot serve; the text says why

// The inherited socket in KELDAX_RECORD_REPORT, as "DESCRIPTOR:INODE": the
// inode tells the socket from whatever a program put at that number.
std::string ReportAddress(int descriptor);

// The recorded process's end.
class ReportChannel {
public:
    // Takes the socket KELDAX_RECORD_REPORT names, if it is there and is
    // that socket, into a descriptor of its own that no exec passes on.
    ReportChannel();
    // Whether keldax-record listens (the message then is its to say).
    bool Send(char kind, std::string_view text = {}) const;

private:
    int fd_ = -1;
};

}  // namespace krec
