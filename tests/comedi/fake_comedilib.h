// A comedilib without a kernel: devices made by the test, their inputs
// moved and their outputs seen from outside, the async command on the read
// subdevice giving a scan per input change, and every call's failure
// chosen by the test. Its waits' sockets are real, under a scope of the
// test's own, so that tests running at once never meet.
#pragma once

#include "comedi/comedilib.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace kcomeditest {

struct FakeSubdevice {
    kcomedi::Subdevice info;
    std::uint64_t inputs = 0;   // levels outside drives on the channels
    std::uint64_t state = 0;    // what the channels drive, where they are outputs
    std::uint64_t outputs = 0;  // DIO channels configured as outputs
};

struct FakeDevice {
    std::string board, driver;
    std::vector<FakeSubdevice> subdevices;
    int readSubdevice = -1;
    bool edgesRefused = false;       // neither edge request taken
    int commandError = 0;            // what comedi_command answers, 0 takes it
    bool gone = false;
};

class FakeComedilib final : public kcomedi::Comedilib {
public:
    FakeComedilib();
    ~FakeComedilib() override;

    // A device at /DIR/comediN (N the count of nodes so far); a node that
    // fails to open with `openError`.
    void AddDevice(const FakeDevice &device);
    void AddNode(int openError, const std::string &access = {});
    std::int32_t ioBase = 0;

    // The device opened as handle 0 onwards, by node number.
    FakeDevice &Device(int node);
    // Changes an input; a change raises a scan while a command runs.
    void SetInput(int node, int subdevice, unsigned channel, bool high);
    // The level a channel drives; nothing where it is an input.
    std::optional<bool> Driven(int node, int subdevice, unsigned channel);
    // Overruns comedi's buffer: the next read says so, and the command ends.
    void Overrun(int node);
    // Detaches the device; `wakes` whether its readers are woken.
    void Remove(int node, bool wakes = true);
    bool CommandRunning(int node);
    // Bitfield calls that wrote a channel.
    std::atomic<int> channelWrites = 0;
    // How often a command was started, and the edges watched.
    std::atomic<int> commandsStarted = 0;
    std::vector<int> edgeRequests;
    // Waits' sockets bound: a wait counted here is pending (its card's lock
    // held from the bind until it is marked so).
    std::atomic<int> socketsBound = 0;
    // The abstract name the wait on `card` (its node's name) binds.
    std::string WaitSocketOf(const std::string &card) const;

    std::vector<std::string> DeviceNodes(const std::string &dir) override;
    std::string NodeAccess(const std::string &path) override;
    std::int32_t IOBase(const std::string &node, const std::string &boardName) override;
    int Open(const std::string &path) override;
    void Close(int device) override;
    std::string BoardName(int device) override;
    std::string DriverName(int device) override;
    int SubdeviceCount(int device) override;
    kcomedi::Subdevice SubdeviceAt(int device, int subdevice) override;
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
    struct Node {
        FakeDevice device;
        int openError = 0;
        std::string access;
        int fd = -1;  // eventfd: readable while scans wait
        bool running = false;
        bool overrun = false;
        std::vector<std::uint8_t> data;
    };
    Node *At(int device);
    void Signal(Node &node);

    std::mutex mutex_;
    std::vector<Node> nodes_;
    std::string waitScope_;
};

}  // namespace kcomeditest
