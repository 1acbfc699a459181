// The entry point of hfpanel_bench: runs every benchmark registered in bench/*.cpp.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
