// What a program says of itself: its name, usage, help and version, and
// the one line of an error, all in one form for every program.
#pragma once

#include "tools/common/command_error.h"

#include <string>
#include <string_view>

namespace ktools {

struct ProgramText {
    const char *name;      // the program's short name, never argv[0]'s path: "keldax-record"
    const char *synopsis;  // what follows the name in the usage line
    const char *help;      // what --help prints after the usage line, line ends included
};

// "usage: NAME SYNOPSIS".
std::string UsageLine(const ProgramText &program);

// Help or the version on standard output, whole: status 0, or 1 after one
// line on stderr when it could not be written (a full disk); a reader that
// went away (a closed pipe) ends it as SIGPIPE would, 141, without a word.
int WriteHelp(const ProgramText &program);
int WriteVersion(const ProgramText &program);
// The same for a help or version text the program made itself (a Qt
// parser's help), under the program's short name.
int WriteProgramText(const char *name, std::string_view text);

// "NAME VERSION", the first line of every program's --version.
std::string VersionLine(const char *name);

// The error's line on stderr, "NAME: MESSAGE", a usage error's followed by
// the usage line; returns its exit status.
int SayError(const ProgramText &program, const CommandError &error);

}  // namespace ktools
