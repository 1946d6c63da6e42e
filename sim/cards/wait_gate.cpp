#include "sim/cards/wait_gate.h"

#include "driver/above_standard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace ksim {

void PassWaitGate()
{
    static const std::string fifo = [] {
        const char *env = std::getenv("KELDAX_SIM_WAIT_GATE");
        return std::string(env ? env : "");
    }();
    if (fifo.empty())
        return;
    // Opening blocks until the test opens the FIFO for writing; that a writer
    // can open it without blocking tells the test a wait is held here.
    int fd;
    while ((fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    fd = keldax::AboveStandard(fd);
    if (fd < 0)
        return;
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

}  // namespace ksim
