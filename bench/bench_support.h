// Small shared pieces of the benchmarks.
#pragma once

#include <QString>

#include <chrono>
#include <vector>

using BenchClock = std::chrono::steady_clock;

// Sets up the environment the program's main() sets up, a headless
// platform unless one was chosen, and the bench's bank.
void PrepareLikeTheProgram();

// A shared simulated bank of the bench's own, unless KELDAX_SIM_BANK_NAME
// names one: a bench replaces the cards, which must not disturb the bank of
// the programs at a desk. It ends with the bench.
void UseBenchBank();

// Runs the event loop for the given time.
void RunEventLoopFor(std::chrono::milliseconds duration);

// The q-quantile (0..1) of the values, which it sorts.
double Quantile(std::vector<double> &values, double q);

void PrintRow(const QString &label, const QString &value);
