// The one main of the benchmark program; each layer adds its own *_bench.cpp beside it.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
