// Runs the registered benchmarks of a program that needs a widget application.
#pragma once

#include "bench/Watchdog.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

namespace kavro {

// Widgets draw on the off-screen platform unless keepPlatform is set and the
// environment already names one. A reporter given keeps what it collects.
// The whole run is watched (an hour).
inline void RunWidgetBenchmarks(int& argc, char** argv, bool keepPlatform = false,
                                benchmark::BenchmarkReporter* reporter = nullptr)
{
    bench::Watchdog::Start(argv[0], 3600);
    setenv("QT_QPA_PLATFORM", "offscreen", keepPlatform ? 0 : 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (reporter)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace kavro
