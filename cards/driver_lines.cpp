#include "cards/driver_lines.h"

#include "cards/driver_info.h"
#include "driver/library_lines.h"

#include <utility>

namespace kcards {

DriverLines::DriverLines(const keldax::Driver &driver, QObject *parent) : QObject(parent)
{
    listen_ = DriverFunction<void(void (*)(const char *, void *), void *)>(driver, keldax::ListenSymbol);
    if (listen_)
        listen_(&DriverLines::Heard, this);
}

DriverLines::~DriverLines()
{
    if (listen_)
        listen_(nullptr, nullptr);  // returns once no call of Heard runs
}

QStringList DriverLines::TakeNew()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(new_, {});
}

void DriverLines::Heard(const char *line, void *context)
{
    auto *self = static_cast<DriverLines *>(context);
    {
        const std::lock_guard<std::mutex> lock(self->mutex_);
        self->new_.append(QString::fromLocal8Bit(line));
    }
    // Queued: the line may come from a worker's wait, or in the middle of a
    // call the UI thread makes.
    QMetaObject::invokeMethod(self, &DriverLines::LinesCame, Qt::QueuedConnection);
}

}  // namespace kcards
