// How big the benchmarks' inputs are by default. A run of every benchmark
// (scripts/kavro.sh bench) takes the smaller sizes, so that it ends in
// reasonable time on a shared machine; with KAVRO_BENCH_FULL set
// (scripts/kavro.sh bench --full) every benchmark also measures the largest
// sizes its goals are set at. Sizes given on a benchmark's command line win
// over both.
#pragma once

#include <cstdlib>
#include <string_view>

namespace kavro::bench {

inline bool FullSizes()
{
    const char* full = std::getenv("KAVRO_BENCH_FULL");
    return full && *full && std::string_view(full) != "0";
}

} // namespace kavro::bench
