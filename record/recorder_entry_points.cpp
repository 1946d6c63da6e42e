// The twelve driver functions of keldax.h, each forwarded to the driver
// library behind this one and recorded as one line. The caller gets the
// driver's result and the driver's errno, whatever the recording does.
#include "driver/driver_identity.h"
#include "driver/keldax.h"
#include "driver/keldax_recording.h"
#include "record/json_line.h"
#include "record/next_driver.h"
#include "record/recording_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#define KELDAX_RECORD_EXPORT extern "C" __attribute__((visibility("default")))

using namespace krec;
namespace rec = keldax::recording;

namespace {

enum class Timing { AtReturn, WithStart };

// The driver behind the recorder, looked up at the first call. The header
// names it, so it goes out then, before that call's line: a program may load
// its driver after this library (keldaxctl and the window do).
const NextDriver &NextWithHeader()
{
    static const NextDriver &next = []() -> const NextDriver & {
        const NextDriver &found = Next();
        TheRecordingFile().WriteHeader(keldax::IdentifyDriver(reinterpret_cast<const void *>(found.GetNumCards)));
        return found;
    }();
    return next;
}

// Runs `driver` with the caller's errno and writes its line: time, thread,
// (start,) the call's name, then what `describe` adds.
template <typename Driver, typename Describe>
std::int32_t Record(std::string_view function, Timing timing, Driver driver, Describe describe)
{
    const int callerErrno = errno;
    const RecordingFile &file = TheRecordingFile();
    const NextDriver &next = NextWithHeader();
    const bool timed = timing == Timing::WithStart && file.Recording();
    const std::int64_t start = timed ? file.Now() : 0;
    errno = callerErrno;
    const std::int32_t result = driver(next);
    const int driverErrno = errno;
    if (file.Recording()) {
        JSONLine line;
        line.Add(rec::TimeField, file.Now());
        line.Add(rec::ThreadField, RecordingFile::ThreadNumber());
        if (timed)
            line.Add(rec::StartField, start);
        line.AddBytesAsText(rec::CallField, function.data(), function.size());
        describe(line, result, driverErrno);
        file.Write(line.Finish());
    }
    errno = driverErrno;
    return result;
}

std::int32_t RecordRead(std::string_view function, std::int32_t (*NextDriver::*read)(std::int32_t, std::int32_t),
                        std::int32_t card, std::int32_t offset)
{
    return Record(
        function, Timing::AtReturn, [&](const NextDriver &next) { return (next.*read)(card, offset); },
        [&](JSONLine &line, std::int32_t result, int) {
            line.Add(rec::CardField, card);
            line.Add(rec::OffsetField, offset);
            line.Add(rec::ResultField, result);
        });
}

std::int32_t RecordWrite(std::string_view function,
                         std::int32_t (*NextDriver::*write)(std::int32_t, std::int32_t, std::int32_t),
                         std::int32_t card, std::int32_t offset, std::int32_t value)
{
    return Record(
        function, Timing::AtReturn, [&](const NextDriver &next) { return (next.*write)(card, offset, value); },
        [&](JSONLine &line, std::int32_t result, int) {
            line.Add(rec::CardField, card);
            line.Add(rec::OffsetField, offset);
            line.Add(rec::ValueField, value);
            line.Add(rec::ResultField, result);
        });
}

}  // namespace

// Where the calls go, for whoever asks which driver answers: the one behind
// the recorder (driver/driver_identity.h).
KELDAX_RECORD_EXPORT const void *KRecordNextGetNumCards(void)
{
    return reinterpret_cast<const void *>(Next().GetNumCards);
}

KELDAX_RECORD_EXPORT int32_t GetNumCards(void)
{
    return Record("GetNumCards", Timing::AtReturn, [](const NextDriver &next) { return next.GetNumCards(); },
                  [](JSONLine &line, std::int32_t result, int) { line.Add(rec::ResultField, result); });
}

KELDAX_RECORD_EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize,
                                           char *name)
{
    const std::int32_t capacity = nameSize ? *nameSize : 0;  // recorded only with nameSize
    return Record(
        "QueryCardInfo", Timing::AtReturn,
        [&](const NextDriver &next) { return next.QueryCardInfo(card, deviceId, base, nameSize, name); },
        [&](JSONLine &line, std::int32_t result, int) {
            line.Add(rec::CardField, card);
            line.Add(rec::ResultField, result);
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

KELDAX_RECORD_EXPORT int32_t InPortB(int32_t port)
{
    return Record("InPortB", Timing::AtReturn, [&](const NextDriver &next) { return next.InPortB(port); },
                  [&](JSONLine &line, std::int32_t result, int) {
                      line.Add(rec::PortField, port);
                      line.Add(rec::ResultField, result);
                  });
}

KELDAX_RECORD_EXPORT int32_t OutPortB(int32_t port, int32_t value)
{
    return Record("OutPortB", Timing::AtReturn, [&](const NextDriver &next) { return next.OutPortB(port, value); },
                  [&](JSONLine &line, std::int32_t result, int) {
                      line.Add(rec::PortField, port);
                      line.Add(rec::ValueField, value);
                      line.Add(rec::ResultField, result);
                  });
}

KELDAX_RECORD_EXPORT int32_t RelInPortB(int32_t card, int32_t offset)
{
    return RecordRead("RelInPortB", &NextDriver::RelInPortB, card, offset);
}
KELDAX_RECORD_EXPORT int32_t RelInPort(int32_t card, int32_t offset)
{
    return RecordRead("RelInPort", &NextDriver::RelInPort, card, offset);
}
KELDAX_RECORD_EXPORT int32_t RelInPortL(int32_t card, int32_t offset)
{
    return RecordRead("RelInPortL", &NextDriver::RelInPortL, card, offset);
}

KELDAX_RECORD_EXPORT int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value)
{
    return RecordWrite("RelOutPortB", &NextDriver::RelOutPortB, card, offset, value);
}
KELDAX_RECORD_EXPORT int32_t RelOutPort(int32_t card, int32_t offset, int32_t value)
{
    return RecordWrite("RelOutPort", &NextDriver::RelOutPort, card, offset, value);
}
KELDAX_RECORD_EXPORT int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value)
{
    return RecordWrite("RelOutPortL", &NextDriver::RelOutPortL, card, offset, value);
}

KELDAX_RECORD_EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    return Record(
        "COSWaitForIRQ", Timing::WithStart,
        [&](const NextDriver &next) { return next.COSWaitForIRQ(card, groups, data); },
        [&](JSONLine &line, std::int32_t result, int driverErrno) {
            line.Add(rec::CardField, card);
            line.Add(rec::GroupsField, groups);
            line.Add(rec::ResultField, result);
            if (result == 0)
                line.Add(rec::ErrnoField, driverErrno);
            else if (data && groups > 0)
                line.AddByteArray(rec::DataField, data,
                                  std::size_t(std::min(std::int64_t(groups) * 3, std::int64_t(rec::MaxDataBytes))));
        });
}

KELDAX_RECORD_EXPORT int32_t AbortRequest(int32_t card)
{
    return Record("AbortRequest", Timing::AtReturn, [&](const NextDriver &next) { return next.AbortRequest(card); },
                  [&](JSONLine &line, std::int32_t result, int) {
                      line.Add(rec::CardField, card);
                      line.Add(rec::ResultField, result);
                  });
}
