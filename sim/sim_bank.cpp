#include "sim/sim_bank.h"

#include "driver/keldax_registers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ksim {

Bank::Bank()
{
    BankConfig config;
    std::string error;
    const char *env = std::getenv("KELDAX_SIM_BANK");
    if (const std::optional<ReplayRequest> request = ParseReplayRequest(env ? env : "")) {
        replay_ = Replay::Load(*request, config);
        Install(config);
        if (replay_)
            replay_->SetUpCards(cards_);
        return;
    }
    if (!ParseBank(env ? env : "", config, error)) {
        // No cards rather than the default ones: a mistyped bank must not
        // answer as another card.
        std::fprintf(stderr, "KELDAX_SIM_BANK=\"%s\" is not valid: %s; no cards\n", env, error.c_str());
        config = BankConfig{};
    }
    Install(config);
}

Card *Bank::CardAt(std::int32_t index) const
{
    return index >= 0 && std::size_t(index) < cards_.size() ? cards_[std::size_t(index)].get() : nullptr;
}

std::shared_ptr<Card> Bank::KeepCardAt(std::int32_t index) const
{
    return CardAt(index) ? cards_[std::size_t(index)] : nullptr;
}

Card *Bank::CardAtPort(std::int32_t port) const
{
    for (const auto &card : cards_)
        if (port >= card->base() && port < card->base() + PortWindow)
            return card.get();
    return nullptr;
}

std::int32_t Bank::SystemPortValue() const
{
    return legacyDriverPresent_ ? SystemPortWithDriver : keldax::LegacyDriverAbsent;
}

void Bank::Replace(const BankConfig &config)
{
    generator_.StopDuring([&] {
        std::lock_guard lock(mutex);
        for (const auto &card : cards_)
            card->RemoveFromBank();
        Install(config);
        replay_.reset();
        calls_.Clear();
    });
}

void Bank::Install(const BankConfig &config)
{
    std::vector<std::shared_ptr<Card>> fresh;
    const Clock::time_point now = Clock::now();
    for (const CardConfig &card : config.cards)
        fresh.push_back(std::make_shared<Card>(card, now));
    cards_ = std::move(fresh);
    legacyDriverPresent_ = config.legacyDriverPresent;
}

namespace {

std::atomic<Bank *> instance{nullptr};

// At library unload the generator thread is stopped; the bank itself stays.
struct StopGeneratorAtUnload {
    ~StopGeneratorAtUnload()
    {
        if (Bank *bank = instance.load())
            bank->Shutdown();
    }
} stopGeneratorAtUnload;

}  // namespace

// Reads the environment on first use. Never destroyed: a waiter still
// blocked at process exit keeps using the mutex and its card.
Bank &TheBank()
{
    static Bank *const bank = [] {
        auto *b = new Bank;
        instance.store(b);
        b->RatesChanged();  // rates from KELDAX_SIM_BANK
        return b;
    }();
    return *bank;
}

}  // namespace ksim
