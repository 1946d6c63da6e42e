/*
 * Checks bank names and builds the key text, the name and then the cards, that bank_file.cpp
 * hashes into a bank's path and compares with the key stored in the file.
 */
#include "sim/bank/bank_key.h"

#include <cstdio>

namespace ksim {

bool CheckBankName(std::string_view name, std::string &error)
{
    if (name.empty() || name.size() > MaxBankNameLength) {
        error = "a bank name has 1 to " + std::to_string(MaxBankNameLength) + " characters";
        return false;
    }
    if (name.front() == '.') {
        error = "a bank name does not begin with '.'";
        return false;
    }
    // The name becomes part of a file name, so '/' must not pass.
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        if (!allowed) {
            error = "a bank name has only letters, digits, '.', '_' and '-'";
            return false;
        }
    }
    return true;
}

std::string CanonicalBank(const BankConfig &config)
{
    std::string text;
    for (const CardConfig &card : config.cards) {
        // The longest token takes 3 + 11 + 1 + 8 + 1 + 11 = 35 characters and its null.
        char token[48];
        if (card.groups > 0)
            std::snprintf(token, sizeof token, "cos%d@%X:%d", card.groups, unsigned(card.base), int(card.rate));
        else
            std::snprintf(token, sizeof token, "plain@%X:%d", unsigned(card.base), int(card.rate));
        text += token;
        text += " \"" + card.name + "\",";
    }
    text += config.legacyDriverPresent ? "driver" : "nodriver";
    return text;
}

std::string BankKey(std::string_view name, const BankConfig &config)
{
    // A name that passes CheckBankName holds no newline, so the first newline ends the name.
    return std::string(name) + "\n" + CanonicalBank(config);
}

}  // namespace ksim
