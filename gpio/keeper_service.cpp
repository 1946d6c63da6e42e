#include "gpio/keeper_service.h"

#include "driver/keldax_limits.h"
#include "gpio/keeper_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kgpio {

namespace {

// The text the current request's card said, for its answer.
thread_local std::string *said = nullptr;

bool ValidWidth(std::int32_t width) { return width == 1 || width == 2 || width == 4; }

}  // namespace

KeeperService::KeeperService(std::vector<Card *> cards) : cards_(std::move(cards)) {}

KeeperService::~KeeperService()
{
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return connections_ == 0; });
}

void KeeperService::SayToCaller(const std::string &line)
{
    if (said && said->size() + line.size() + 1 <= KeeperSaidMax)
        *said += line + "\n";
}

bool KeeperService::InUse()
{
    {
        std::lock_guard lock(mutex_);
        if (connections_ > 0)
            return true;
    }
    return std::any_of(cards_.begin(), cards_.end(),
                       [](Card *card) { return card->Drives() || card->KeepsSettings(); });
}

KeeperAnswer KeeperService::Answer(const KeeperRequest &request, int connection)
{
    KeeperAnswer answer;
    Card &card = *cards_[std::size_t(request.card)];
    switch (request.op) {
    case KeeperOp::Read:
        answer.value = card.Read(request.offset, request.width);
        break;
    case KeeperOp::Write:
        answer.value = card.Write(request.offset, request.width, request.value) ? 1 : 0;
        break;
    case KeeperOp::Wait: {
        const WaitResult result = card.Wait(int(request.value), answer.data, connection, [connection] {
            send(connection, &KeeperPending, 1, MSG_NOSIGNAL);
        });
        answer.error = result.error;
        answer.dropped = result.dropped;
        answer.at = result.at;
        break;
    }
    case KeeperOp::Abort:
        answer.value = card.Abort() ? 1 : 0;
        break;
    case KeeperOp::SetLine:
        answer.error = card.SetLine(int(request.offset), request.settings);
        break;
    case KeeperOp::ViewLine:
        answer.error = card.ViewLine(int(request.offset), answer.view);
        break;
    }
    return answer;
}

void KeeperService::Take(int connection)
{
    {
        // Counted at once: the keeper must not go before the thread runs.
        std::lock_guard lock(mutex_);
        ++connections_;
    }
    std::thread([this, connection] { Serve(connection); }).detach();
}

void KeeperService::Serve(int connection)
{
    const bool allowed = PeerAllowed(connection);
    while (allowed) {
        KeeperRequest request;
        const ssize_t got = recv(connection, &request, sizeof request, MSG_TRUNC);
        if (got != ssize_t(sizeof request))
            break;  // hung up, or no request of ours
        const bool known = request.op >= KeeperOp::Read && request.op <= KeeperOp::ViewLine;
        const bool byLine = request.op == KeeperOp::SetLine || request.op == KeeperOp::ViewLine;
        const bool fits = request.card >= 0 && std::size_t(request.card) < cards_.size() &&
                          (request.op == KeeperOp::Wait
                               ? request.value >= 1 && request.value <= std::uint32_t(keldax::MaxCOSGroups)
                               : byLine ? request.offset >= 0 && request.offset < LinesPerCard
                                        : request.op == KeeperOp::Abort || ValidWidth(request.width));
        if (!known || !fits)
            break;
        std::string text;
        said = &text;
        const KeeperAnswer answer = Answer(request, connection);
        said = nullptr;
        char packet[KeeperAnswerMax];
        KeeperAnswer header = answer;
        header.saidLength = std::uint32_t(text.size());
        std::memcpy(packet, &header, sizeof header);
        std::memcpy(packet + sizeof header, text.data(), text.size());
        if (send(connection, packet, sizeof header + text.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    close(connection);
    // Told under the lock: once it is free this thread touches nothing more.
    std::lock_guard lock(mutex_);
    --connections_;
    ended_.notify_all();
}

}  // namespace kgpio
