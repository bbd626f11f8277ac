// What every benchmark prints at its end: each figure as the median of its
// rounds with their spread (lowest-highest), its ratio to the reference
// measured in the same run, and the goal beside it with "met" or "MISSED".
//
// A ratio is always our time over the reference's time; for a rate (MB/s)
// that is the reference's rate over ours, so 2.00x reads "twice as slow"
// either way.
#pragma once

#include "bench/SetUp.h"
#include "bench/Watchdog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace kavro::bench {

struct Spread {
    double Median = 0, Low = 0, High = 0;
    int Rounds = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back(), int(n)};
}

// One figure measured once (a quality figure, a count).
inline Spread Single(double value) { return {value, value, value, 1}; }

inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

inline double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process so far, all its threads, in seconds.
inline double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and processor time of a piece of work, in seconds. On a loaded
// machine processor time is the fairer figure: it leaves out the time the
// work waited for a processor.
struct Times {
    double Wall = 0, Processor = 0;
};

inline Times TimesOf(const std::function<void()>& work)
{
    const double processor = ProcessorSeconds();
    const double wall = SecondsOf(work);
    return {wall, ProcessorSeconds() - processor};
}

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg
// gives them, to be printed beside the figures measured under that load.
inline std::string LoadAverage()
{
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return "unknown";
    double a = 0, b = 0, c = 0;
    const bool read = std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3;
    std::fclose(f);
    char text[48];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return read ? text : "unknown";
}

// Adds the seconds of its own lifetime to a list: one round of a loop.
class RoundTimer {
public:
    explicit RoundTimer(std::vector<double>& rounds) : rounds_(rounds) {}
    ~RoundTimer()
    {
        rounds_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    }
    RoundTimer(const RoundTimer&) = delete;
    RoundTimer& operator=(const RoundTimer&) = delete;

private:
    std::vector<double>& rounds_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// How a figure is shown: seconds are multiplied by Scale; rates and
// qualities are kept in their own unit (Scale 1) and are better when higher.
struct Unit {
    const char* Name;
    double Scale;
    bool HigherIsBetter;
};
inline constexpr Unit kMs{"ms", 1e3, false};
inline constexpr Unit kUs{"us", 1e6, false};
inline constexpr Unit kNs{"ns", 1e9, false};
inline constexpr Unit kMBps{"MB/s", 1, true};
inline constexpr Unit kDb{"dB", 1, true};
// Sizes, given in bytes.
inline constexpr Unit kMB{"MB", 1e-6, false};
inline constexpr Unit kBytes{"bytes", 1, false};
inline constexpr Unit kCalls{"calls", 1, false};

// What a figure is held against. A limit is in the figure's shown unit.
struct Goal {
    enum Kind { RatioAtMost, Below, AtMost, AtLeast };
    Kind Is;
    double Value;
};
inline Goal RatioAtMost(double x) { return {Goal::RatioAtMost, x}; }
inline Goal Below(double limit) { return {Goal::Below, limit}; }
inline Goal AtMost(double limit) { return {Goal::AtMost, limit}; }
inline Goal AtLeast(double limit) { return {Goal::AtLeast, limit}; }

// A table of figures on standard output. Every row gets the goals it is
// held against, or "no goal" when none was ever set for it.
class Table {
public:
    explicit Table(const std::string& title)
    {
        std::printf("\n%s\n  %-60s %34s  %9s  %s\n", title.c_str(), "figure", "median (lowest-highest)", "ratio",
                    "goal");
    }

    void Reference(const std::string& label, const Spread& s, const Unit& unit)
    {
        line(label, s, unit, "reference", "");
    }

    // `reference` is the reference's median in the figure's own measure
    // (seconds, or the rate), 0 when the figure has none.
    void Row(const std::string& label, const Spread& s, const Unit& unit, double reference,
             std::initializer_list<Goal> goals = {})
    {
        double ratio = 0;
        if (reference > 0 && s.Median > 0)
            ratio = unit.HigherIsBetter ? reference / s.Median : s.Median / reference;
        char ratioText[32] = "-";
        if (ratio > 0)
            std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
        std::string goalText;
        for (const Goal& g : goals) {
            if (!goalText.empty())
                goalText += "; ";
            char text[96];
            const double shown = s.Median * unit.Scale;
            switch (g.Is) {
            case Goal::RatioAtMost:
                std::snprintf(text, sizeof text, "<= %.2fx %s", g.Value, ratio > 0 ? Verdict(ratio <= g.Value) : "MISSED (no ratio)");
                break;
            case Goal::Below:
                std::snprintf(text, sizeof text, "< %g %s %s", g.Value, unit.Name, Verdict(s.Rounds > 0 && shown < g.Value));
                break;
            case Goal::AtMost:
                std::snprintf(text, sizeof text, "<= %g %s %s", g.Value, unit.Name, Verdict(s.Rounds > 0 && shown <= g.Value));
                break;
            case Goal::AtLeast:
                std::snprintf(text, sizeof text, ">= %g %s %s", g.Value, unit.Name, Verdict(s.Rounds > 0 && shown >= g.Value));
                break;
            }
            goalText += text;
        }
        line(label, s, unit, ratioText, goalText.empty() ? "no goal" : goalText);
    }

private:
    static void line(const std::string& label, const Spread& s, const Unit& unit, const char* ratio,
                     const std::string& goal)
    {
        char value[80];
        if (s.Rounds == 0)
            std::snprintf(value, sizeof value, "not measured");
        else if (s.Rounds == 1)
            std::snprintf(value, sizeof value, "%.2f %s", s.Median * unit.Scale, unit.Name);
        else
            std::snprintf(value, sizeof value, "%.2f %s (%.2f-%.2f, %d)", s.Median * unit.Scale, unit.Name,
                          s.Low * unit.Scale, s.High * unit.Scale, s.Rounds);
        std::printf("  %-60s %34s  %9s  %s\n", label.c_str(), value, ratio, goal.c_str());
    }
};

// Google Benchmark's console output that also keeps the seconds per
// iteration of every repetition, by "function/args" ("BM_Lookup/1000"), for
// the table at the end. Where a benchmark repeats, only its aggregates are
// shown. A benchmark registered with ReportAggregatesOnly never hands it a
// single repetition, so it has no figures here.
class RoundsReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> Seconds;

    // Seconds per iteration, divided by `per` (items an iteration handles).
    Spread Of(const std::string& name, double per = 1) const
    {
        const auto it = Seconds.find(name);
        if (it == Seconds.end())
            return {};
        std::vector<double> v = it->second;
        for (double& x : v)
            x /= per;
        return SpreadOf(std::move(v));
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                shown.push_back(run);
                continue;
            }
            if (!run.error_occurred && run.iterations > 0) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty())
                    name += "/" + run.run_name.args;
                Seconds[name].push_back(run.real_accumulated_time / double(run.iterations));
            }
            if (run.repetitions <= 1)
                shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
};

// Runs the registered benchmarks of a program without a Qt application,
// under the watchdog (an hour for the whole run).
inline int RunBenchmarks(int argc, char** argv, RoundsReporter& reporter)
{
    Watchdog::Start(argv[0], 3600);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace kavro::bench
