// The twelve driver functions of keldax.h, each forwarded to the driver
// library behind this one and recorded as one line. The caller gets the
// driver's result and the driver's errno, whatever the recording does.
#include "driver/driver_identity.h"
#include "driver/keldax.h"
#include "driver/library_kit.h"
#include "recording/keldax_recording.h"
#include "recording/json_line.h"
#include "record/next_driver.h"
#include "record/recording_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

using namespace krec;
namespace rec = keldax::recording;
using rec::JSONLine;

namespace {

// The driver behind the recorder, looked up at the first call. The header
// names it, so it goes out then, before that call's line: a program may load
// its driver after this library (keldaxctl and the window do). A process
// forked without exec writes a header of its own at its first call.
const NextDriver &NextWithHeader(RecordingFile &file)
{
    static const NextDriver &next = Next();
    static const keldax::DriverIdentity driver =
        keldax::IdentifyDriver(reinterpret_cast<const void *>(next.GetNumCards));
    if (file.Recording())
        file.WriteHeaderOnce(driver);
    return next;
}

// Runs `driver` with the caller's errno and writes its line as the call's
// fields say: time, process, thread, (start,) its name, the arguments, the result,
// then what `describe` adds after it.
template <typename Driver, typename Describe>
std::int32_t Record(const rec::CallFields &call, std::initializer_list<std::int32_t> arguments, Driver driver,
                    Describe describe)
{
    const int callerErrno = errno;
    RecordingFile &file = TheRecordingFile();
    const NextDriver &next = NextWithHeader(file);
    const bool timed = call.timed && file.Recording();
    const std::int64_t start = timed ? file.Now() : 0;
    errno = callerErrno;
    const std::int32_t result = driver(next);
    const int driverErrno = errno;
    if (file.Recording()) {
        JSONLine line;
        line.Add(rec::TimeField, file.Now());
        line.Add(rec::ProcessField, file.Process());
        line.Add(rec::ThreadField, RecordingFile::ThreadNumber());
        if (timed)
            line.Add(rec::StartField, start);
        line.AddBytesAsText(rec::CallField, call.call.data(), call.call.size());
        auto name = call.arguments.begin();
        for (const std::int32_t argument : arguments)
            line.Add(*name++, argument);
        line.Add(rec::ResultField, result);
        describe(line, result, driverErrno);
        file.Write(line.Finish());
    }
    errno = driverErrno;
    return result;
}

// For calls whose line ends with the result.
void NothingAfter(JSONLine &, std::int32_t, int) {}

std::int32_t RecordRead(const rec::CallFields &call, std::int32_t (*NextDriver::*read)(std::int32_t, std::int32_t),
                        std::int32_t card, std::int32_t offset)
{
    return Record(
        call, {card, offset}, [&](const NextDriver &next) { return (next.*read)(card, offset); }, NothingAfter);
}

std::int32_t RecordWrite(const rec::CallFields &call,
                         std::int32_t (*NextDriver::*write)(std::int32_t, std::int32_t, std::int32_t),
                         std::int32_t card, std::int32_t offset, std::int32_t value)
{
    return Record(
        call, {card, offset, value}, [&](const NextDriver &next) { return (next.*write)(card, offset, value); },
        NothingAfter);
}

}  // namespace

// Where the calls go, for whoever asks which driver answers: the one behind
// the recorder (driver/driver_identity.h).
KELDAX_EXPORT const void *KRecordNextGetNumCards(void)
{
    return reinterpret_cast<const void *>(Next().GetNumCards);
}

// Why the driver behind cannot serve, for the program's loader to say.
KELDAX_EXPORT const char *KRecordNextUnfit(void)
{
    return Next().unfit.c_str();
}

// The program found its driver library unfit and makes no driver call:
// keldax-record says why rather than that no call was made.
KELDAX_EXPORT void KRecordDriverRefused(const char *why)
{
    TheRecordingFile().ReportRefusedDriver(why ? why : "");
}

KELDAX_EXPORT int32_t GetNumCards(void)
{
    return Record(rec::CallOf("GetNumCards"), {}, [](const NextDriver &next) { return next.GetNumCards(); },
                  NothingAfter);
}

KELDAX_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize,
                                           char *name)
{
    const std::int32_t capacity = nameSize ? *nameSize : 0;  // recorded only with nameSize
    return Record(
        rec::CallOf("QueryCardInfo"), {card},
        [&](const NextDriver &next) { return next.QueryCardInfo(card, deviceId, base, nameSize, name); },
        [&](JSONLine &line, std::int32_t, int) {
            if (deviceId)
                line.Add(rec::DeviceIdField, *deviceId);
            if (base)
                line.Add(rec::BaseField, *base);
            if (!nameSize)
                return;
            line.Add(rec::NameCapacityField, capacity);
            line.Add(rec::NameSizeField, *nameSize);
            if (name) {
                // What the caller takes, never beyond the buffer it gave.
                const std::int64_t taken = std::min(
                    {std::int64_t(*nameSize) - 1, std::int64_t(capacity), std::int64_t(rec::MaxNameBytes)});
                line.AddBytesAsText(rec::NameField, name, std::size_t(std::max<std::int64_t>(taken, 0)));
            }
        });
}

KELDAX_EXPORT int32_t InPortB(int32_t port)
{
    return Record(rec::CallOf("InPortB"), {port}, [&](const NextDriver &next) { return next.InPortB(port); },
                  NothingAfter);
}

KELDAX_EXPORT int32_t OutPortB(int32_t port, int32_t value)
{
    return Record(rec::CallOf("OutPortB"), {port, value},
                  [&](const NextDriver &next) { return next.OutPortB(port, value); }, NothingAfter);
}

KELDAX_EXPORT int32_t RelInPortB(int32_t card, int32_t offset)
{
    return RecordRead(rec::CallOf("RelInPortB"), &NextDriver::RelInPortB, card, offset);
}
KELDAX_EXPORT int32_t RelInPort(int32_t card, int32_t offset)
{
    return RecordRead(rec::CallOf("RelInPort"), &NextDriver::RelInPort, card, offset);
}
KELDAX_EXPORT int32_t RelInPortL(int32_t card, int32_t offset)
{
    return RecordRead(rec::CallOf("RelInPortL"), &NextDriver::RelInPortL, card, offset);
}

KELDAX_EXPORT int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value)
{
    return RecordWrite(rec::CallOf("RelOutPortB"), &NextDriver::RelOutPortB, card, offset, value);
}
KELDAX_EXPORT int32_t RelOutPort(int32_t card, int32_t offset, int32_t value)
{
    return RecordWrite(rec::CallOf("RelOutPort"), &NextDriver::RelOutPort, card, offset, value);
}
KELDAX_EXPORT int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value)
{
    return RecordWrite(rec::CallOf("RelOutPortL"), &NextDriver::RelOutPortL, card, offset, value);
}

KELDAX_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    return Record(
        rec::CallOf("COSWaitForIRQ"), {card, groups},
        [&](const NextDriver &next) { return next.COSWaitForIRQ(card, groups, data); },
        [&](JSONLine &line, std::int32_t result, int driverErrno) {
            if (result == 0)
                line.Add(rec::ErrnoField, driverErrno);
            else if (data && groups > 0)
                line.AddByteArray(rec::DataField, data, std::size_t(rec::DataBytes(groups)));
        });
}

KELDAX_EXPORT int32_t AbortRequest(int32_t card)
{
    return Record(rec::CallOf("AbortRequest"), {card}, [&](const NextDriver &next) { return next.AbortRequest(card); },
                  NothingAfter);
}
