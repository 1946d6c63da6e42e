// The signals that end keldaxctl: SIGINT (Ctrl-C), SIGTERM, SIGHUP (the
// terminal or the ssh session went) and SIGPIPE (whoever reads our output
// went). Each would otherwise kill the process by its default action, with a
// request pending on the card or a dump half written, so they are caught
// from the first thing main does to the last byte it writes. One inherited
// as ignored (nohup, a script's background job) stays ignored, as in every
// shell tool. The handler only notes the signal and writes its number to a
// socket pair (no Qt calls there); a running command watches Descriptor()
// in its event loop and reads First(), and a write that cannot go on polls
// it too. One instance, made first in main; when it goes they are blocked
// until the exit.
#pragma once

namespace kctl {

class TerminationSignals {
public:
    // Also unblocks them: a command started with them blocked still ends on
    // them. Throws std::runtime_error when the socket pair cannot be made.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Readable while a caught signal has not been taken by First().
    static int Descriptor();
    // The first signal caught so far, 0 if none; takes what is waiting.
    static int First();
    // The same without taking anything: safe where the event loop must
    // still see the signal.
    static int Caught();
};

}  // namespace kctl
