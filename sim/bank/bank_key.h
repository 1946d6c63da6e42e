// What makes two programs share a bank: the same bank name and the same
// cards, however KELDAX_SIM_BANK spelled them.
#pragma once

#include "sim/cards/bank_config.h"

#include <string>
#include <string_view>

namespace ksim {

// The name of the bank programs share by default.
inline constexpr std::string_view DefaultBankName = "default";
// The name that keeps a program's bank in its own memory, shared with none.
inline constexpr std::string_view PrivateBankName = "private";
inline constexpr std::size_t MaxBankNameLength = 64;

// Letters, digits, '.', '_' and '-', not beginning with '.', at most
// MaxBankNameLength long. False with a one-line reason otherwise.
bool CheckBankName(std::string_view name, std::string &error);

// The cards in one spelling, every base and rate written out, for
// example "cos2@300:0 \"KX-DIO48S (simulated)\",cos1@2A0:0 \"KX-DIO24S (simulated)\",...,driver".
std::string CanonicalBank(const BankConfig &config);

// The key a bank file carries: name and canonical cards.
std::string BankKey(std::string_view name, const BankConfig &config);

}  // namespace ksim
