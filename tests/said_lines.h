// The lines a driver library under test says, caught instead of written,
// from any of its threads.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Whether `lines` is one line holding each of `words`.
inline bool SaidOnce(const std::vector<std::string> &lines, const std::vector<std::string> &words)
{
    if (lines.size() != 1)
        return false;
    for (const std::string &word : words)
        if (lines[0].find(word) == std::string::npos)
            return false;
    return true;
}

class SaidLines {
public:
    // What the library is given to say its lines through.
    std::function<void(const std::string &line)> Catcher()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }

    // What was said since the last call.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};
