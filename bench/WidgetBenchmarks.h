// Runs the registered benchmarks of a program that needs a widget application.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

namespace kavro {

// Widgets draw on the off-screen platform unless keepPlatform is set and the
// environment already names one.
inline void RunWidgetBenchmarks(int& argc, char** argv, bool keepPlatform = false)
{
    setenv("QT_QPA_PLATFORM", "offscreen", keepPlatform ? 0 : 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace kavro
