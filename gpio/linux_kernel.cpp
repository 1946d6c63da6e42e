#include "gpio/linux_kernel.h"

#include "driver/above_standard.h"
#include "gpio/io_base.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kgpio {

namespace {

int Ioctl(int fd, unsigned long request, void *argument)
{
    return ioctl(fd, request, argument) < 0 ? -errno : 0;
}

// "gpiochipN" -> N, or -1 for any other name.
long ChipNumber(const std::string &name)
{
    constexpr std::string_view prefix = "gpiochip";
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6)
        return -1;
    long number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

std::string FileText(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> LinuxKernel::ChipNodes(const std::string &dir)
{
    std::vector<std::string> nodes;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *entry = readdir(d))
            if (ChipNumber(entry->d_name) >= 0)
                nodes.emplace_back(entry->d_name);
        closedir(d);
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const std::string &a, const std::string &b) { return ChipNumber(a) < ChipNumber(b); });
    return nodes;
}

std::string LinuxKernel::NodeAccess(const std::string &path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "cannot stat it";
    const passwd *owner = getpwuid(status.st_uid);
    const group *grp = getgrgid(status.st_gid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", unsigned(status.st_mode & 0777));
    return std::string("owner ") + (owner ? owner->pw_name : std::to_string(status.st_uid)) + ":" +
           (grp ? grp->gr_name : std::to_string(status.st_gid)) + ", mode " + mode;
}

std::int32_t LinuxKernel::IOBase(const std::string &chipName)
{
    char resolved[PATH_MAX];
    if (!realpath(("/sys/bus/gpio/devices/" + chipName).c_str(), resolved))
        return 0;
    const std::string ioports = FileText("/proc/ioports");
    // The chip's device, then its parents: a PCI function's I/O BAR, or the
    // ports an ISA driver claimed under the device's name.
    std::string device = resolved;
    for (;;) {
        const std::size_t slash = device.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return 0;
        device.erase(slash);
        if (device == "/sys/devices")
            return 0;
        if (const std::int32_t base = PCIIOBase(FileText(device + "/resource")); base != 0)
            return base;
        if (const std::int32_t base = ClaimedIOBase(ioports, device.substr(device.rfind('/') + 1)); base != 0)
            return base;
    }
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
    if ((request.fd = keldax::AboveStandard(request.fd)) < 0)
        return -errno;
    const int flags = fcntl(request.fd, F_GETFL);
    if (flags < 0 || fcntl(request.fd, F_SETFL, flags | O_NONBLOCK) < 0) {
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
    if (bytes < 0)
        return errno == EAGAIN ? 0 : -errno;
    return int(std::size_t(bytes) / sizeof *events);
}

}  // namespace kgpio
