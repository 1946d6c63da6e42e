// Marks a function libkeldax.so exports. Everything else is built hidden,
// and its version script (written from driver/keldax_functions.h) keeps
// the library's own templates inside as well.
#pragma once

#define KELDAX_EXPORT extern "C" __attribute__((visibility("default")))
