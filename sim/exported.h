// Marks a function libkeldax.so exports. Everything else is built hidden,
// and keldax.map keeps the library's own templates inside as well.
#pragma once

#define KELDAX_EXPORT extern "C" __attribute__((visibility("default")))
