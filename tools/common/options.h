// The options of a program's command line, read one way for every
// program: `-x`, `--long`, an option's value as the next argument, `--`
// ending them, -h/--help and --version for all. They come before the
// operands; the first argument that is not an option ends them.
#pragma once

#include "tools/common/program_text.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace ktools {

class Options {
public:
    explicit Options(const ProgramText &program) : program_(program) {}

    void AddFlag(std::vector<std::string_view> names, bool &set);
    // `take` gets the value; it throws UsageError for a value it refuses.
    // `missing` says what the option needs: "-o needs a FILE".
    void AddValue(std::vector<std::string_view> names, std::string missing,
                  std::function<void(std::string_view)> take);

    // Reads the options from argv[1] on and returns the index of the first
    // operand (past "--"), or nothing when the program is done: help or
    // its version written, or the command line refused in one line;
    // `status` then holds the exit status.
    std::optional<int> Parse(int argc, char **argv, int &status) const;

private:
    struct Option {
        std::vector<std::string_view> names;
        std::string missing;  // empty for a flag
        std::function<void(std::string_view)> take;
    };

    const ProgramText &program_;
    std::vector<Option> options_;
};

}  // namespace ktools
