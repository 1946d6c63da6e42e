// What the driver answers at start-up, and what the window must then show.
// Shared by the start-up fuzzer and the faulty-driver test.
#pragma once

#include "tests/window_support.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct CardAnswer {
    std::int32_t result = 1;  // QueryCardInfo's result
    std::int32_t deviceId = 0;
    std::int32_t base = 0;
    std::int32_t nameSize = 0;  // the size QueryCardInfo reports, whatever it is
    std::string name;  // the bytes it copies into the buffer
};

struct StartupScript {
    std::int32_t count = 0;  // GetNumCards
    std::int32_t portAnswer = 0;  // InPortB, i.e. the 0x61 answer
    // Answers for cards 0, 1, ...; cards beyond them fail their query and
    // leave the out values untouched.
    std::vector<CardAnswer> cards;
};

// Resets the scripted driver and loads the script into it.
void Apply(const StartupScript &script);

// Checks a window just created on the script, and the message boxes its
// start-up showed. Empty when all is consistent, else what is wrong.
QString StartupFault(const kui::TMainForm &form, const StartupScript &script,
                     const std::vector<MessageBoxCatcher::Shown> &boxes);

// Closes the window and checks the close's aborts. Empty when right.
QString CloseFault(kui::TMainForm &form, const StartupScript &script);
