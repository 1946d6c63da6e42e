// Start-up on arbitrary driver answers: the card count, each card's query
// result, device identifier, base, name size and name, and the 0x61 answer.
// The window must come up consistent with them, and close cleanly.
#include "irq/irq_workers.h"
#include "tests/linked_driver.h"
#include "tests/scripted_driver/startup_script.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kcards;
using namespace kirq;
using namespace kui;

namespace {

// Takes values off the front of the input; past its end everything is 0.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return size_ == 0; }

    std::uint8_t Byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }

    std::int32_t Int32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(Byte()) << (8 * i);
        return std::int32_t(value);
    }

    // Small values most of the time, since they are what reaches deep; any
    // 32-bit value when the selector byte says so.
    std::int32_t Small(std::int32_t from, std::int32_t span)
    {
        const std::uint8_t selector = Byte();
        return selector < 0xE0 ? from + selector % span : Int32();
    }

    std::string Bytes(std::size_t count)
    {
        std::string bytes;
        while (count-- > 0 && size_ > 0)
            bytes += char(Byte());
        return bytes;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

// Device identifiers worth hitting: every COS kind, its neighbours, a plain card.
constexpr std::int32_t NotableIds[] = {0x0E50, 0x0E51, 0x0E52, 0x0E53, 0x0E54, 0x0E55, 0x0E56, 0x0E60,
                                       0x0E61, 0x0E62, 0x0E63, 0x0E64, 0x0E70, 0x0E80, 0x0E90, 0x0C10};

StartupScript Decode(const std::uint8_t *data, std::size_t size)
{
    Reader in(data, size);
    StartupScript script;
    script.count = in.Small(-1, 10);
    script.portAnswer = in.Byte() & 1 ? 0xAA55 : in.Int32();
    while (!in.AtEnd() && script.cards.size() < 16) {
        CardAnswer card;
        card.result = in.Small(0, 2);
        const std::uint8_t id = in.Byte();
        card.deviceId = id < 0xC0 ? NotableIds[id % std::size(NotableIds)] : in.Int32();
        card.base = in.Int32();
        card.nameSize = in.Small(-1, 260);
        std::size_t length = in.Byte();
        if (length == 0xFF)
            length += in.Byte();
        card.name = in.Bytes(length);
        script.cards.push_back(std::move(card));
    }
    return script;
}

[[noreturn]] void Fail(const QString &fault)
{
    std::fprintf(stderr, "inconsistent window: %s\n", fault.toLocal8Bit().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const StartupScript script = Decode(data, size);
    Apply(script);
    MessageBoxCatcher boxes;
    auto core = std::make_unique<CardCore>(keldaxtest::LinkedDriver(), MakeIRQWorkers);
    auto form = std::make_unique<TMainForm>(*core);
    if (const QString fault = StartupFault(*form, script, boxes.shown); !fault.isEmpty())
        Fail(fault);
    if (const QString fault = CloseFault(*form, script); !fault.isEmpty())
        Fail(fault);
    form.reset();
    core.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
