/*
 * Carries GPIO work to the kernel, mostly as ioctls, and folds errno into the result: negative on
 * failure, otherwise zero, a descriptor or a count. A chip descriptor from OpenChip serves the
 * info calls and RequestLines, which leaves a second descriptor in request.fd for values,
 * configuration and events. Nothing is remembered between calls, so the caller ends both kinds
 * with Close.
 */
#include "gpio/linux_kernel.h"

#include "driver/above_standard.h"
#include "driver/device_nodes.h"
#include "driver/io_base.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kgpio {

namespace {

int Ioctl(int fd, unsigned long request, void *argument)
{
    return ioctl(fd, request, argument) < 0 ? -errno : 0;
}

}  // namespace

std::vector<std::string> LinuxKernel::ChipNodes(const std::string &dir)
{
    return keldax::NumberedNodes(dir, "gpiochip");
}

std::string LinuxKernel::NodeAccess(const std::string &path) { return keldax::NodeAccess(path); }

std::int32_t LinuxKernel::IOBase(const std::string &chipName)
{
    return keldax::DeviceIOBase("/sys/bus/gpio/devices/" + chipName);
}

int LinuxKernel::OpenChip(const std::string &path)
{
    const int fd = keldax::AboveStandard(open(path.c_str(), O_RDWR | O_CLOEXEC));
    return fd < 0 ? -errno : fd;
}

void LinuxKernel::Close(int fd) { close(fd); }

int LinuxKernel::ChipInfo(int chipFd, gpiochip_info &info) { return Ioctl(chipFd, GPIO_GET_CHIPINFO_IOCTL, &info); }

int LinuxKernel::LineInfo(int chipFd, gpio_v2_line_info &info)
{
    return Ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info);
}

int LinuxKernel::RequestLines(int chipFd, gpio_v2_line_request &request)
{
    if (const int result = Ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request); result < 0)
        return result;
    // The descriptor may change here, so the flags below are set on the new one.
    if ((request.fd = keldax::AboveStandard(request.fd)) < 0)
        return -errno;
    // Non-blocking, so that ReadEvents returns at once when no edge is queued.
    const int flags = fcntl(request.fd, F_GETFL);
    if (flags < 0 || fcntl(request.fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        // Taken before close, which may overwrite errno.
        const int error = -errno;
        close(request.fd);
        return error;
    }
    return 0;
}

int LinuxKernel::GetValues(int lineFd, gpio_v2_line_values &values)
{
    return Ioctl(lineFd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
}

int LinuxKernel::SetValues(int lineFd, gpio_v2_line_values &values)
{
    return Ioctl(lineFd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
}

int LinuxKernel::SetConfig(int lineFd, gpio_v2_line_config &config)
{
    return Ioctl(lineFd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
}

int LinuxKernel::ReadEvents(int lineFd, gpio_v2_line_event *events, int capacity)
{
    const ssize_t bytes = read(lineFd, events, std::size_t(capacity) * sizeof *events);
    // An empty queue is no failure: it counts as zero events.
    if (bytes < 0)
        return errno == EAGAIN ? 0 : -errno;
    // The kernel hands over whole events only: 96 bytes are two of 48.
    return int(std::size_t(bytes) / sizeof *events);
}

}  // namespace kgpio
