// Runs the registered benchmarks of a program that needs a widget application.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

namespace kavro {

// Widgets draw on the off-screen platform unless keepPlatform is set and the
// environment already names one. A reporter given keeps what it collects.
inline void RunWidgetBenchmarks(int& argc, char** argv, bool keepPlatform = false,
                                benchmark::BenchmarkReporter* reporter = nullptr)
{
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
