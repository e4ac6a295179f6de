// Linked into the benchmark programs of a build with VR_BENCH_OPTIMIZE off:
// their own code runs unoptimised there, so their figures are no measure.
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool kNoted = [] {
    benchmark::AddCustomContext("optimisation",
        "off: built by the test command (VR_BENCH_OPTIMIZE=OFF); measure in a build folder without it");
    return true;
}();

} // namespace
