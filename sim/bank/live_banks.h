// The user's shared banks that live now, seen from their files without
// opening any: its name and cards (the key it carries), the programs that
// hold it (their shared locks on its file, as /proc/locks lists them), and
// how long ago it was made.
#pragma once

#include <chrono>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace ksim {

struct LiveBank {
    std::string path;
    std::string name;
    std::string cards;  // canonical (bank_key.h)
    std::vector<pid_t> programs;
    std::optional<std::chrono::nanoseconds> age;  // none when the file system keeps no birth time
};

std::vector<LiveBank> LiveBanks();

}  // namespace ksim
