// A program's side of one card kept by its chip's keeper: the driver's
// calls on the card, sent to the keeper (gpio/keeper_protocol.h), and what
// the card said while answering, said here. Reads, writes and aborts share
// one connection; a wait has its own, since it stays until the interrupt
// and an abort must pass beside it.
#pragma once

#include "gpio/gpio_card.h"
#include "gpio/keeper_protocol.h"
#include "gpio/report.h"

#include <functional>
#include <mutex>
#include <string>

namespace kgpio {

class KeeperLink {
public:
    // A socket connected to the keeper, or -errno with `why` set.
    using Connector = std::function<int(std::string &why)>;

    // Card `card` of the chip whose keeper `connect` reaches.
    KeeperLink(Connector connect, int card, Reporter report);
    ~KeeperLink();
    KeeperLink(const KeeperLink &) = delete;
    KeeperLink &operator=(const KeeperLink &) = delete;

    // As Card's; a keeper that cannot be reached is said, once until it
    // answers again: reads are all ones, writes false, waits EIO.
    std::uint32_t Read(std::int64_t offset, int width);
    bool Write(std::int64_t offset, int width, std::uint32_t value);
    WaitResult Wait(int groups, std::uint8_t *data);
    bool Abort();
    // As Card's; EIO when the keeper cannot be reached.
    int SetLine(int line, const KeldaxLineSettings &settings);
    int ViewLine(int line, KeldaxLineView &view);

private:
    // One request answered on `fd` (connected first when -1); a connection
    // that fails is made again once, as a keeper that ended (killed, or
    // lingered out as this program connected) is started again.
    bool Call(int &fd, const KeeperRequest &request, KeeperAnswer &answer);
    bool CallOnce(int fd, const KeeperRequest &request, KeeperAnswer &answer);

    Connector connect_;
    const int card_;
    Reporter report_;
    std::mutex mutex_;  // of fd_
    int fd_ = -1;
    std::mutex saidMutex_;
    bool unreachableSaid_ = false;
    std::mutex waitMutex_;  // held while a wait of this program is pending
    int waitFd_ = -1;
};

}  // namespace kgpio
