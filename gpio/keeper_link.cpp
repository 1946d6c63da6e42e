#include "gpio/keeper_link.h"

#include "driver/keldax.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace kgpio {

namespace {

// One packet, its whole size even when cut to the buffer.
ssize_t Receive(int fd, char (&packet)[KeeperAnswerMax])
{
    ssize_t got;
    while ((got = recv(fd, packet, sizeof packet, MSG_TRUNC)) < 0 && errno == EINTR) {
    }
    return got;
}

}  // namespace

KeeperLink::KeeperLink(Connector connect, int card, Reporter report)
    : connect_(std::move(connect)), card_(card), report_(std::move(report))
{
}

KeeperLink::~KeeperLink()
{
    for (const int fd : {fd_, waitFd_})
        if (fd >= 0)
            close(fd);
}

bool KeeperLink::CallOnce(int fd, const KeeperRequest &request, KeeperAnswer &answer)
{
    if (send(fd, &request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
        return false;
    char packet[KeeperAnswerMax];
    ssize_t got = Receive(fd, packet);
    if (got == 1 && packet[0] == KeeperPending && request.op == KeeperOp::Wait) {
        // The keeper's wait sleeps: so does this thread, as in a driver's
        // wait, until the answer comes.
        pollfd answered{fd, POLLIN, 0};
        while (poll(&answered, 1, -1) < 0 && errno == EINTR) {
        }
        got = Receive(fd, packet);
    }
    if (got < ssize_t(sizeof answer) || std::size_t(got) > sizeof packet)
        return false;
    std::memcpy(&answer, packet, sizeof answer);
    if (answer.saidLength != std::size_t(got) - sizeof answer)
        return false;
    std::string_view said(packet + sizeof answer, answer.saidLength);
    for (std::size_t end; (end = said.find('\n')) != std::string_view::npos; said.remove_prefix(end + 1))
        report_(std::string(said.substr(0, end)));
    return true;
}

bool KeeperLink::Call(int &fd, const KeeperRequest &request, KeeperAnswer &answer)
{
    std::string why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fd < 0)
            fd = connect_(why);
        if (fd >= 0 && CallOnce(fd, request, answer)) {
            std::lock_guard lock(saidMutex_);
            unreachableSaid_ = false;
            return true;
        }
        if (fd >= 0) {
            close(fd);
            fd = -1;
            why = "it does not answer";
        }
    }
    std::lock_guard lock(saidMutex_);
    if (!unreachableSaid_)
        report_("the chip's keeper cannot be reached (" + why + "): the card answers nothing");
    unreachableSaid_ = true;
    return false;
}

std::uint32_t KeeperLink::Read(std::int64_t offset, int width)
{
    const std::uint32_t allOnes = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    KeeperRequest request{KeeperOp::Read, card_, offset, width, 0};
    KeeperAnswer answer;
    std::lock_guard lock(mutex_);
    return Call(fd_, request, answer) ? answer.value : allOnes;
}

bool KeeperLink::Write(std::int64_t offset, int width, std::uint32_t value)
{
    KeeperRequest request{KeeperOp::Write, card_, offset, width, value};
    KeeperAnswer answer;
    std::lock_guard lock(mutex_);
    return Call(fd_, request, answer) && answer.value == 1;
}

WaitResult KeeperLink::Wait(int groups, std::uint8_t *data)
{
    std::unique_lock waiting(waitMutex_, std::try_to_lock);
    if (!waiting.owns_lock())
        return {KELDAX_ERROR_WAIT_PENDING};
    KeeperRequest request{KeeperOp::Wait, card_, 0, 0, std::uint32_t(groups)};
    KeeperAnswer answer;
    if (!Call(waitFd_, request, answer))
        return {EIO};
    if (answer.error == 0)  // a wait that ends without an interrupt leaves the data alone
        std::memcpy(data, answer.data, std::size_t(groups * PortsPerGroup));
    return {answer.error, answer.dropped, answer.error == 0 ? answer.at : 0};
}

bool KeeperLink::Abort()
{
    KeeperRequest request{KeeperOp::Abort, card_, 0, 0, 0};
    KeeperAnswer answer;
    std::lock_guard lock(mutex_);
    return Call(fd_, request, answer) && answer.value == 1;
}

int KeeperLink::SetLine(int line, const KeldaxLineSettings &settings)
{
    KeeperRequest request{KeeperOp::SetLine, card_, line, 0, 0, settings};
    KeeperAnswer answer;
    std::lock_guard lock(mutex_);
    return Call(fd_, request, answer) ? answer.error : EIO;
}

int KeeperLink::ViewLine(int line, KeldaxLineView &view)
{
    KeeperRequest request{KeeperOp::ViewLine, card_, line, 0, 0, {}};
    KeeperAnswer answer;
    std::lock_guard lock(mutex_);
    if (!Call(fd_, request, answer))
        return EIO;
    if (answer.error == 0)
        view = answer.view;
    return answer.error;
}

}  // namespace kgpio
