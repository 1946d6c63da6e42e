// Comedilib as the cards use it: every call the library makes to comedi
// goes through here, so the mapping from registers to channels and from
// scans to interrupts can be tested on a fake.
//
// A device is a handle Open gave. Calls return 0 (or a count) on success
// and -errno on failure.
#pragma once

#include <comedi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kcomedi {

// Whose waits' sockets these are (comedi/wait_socket.h).
inline constexpr const char *WaitSocketLibrary = "keldax-comedi";

// The channels a command of the cards scans at most.
inline constexpr unsigned MaxScanChannels = 32;

struct Subdevice {
    int type = COMEDI_SUBD_UNUSED;  // COMEDI_SUBD_*
    unsigned flags = 0;             // SDF_*
    unsigned channels = 0;
};

class Comedilib {
public:
    virtual ~Comedilib() = default;

    // The devices' nodes in `dir`: the names "comediN", by number.
    virtual std::vector<std::string> DeviceNodes(const std::string &dir) = 0;
    // What to change when a node cannot be opened: owner, group and mode.
    virtual std::string NodeAccess(const std::string &path) = 0;
    // The device's I/O port base where the kernel shows one, else 0.
    virtual std::int32_t IOBase(const std::string &node, const std::string &boardName) = 0;

    // A handle, or -errno.
    virtual int Open(const std::string &path) = 0;
    virtual void Close(int device) = 0;
    virtual std::string BoardName(int device) = 0;
    virtual std::string DriverName(int device) = 0;
    virtual int SubdeviceCount(int device) = 0;
    virtual Subdevice SubdeviceAt(int device, int subdevice) = 0;
    // The subdevice that takes read commands, or -1.
    virtual int ReadSubdevice(int device) = 0;

    // comedi_dio_bitfield2: sets the channels in `mask` (from `first` on)
    // to `bits`, then gives every channel's level in `bits`.
    virtual int Bitfield(int device, int subdevice, unsigned first, unsigned mask, unsigned &bits) = 0;
    // comedi_dio_config; and the direction now (COMEDI_INPUT or COMEDI_OUTPUT).
    virtual int SetDirection(int device, int subdevice, unsigned channel, bool output) = 0;
    virtual int Direction(int device, int subdevice, unsigned channel) = 0;
    // Both edges of the first `channels` channels raise a scan:
    // INSN_CONFIG_DIGITAL_TRIG, or where refused INSN_CONFIG_CHANGE_NOTIFY.
    virtual int WatchEdges(int device, int subdevice, unsigned channels) = 0;

    // comedi_command_test until it takes the command, then comedi_command.
    virtual int StartCommand(int device, comedi_cmd &command) = 0;
    virtual int Cancel(int device, int subdevice) = 0;
    // What poll() takes to wait for a command's data.
    virtual int PollFd(int device) = 0;
    // The command's data read so far, never blocking: a byte count, 0 when
    // none; -EPIPE when the buffer overran and the command ended, -ENODATA
    // when it ended otherwise (a count reached).
    virtual int ReadData(int device, void *buffer, std::size_t capacity) = 0;

    // A pending wait's socket, where other programs find it
    // (comedi/wait_socket.h); `card` names the device.
    virtual int BindWaitSocket(const std::string &card) = 0;
    virtual bool ReadAbort(int socketFd) = 0;
    virtual bool SendAbort(const std::string &card) = 0;
    virtual void CloseSocket(int socketFd) = 0;
};

}  // namespace kcomedi
