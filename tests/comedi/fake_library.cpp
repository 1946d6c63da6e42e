// libkeldax.so over the comedi cards on a fake comedilib, for the contract
// every driver library keeps: one device of 48 DIO channels (two groups)
// whose interrupts come from an input-only subdevice's command, a scan per
// input change. Beside the driver's functions it exports what moves the
// inputs and sees the outputs from outside (tests/contract).
#include "comedi/the_comedilib.h"
#include "driver/library_kit.h"
#include "fake_comedilib.h"

namespace {

constexpr int DIOSubdevice = 0;
constexpr unsigned Channels = 48;

kcomeditest::FakeComedilib &TheFake()
{
    static auto *fake = [] {
        auto *comedi = new kcomeditest::FakeComedilib;
        kcomeditest::FakeDevice device;
        device.board = "fake-dio48";
        device.driver = "fake_comedi";
        device.subdevices.push_back({{COMEDI_SUBD_DIO, SDF_READABLE | SDF_WRITABLE, Channels}});
        device.subdevices.push_back({{COMEDI_SUBD_DI, SDF_READABLE | SDF_CMD_READ | SDF_LSAMPL, 1}});
        device.readSubdevice = 1;
        comedi->AddDevice(device);
        return comedi;
    }();
    return *fake;
}

}  // namespace

kcomedi::Comedilib &kcomedi::TheComedilib() { return TheFake(); }

KELDAX_EXPORT int KComediFakeSetInput(int channel, int high)
{
    if (channel < 0 || unsigned(channel) >= Channels)
        return 0;
    TheFake().SetInput(0, DIOSubdevice, unsigned(channel), high != 0);
    return 1;
}

// 1 or 0 where the channel drives, -1 where it does not.
KELDAX_EXPORT int KComediFakeOutput(int channel)
{
    if (channel < 0 || unsigned(channel) >= Channels)
        return -1;
    const std::optional<bool> driven = TheFake().Driven(0, DIOSubdevice, unsigned(channel));
    return driven ? int(*driven) : -1;
}

KELDAX_EXPORT int KComediFakeRemove(void)
{
    TheFake().Remove(0);
    return 1;
}
