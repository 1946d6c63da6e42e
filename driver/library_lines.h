// How a driver library says a line to the program that loaded it (a bank it
// cannot set up, a busy line, a chip gone, dropped edges): on standard error
// in one write, and to the program's listener, if it set one through the
// library's KeldaxListen, for a program whose user sees no standard error
// (the window). Each library keeps its own; a program finds a library's
// KeldaxListen through driver/driver_identity.h.
#pragma once

#include "driver/library_kit.h"

#include <mutex>
#include <string>
#include <unistd.h>

extern "C" {
// Told each line, without its end, on the thread whose call made it.
typedef void (*KeldaxListener)(const char *line, void *context);
// Every driver library's: sets the listener (null: none). Once a call
// returns, the listener it replaced is not called again.
void KeldaxListen(KeldaxListener listener, void *context);
}

namespace keldax {

// The name a program finds KeldaxListen by in the library that answers.
inline constexpr const char *ListenSymbol = "KeldaxListen";

class LibraryLines {
public:
    // The library's one.
    static LibraryLines &Lines()
    {
        static LibraryLines lines;
        return lines;
    }

    void Say(const std::string &line)
    {
        const std::string text = line + "\n";
        // One write, so lines of two threads never interleave; nothing to do if it fails.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        const std::lock_guard<std::mutex> lock(mutex_);
        if (listener_)
            listener_(line.c_str(), context_);
    }

    void Listen(KeldaxListener listener, void *context)
    {
        const std::lock_guard<std::mutex> lock(mutex_);  // held while a listener is told
        listener_ = listener;
        context_ = context;
    }

private:
    std::mutex mutex_;
    KeldaxListener listener_ = nullptr;
    void *context_ = nullptr;
};

}  // namespace keldax

// Defines the library's KeldaxListen, once in each library.
#define KELDAX_LISTEN_EXPORT                                                   \
    KELDAX_EXPORT void KeldaxListen(KeldaxListener listener, void *context)    \
    {                                                                          \
        keldax::LibraryLines::Lines().Listen(listener, context);               \
    }
