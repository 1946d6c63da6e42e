/*
 * Formats a line, writes it to standard error, then hands it to the listener.
 */
#include "sim/bank/bank_lines.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace ksim {

namespace {

// Held while the listener is called, so that setting another waits for it.
std::mutex listenerMutex;
KSimListener listener = nullptr;
void *listenerContext = nullptr;

}  // namespace

void SayBankLine(const char *format, ...)
{
    std::va_list arguments, again;
    va_start(arguments, format);
    // Measuring the length uses up the first argument list, so the second pass needs its own.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string line(std::size_t(length > 0 ? length : 0), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    std::fprintf(stderr, "%s\n", line.c_str());
    // This mutex is not recursive: a listener must not call SayBankLine or SetBankListener, or it
    // would wait for itself.
    const std::lock_guard<std::mutex> lock(listenerMutex);
    if (listener)
        listener(line.c_str(), listenerContext);
}

void SetBankListener(KSimListener newListener, void *context)
{
    const std::lock_guard<std::mutex> lock(listenerMutex);
    listener = newListener;
    listenerContext = context;
}

}  // namespace ksim
