// The longest turn of the event loop while a road runs. A timer asks the
// loop to run every millisecond; the longest gap between two of its calls is
// the longest time the loop was kept from handling anything, so it is the
// longest turn (the road's first step included) whatever ran in it.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

namespace kavro::bench {

// The processor time the calling thread has used, in seconds: a turn that
// took long while using little of it was kept waiting by the machine.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct TTurns {
    double Longest = 0;    // seconds
    double LongestCpu = 0; // the most processor time the thread used in one turn
    int Beats = 0;         // the timer's calls
    bool Done = false;     // false when the road ran out of time
};

// Runs `road` from the event loop, then the loop until `done` says so, or
// until `timeoutMs` has passed when it is above zero.
inline TTurns MeasureTurns(const std::function<void()>& road, const std::function<bool()>& done, int timeoutMs = 0)
{
    using Clock = std::chrono::steady_clock;
    TTurns turns;
    QEventLoop loop;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    Clock::time_point last = Clock::now();
    double lastCpu = ThreadCpuSeconds();
    bool started = false;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        const double cpu = ThreadCpuSeconds();
        turns.Longest = std::max(turns.Longest, std::chrono::duration<double>(now - last).count());
        turns.LongestCpu = std::max(turns.LongestCpu, cpu - lastCpu);
        ++turns.Beats;
        last = now;
        lastCpu = cpu;
        if (started && done()) {
            turns.Done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        road();
        started = true;
    });
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    beat.start();
    loop.exec();
    return turns;
}

} // namespace kavro::bench
