// The keeper's side of a chip: the chip's cards (gpio/gpio_card.h), held
// in one process for every program of the user, answering each program's
// requests (gpio/keeper_protocol.h) on its own connection. So the lines
// keep what one program wrote for the next, reads come from the one holder
// of the lines, one wait is pending for all programs, and an abort from
// any of them reaches it in the same process.
#pragma once

#include "gpio/gpio_card.h"
#include "gpio/keeper_protocol.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kgpio {

class KeeperService {
public:
    // The cards of one chip, in the order programs number them.
    explicit KeeperService(std::vector<Card *> cards);
    // Returns once every connection taken has ended (their programs hung up).
    ~KeeperService();

    // The cards' reporter: what a card says while it answers a request
    // goes back to the program that made it.
    static void SayToCaller(const std::string &line);

    // Answers the requests on `connection`, on a thread of its own, until
    // its program hangs up or asks for what is no request; then closes it.
    // A peer of another user (not root) gets no answer.
    void Take(int connection);

    // Whether a program is connected, a card drives a line or keeps a
    // line's settings: then the keeper stays.
    bool InUse();

private:
    void Serve(int connection);
    KeeperAnswer Answer(const KeeperRequest &request, int connection);

    std::vector<Card *> cards_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int connections_ = 0;
};

}  // namespace kgpio
