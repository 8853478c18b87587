// The benchmarks' start: Google Benchmark's own, except that a CSV report is
// written once at the end, so that its header names every counter any run
// set (its reporter aborts on a counter that the first run did not have).
#pragma once

#include "async/descriptors.h"  // every main prepares them as the app does

#include <cstddef>

namespace morvi::bench {

// benchmark::Initialize, noting the output flags first.
void initialize(int *argc, char **argv);
// benchmark::RunSpecifiedBenchmarks with the reporters the flags ask for.
std::size_t runSpecifiedBenchmarks();
// The whole of a plain benchmark program's main: 1 on unknown arguments.
int runMain(int argc, char **argv);
// The rest of a main once its application object is made: initialize, run
// the benchmarks, shut the library down; 0.
int runAll(int *argc, char **argv);

}  // namespace morvi::bench
