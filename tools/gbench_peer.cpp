// The contestants and the lab's two compiler-built baselines on "ABCDEF01",
// timed the way Google Benchmark's users time a function: one benchmark a
// routine, its result through DoNotOptimize, default settings. The peer
// tools/spread_benchmark.py sets beside hexlab; tools/build-gbench-peer
// builds it.
#include <benchmark/benchmark.h>

#include "contestants/roster.h"
#include "hexlab/measure/sampling.h"

namespace {

void time_routine(benchmark::State &state, Contestant routine) {
    const char *text = "ABCDEF01";
    for (auto _ : state)
        benchmark::DoNotOptimize(routine(text));
}

} // namespace

int main(int argc, char **argv) {
    // Registered from the roster, so that every contestant is here under
    // the name hexlab gives it.
    for (std::uint32_t row = 0; row < roster_size; ++row)
        benchmark::RegisterBenchmark(roster[row].name, time_routine, roster[row].routine);
    benchmark::RegisterBenchmark("cpp_loop", time_routine, cpp_loop);
    benchmark::RegisterBenchmark("cpp_from_chars", time_routine, cpp_from_chars);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
