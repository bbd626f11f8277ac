// A step of a benchmark's setting up that must work: one that fails ends
// the run, naming it, rather than measure a website that is not there.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kavro::bench {

inline void Must(bool done, const char* step)
{
    if (done)
        return;
    std::fprintf(stderr, "benchmark set-up failed: %s\n", step);
    std::exit(1);
}

} // namespace kavro::bench
