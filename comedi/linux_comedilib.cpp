/*
 * Carries out the Comedilib calls on the real library. Open stores the comedi_t it gets and
 * returns its index as the handle, which the other device calls turn back through At. Failures of
 * comedilib mostly come back through Error and Result as a negative errno. For interrupts,
 * StartCommand starts a command, PollFd gives the descriptor to wait on and ReadData empties it,
 * relying on the non-blocking mode Open has set.
 */
#include "comedi/linux_comedilib.h"

#include "comedi/the_comedilib.h"
#include "comedi/wait_socket.h"
#include "driver/above_standard.h"
#include "driver/device_nodes.h"
#include "driver/io_base.h"

#include <cerrno>
#include <comedi_errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace kcomedi {

namespace {

// comedilib's errors: the kernel's errno, or its own codes, which no
// caller can tell apart: EINVAL.
int Error()
{
    // Comedilib's own codes start at COMEDI_NOERROR, so only smaller ones are errnos. A 0 becomes
    // EINVAL too, or a failure would be returned as 0, which means success.
    const int error = comedi_errno();
    return error > 0 && error < COMEDI_NOERROR ? error : EINVAL;
}

// The error is the last one comedilib kept, so no other comedilib call may come between the
// failing one and this.
int Result(int result) { return result < 0 ? -Error() : result; }

// comedi_open, its descriptor above the standard ones: comedilib keeps the
// descriptor it opened, so a standard one the program closed is held by
// /dev/null while it opens.
comedi_t *OpenAboveStandard(const std::string &path)
{
    // open gives the lowest free number, so the loop fills the gaps below 3 until it gets one
    // above. With only 1 closed, the first pass holds 1, the second gets 3 or more and stops, and
    // comedi_open then lands above the standard ones too.
    int held[keldax::FirstFreeDescriptor];
    int count = 0;
    while (count < keldax::FirstFreeDescriptor) {
        const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            break;
        if (fd >= keldax::FirstFreeDescriptor) {
            close(fd);
            break;
        }
        held[count++] = fd;
    }
    comedi_t *it = comedi_open(path.c_str());
    // The closes below may change errno, which Open reads when the open failed.
    const int error = errno;
    for (int i = 0; i < count; ++i)
        close(held[i]);
    errno = error;
    return it;
}

// Tries and shortens a command until the driver takes it: each pass of
// comedi_command_test keeps only what the driver can do.
constexpr int CommandTestPasses = 4;

}  // namespace

Comedilib &TheComedilib()
{
    // Made at the first call and never destroyed, so a thread still using it while the program
    // exits finds it whole.
    static auto *comedi = new LinuxComedilib;
    return *comedi;
}

LinuxComedilib::LinuxComedilib()
{
    comedi_loglevel(0);  // its own messages on standard error: every failure is said here, once
}

std::vector<std::string> LinuxComedilib::DeviceNodes(const std::string &dir)
{
    return keldax::NumberedNodes(dir, "comedi");
}

std::string LinuxComedilib::NodeAccess(const std::string &path) { return keldax::NodeAccess(path); }

std::int32_t LinuxComedilib::IOBase(const std::string &node, const std::string &boardName)
{
    // A PCI card's class device sits below its function, whose I/O BAR it
    // is; an ISA card's (attached by comedi_config) is virtual, but its
    // driver claims the ports under the board's name.
    return keldax::DeviceIOBase("/sys/class/comedi/" + node, boardName);
}

comedi_t *LinuxComedilib::At(int device)
{
    // The lock covers the lookup only, since an Open in another thread may move the vector's
    // storage. The pointer is used after it is released, so a device must not be closed while
    // another call on it is running.
    std::lock_guard lock(mutex_);
    return device >= 0 && std::size_t(device) < devices_.size() ? devices_[std::size_t(device)] : nullptr;
}

int LinuxComedilib::Open(const std::string &path)
{
    comedi_t *it = OpenAboveStandard(path);
    // The system's errno comes first; Error() steps in when it is 0, so the answer is negative
    // either way.
    if (!it)
        return -(errno ? errno : Error());
    const int fd = comedi_fileno(it);
    const int flags = fcntl(fd, F_GETFL);
    // Adds O_NONBLOCK to the flags already there. Without it the read in ReadData would wait for
    // data instead of returning.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int error = errno;
        comedi_close(it);
        return -error;
    }
    std::lock_guard lock(mutex_);
    devices_.push_back(it);
    return int(devices_.size() - 1);
}

void LinuxComedilib::Close(int device)
{
    std::lock_guard lock(mutex_);
    if (device >= 0 && std::size_t(device) < devices_.size() && devices_[std::size_t(device)]) {
        comedi_close(devices_[std::size_t(device)]);
        // The slot stays, as null: other handles keep their index, this number is not given out
        // again, and a second Close does nothing.
        devices_[std::size_t(device)] = nullptr;
    }
}

std::string LinuxComedilib::BoardName(int device)
{
    const char *name = comedi_get_board_name(At(device));
    // A std::string must not be built from a null pointer.
    return name ? name : "";
}

std::string LinuxComedilib::DriverName(int device)
{
    const char *name = comedi_get_driver_name(At(device));
    return name ? name : "";
}

int LinuxComedilib::SubdeviceCount(int device) { return Result(comedi_get_n_subdevices(At(device))); }

Subdevice LinuxComedilib::SubdeviceAt(int device, int subdevice)
{
    comedi_t *it = At(device);
    Subdevice sub;
    sub.type = comedi_get_subdevice_type(it, unsigned(subdevice));
    const int flags = comedi_get_subdevice_flags(it, unsigned(subdevice));
    const int channels = comedi_get_n_channels(it, unsigned(subdevice));
    // A failed call gives -1, which as unsigned would be 4294967295 channels; it counts as none
    // instead.
    sub.flags = flags < 0 ? 0 : unsigned(flags);
    sub.channels = channels < 0 ? 0 : unsigned(channels);
    return sub;
}

int LinuxComedilib::ReadSubdevice(int device) { return comedi_get_read_subdevice(At(device)); }

int LinuxComedilib::Bitfield(int device, int subdevice, unsigned first, unsigned mask, unsigned &bits)
{
    return Result(comedi_dio_bitfield2(At(device), unsigned(subdevice), mask, &bits, first));
}

int LinuxComedilib::SetDirection(int device, int subdevice, unsigned channel, bool output)
{
    return Result(
        comedi_dio_config(At(device), unsigned(subdevice), channel, output ? COMEDI_OUTPUT : COMEDI_INPUT));
}

int LinuxComedilib::Direction(int device, int subdevice, unsigned channel)
{
    unsigned direction = COMEDI_INPUT;
    if (comedi_dio_get_config(At(device), unsigned(subdevice), channel, &direction) < 0)
        return -Error();
    return int(direction);
}

int LinuxComedilib::WatchEdges(int device, int subdevice, unsigned channels)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. 8 channels give 0xFF.
    const unsigned all = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
    // Trigger 0 with a channel shift of 0; the last two words are the masks of rising and falling
    // edges.
    lsampl_t trig[6] = {INSN_CONFIG_DIGITAL_TRIG, 0, COMEDI_DIGITAL_TRIG_ENABLE_EDGES, 0, all, all};
    comedi_insn insn{};
    insn.insn = INSN_CONFIG;
    insn.subdev = unsigned(subdevice);
    insn.n = 6;
    insn.data = trig;
    if (comedi_do_insn(At(device), &insn) >= 0)
        return 0;
    // The older request has no trigger or shift, just the two edge masks, so the length has to
    // change along with the data.
    lsampl_t notify[3] = {INSN_CONFIG_CHANGE_NOTIFY, all, all};
    insn.n = 3;
    insn.data = notify;
    // A successful instruction may return a positive count, which is brought down to 0 here.
    return Result(comedi_do_insn(At(device), &insn) < 0 ? -1 : 0);
}

int LinuxComedilib::StartCommand(int device, comedi_cmd &command)
{
    comedi_t *it = At(device);
    int tested = -1;
    // The test returns 0 once the command is acceptable, and a positive stage number when it had
    // to adjust something, so the adjusted command is tried again. The caller's `command` keeps
    // the adjusted values.
    for (int pass = 0; pass < CommandTestPasses && tested != 0; ++pass) {
        tested = comedi_command_test(it, &command);
        if (tested < 0)
            return -Error();
    }
    if (tested != 0)
        return -EINVAL;
    return Result(comedi_command(it, &command) < 0 ? -1 : 0);
}

int LinuxComedilib::Cancel(int device, int subdevice) { return Result(comedi_cancel(At(device), unsigned(subdevice))); }

int LinuxComedilib::PollFd(int device) { return comedi_fileno(At(device)); }

int LinuxComedilib::ReadData(int device, void *buffer, std::size_t capacity)
{
    const ssize_t bytes = read(comedi_fileno(At(device)), buffer, capacity);
    // The end of the command reads as 0 bytes, but 0 tells the caller "nothing yet", so it gets a
    // code of its own. An overrun arrives as errno EPIPE and goes out with the other errors.
    if (bytes == 0)
        return -ENODATA;
    if (bytes < 0)
        return errno == EAGAIN ? 0 : -errno;
    return int(bytes);
}

// The qualified name is needed: inside the class the plain one would find this member, not the
// function of two arguments.
int LinuxComedilib::BindWaitSocket(const std::string &card) { return kcomedi::BindWaitSocket(WaitSocketLibrary, card); }

bool LinuxComedilib::ReadAbort(int socketFd) { return kcomedi::ReadAbort(socketFd); }

bool LinuxComedilib::SendAbort(const std::string &card) { return kcomedi::SendAbort(WaitSocketLibrary, card); }

void LinuxComedilib::CloseSocket(int socketFd) { close(socketFd); }

}  // namespace kcomedi
