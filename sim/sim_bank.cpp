#include "sim/sim_bank.h"

#include "driver/keldax_digits.h"
#include "driver/keldax_registers.h"
#include "sim/bank/bank_key.h"
#include "sim/bank/bank_lines.h"
#include "sim/cards/waiter_lock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace ksim {

namespace {

constexpr std::chrono::seconds DefaultLinger{30};
constexpr std::uint64_t MaxLingerSeconds = 86400;

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// KELDAX_SIM_BANK_LINGER: whole seconds, 0 to a day.
std::chrono::nanoseconds Linger()
{
    const std::string text = Variable("KELDAX_SIM_BANK_LINGER");
    if (text.empty())
        return DefaultLinger;
    const std::optional<std::uint64_t> seconds = keldax::ReadDigits(std::string_view(text), 10, MaxLingerSeconds);
    if (!seconds || *seconds > MaxLingerSeconds) {
        SayBankLine("KELDAX_SIM_BANK_LINGER=\"%s\" is not valid: whole seconds from 0 to %lld; using %lld",
                     text.c_str(), static_cast<long long>(MaxLingerSeconds),
                     static_cast<long long>(DefaultLinger.count()));
        return DefaultLinger;
    }
    return std::chrono::seconds(std::int64_t(*seconds));
}

}  // namespace

Bank::Bank()
{
    BankConfig config;
    std::string error;
    const std::string description = Variable("KELDAX_SIM_BANK");
    if (const std::optional<ReplayRequest> request = ParseReplayRequest(description)) {
        // A recording is one program's story: its bank is the program's own.
        replay_ = Replay::Load(*request, config);
        MakePrivate(config);
        if (replay_)
            replay_->SetUpCards(memory_->cards, memory_->cardCount);
        return;
    }
    if (!ParseBank(description, config, error)) {
        // No cards rather than the default ones: a mistyped bank must not
        // answer as another card.
        SayBankLine("KELDAX_SIM_BANK=\"%s\" is not valid: %s; no cards", description.c_str(), error.c_str());
        config = BankConfig{};
    }
    std::string name = Variable("KELDAX_SIM_BANK_NAME");
    if (name.empty())
        name = DefaultBankName;
    if (name == PrivateBankName) {
        MakePrivate(config);
        return;
    }
    switch (OpenSharedBank(name, config, Linger(), shared_, error)) {
    case SharedBankOpening::Shared:
        memory_ = shared_.memory;
        SetWaiterLockFile(shared_.fd, memory_->waiterSlots.data());
        break;
    case SharedBankOpening::OwnBank:
        SayBankLine("KELDAX_SIM_BANK_NAME=\"%s\": %s; this program has a bank of its own", name.c_str(),
                    error.c_str());
        MakePrivate(config);
        break;
    case SharedBankOpening::Refused:
        // No cards rather than a bank of its own: what one program wrote
        // there another would never read.
        SayBankLine("KELDAX_SIM_BANK_NAME=\"%s\": %s; no cards", name.c_str(), error.c_str());
        MakePrivate(BankConfig{});
        break;
    }
}

void Bank::MakePrivate(const BankConfig &config)
{
    memory_ = new BankMemory(false);
    BankLock lock(memory_->mutex);
    memory_->Install(config);
    generator_ = std::make_unique<InputGenerator>(*memory_);
}

std::int32_t Bank::CardCount() const
{
    const std::int32_t count = memory_->CardsInUse();
    if (!shared_.memory)
        return count;
    // Looked at again only when the bank claims more: another program grew it.
    if (count > placesInFile_)
        placesInFile_ = CardPlacesIn(shared_.fd);
    return std::min(count, placesInFile_);
}

Card *Bank::CardAt(std::int32_t index) const
{
    return index >= 0 && index < CardCount() ? &memory_->cards[std::size_t(index)] : nullptr;
}

Card *Bank::CardAtPort(std::int32_t port) const
{
    for (std::int32_t i = 0; i < CardCount(); ++i) {
        Card &card = memory_->cards[std::size_t(i)];
        // In 64 bits: a base near the top of the range must not overflow.
        const std::int64_t offset = std::int64_t(port) - card.Base();
        if (offset >= 0 && offset < PortWindow)
            return &card;
    }
    return nullptr;
}

std::int32_t Bank::SystemPortValue() const
{
    return memory_->legacyDriverPresent ? SystemPortWithDriver : keldax::LegacyDriverAbsent;
}

bool Bank::Replace(const BankConfig &config)
{
    {
        BankLock lock(memory_->mutex);
        if (std::string error; shared_.memory &&
                               !ReserveCards(shared_, std::int32_t(config.cards.size()), error)) {
            SayBankLine("keldax simulator: %s; the bank keeps its cards", error.c_str());
            return false;
        }
        memory_->Install(config);
        replay_.reset();
        calls_.Clear();
    }
    RatesChanged();
    return true;
}

void Bank::RatesChanged()
{
    if (generator_) {
        generator_->RatesChanged();
    } else {
        BankLock lock(memory_->mutex);
        memory_->WakeGenerator();  // the keeper reschedules
    }
}

void Bank::Shutdown()
{
    if (replay_) {
        BankLock lock(memory_->mutex);
        replay_->End();
    }
    if (generator_)
        generator_->Shutdown();
}

namespace {

std::atomic<Bank *> instance{nullptr};

// At library unload a private bank's generator thread is stopped; the bank
// itself stays.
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
