// The real comedilib: comedi_open and its calls on /dev/comediN, the
// device's I/O base from sysfs and /proc/ioports, the waits' sockets.
#pragma once

#include "comedi/comedilib.h"

#include <comedilib.h>

#include <mutex>
#include <vector>

namespace kcomedi {

// Callers hold only int handles; the comedi_t behind each one stays in here. Destroying the object
// closes no device: each stays open until Close is called on its handle or the program ends.
class LinuxComedilib final : public Comedilib {
public:
    LinuxComedilib();
    std::vector<std::string> DeviceNodes(const std::string &dir) override;
    std::string NodeAccess(const std::string &path) override;
    std::int32_t IOBase(const std::string &node, const std::string &boardName) override;
    int Open(const std::string &path) override;
    void Close(int device) override;
    std::string BoardName(int device) override;
    std::string DriverName(int device) override;
    int SubdeviceCount(int device) override;
    Subdevice SubdeviceAt(int device, int subdevice) override;
    int ReadSubdevice(int device) override;
    int Bitfield(int device, int subdevice, unsigned first, unsigned mask, unsigned &bits) override;
    int SetDirection(int device, int subdevice, unsigned channel, bool output) override;
    int Direction(int device, int subdevice, unsigned channel) override;
    int WatchEdges(int device, int subdevice, unsigned channels) override;
    int StartCommand(int device, comedi_cmd &command) override;
    int Cancel(int device, int subdevice) override;
    int PollFd(int device) override;
    int ReadData(int device, void *buffer, std::size_t capacity) override;
    int BindWaitSocket(const std::string &card) override;
    bool ReadAbort(int socketFd) override;
    bool SendAbort(const std::string &card) override;
    void CloseSocket(int socketFd) override;

private:
    // Null for a handle that was never given or is closed. It takes mutex_, which is not
    // recursive, so it must not be called with the lock held.
    comedi_t *At(int device);

    // Guards devices_ itself, not the comedilib calls made on its entries.
    std::mutex mutex_;
    // Only ever grows, which is what lets an index serve as a lasting handle.
    std::vector<comedi_t *> devices_;  // by handle; null once closed
};

}  // namespace kcomedi
