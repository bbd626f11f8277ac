// Ends a benchmark that waits for something that never comes. A benchmark
// names what it waits for (a window's road, a child process, a server) and
// the most that may take; when the time is up a thread of the watchdog
// prints what was awaited, and the box a window had open if there was one,
// ends every process the benchmark started, and ends the benchmark with a
// failure. Nothing on the benchmark's own thread has to return for that: a
// modal box waits in a nested event loop that no timer of the road can end.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kavro::bench {

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    // Watches the run from now on: all of it takes at most `seconds`.
    static void Start(const char* program, double seconds)
    {
        State& s = state();
        std::lock_guard lock(s.Mutex);
        const std::string name = program ? program : "benchmark";
        s.Program = name.substr(name.find_last_of('/') + 1);
        s.Run = Clock::now() + seconds_(seconds);
        s.RunSeconds = seconds;
        if (!s.Started) {
            s.Started = true;
            std::thread(watch).detach();
        }
        s.Changed.notify_all();
    }

    // What the benchmark waits for from now on, and the most it may take
    // (the run's own limit still holds).
    static void Await(std::string what, double seconds)
    {
        State& s = state();
        std::lock_guard lock(s.Mutex);
        s.Stage = std::pair{std::move(what), Clock::now() + seconds_(seconds)};
        s.StageSeconds = seconds;
        s.Changed.notify_all();
    }

    // Back to watching the run alone.
    static void Done()
    {
        State& s = state();
        std::lock_guard lock(s.Mutex);
        s.Stage.reset();
        s.Changed.notify_all();
    }

    // The box a window shows now ("" when none), named if time runs out.
    static void NoteBox(std::string box)
    {
        State& s = state();
        std::lock_guard lock(s.Mutex);
        s.Box = std::move(box);
    }

    // A folder of the benchmark's that is removed when time runs out, as
    // its owner's destructor never runs then.
    static void RemoveOnTimeOut(const std::string& folder)
    {
        State& s = state();
        std::lock_guard lock(s.Mutex);
        s.Folders.push_back(folder);
    }

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Started = false;
        std::string Program = "benchmark";
        Clock::time_point Run = Clock::time_point::max();
        double RunSeconds = 0;
        std::optional<std::pair<std::string, Clock::time_point>> Stage;
        double StageSeconds = 0;
        std::string Box;
        std::vector<std::string> Folders;
    };

    // Never destroyed: the watching thread may still wait on it while the
    // program ends.
    static State& state()
    {
        static State* s = new State;
        return *s;
    }

    static Clock::duration seconds_(double seconds)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    static void watch()
    {
        State& s = state();
        std::unique_lock lock(s.Mutex);
        for (;;) {
            const Clock::time_point until = s.Stage ? std::min(s.Run, s.Stage->second) : s.Run;
            if (Clock::now() < until) {
                s.Changed.wait_until(lock, until);
                continue;
            }
            const bool stage = s.Stage && s.Stage->second <= s.Run;
            std::string said = s.Program + ": gave up after " + std::to_string(int(stage ? s.StageSeconds : s.RunSeconds))
                               + " s waiting for " + (stage ? s.Stage->first : std::string("the benchmark to end"));
            if (!s.Box.empty())
                said += "; a box was open: " + s.Box;
            std::fprintf(stderr, "%s\n", said.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            endDescendants();
            for (const std::string& folder : s.Folders) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
            _exit(3);
        }
    }

    // Every process below this one: servers, peers and children of the
    // benchmark would otherwise outlive it.
    static void endDescendants()
    {
        std::multimap<pid_t, pid_t> children;
        if (DIR* proc = opendir("/proc")) {
            while (dirent* e = readdir(proc)) {
                const pid_t pid = pid_t(std::atoi(e->d_name));
                if (pid <= 0)
                    continue;
                const std::string path = std::string("/proc/") + e->d_name + "/stat";
                if (std::FILE* f = std::fopen(path.c_str(), "r")) {
                    // "pid (name) state ppid": the name may hold blanks and
                    // parentheses, so the fields are read after its last ")".
                    char line[512] = {};
                    const size_t n = std::fread(line, 1, sizeof line - 1, f);
                    std::fclose(f);
                    const std::string text(line, n);
                    const size_t close = text.rfind(')');
                    int ppid = 0;
                    char status = 0;
                    if (close != std::string::npos
                        && std::sscanf(text.c_str() + close + 1, " %c %d", &status, &ppid) == 2)
                        children.emplace(pid_t(ppid), pid);
                }
            }
            closedir(proc);
        }
        std::vector<pid_t> todo{getpid()};
        while (!todo.empty()) {
            const pid_t parent = todo.back();
            todo.pop_back();
            const auto [from, to] = children.equal_range(parent);
            for (auto it = from; it != to; ++it) {
                kill(it->second, SIGKILL);
                todo.push_back(it->second);
            }
        }
    }
};

// What a scope waits for, named to the watchdog until the scope ends.
class Awaiting {
public:
    Awaiting(std::string what, double seconds) { Watchdog::Await(std::move(what), seconds); }
    ~Awaiting() { Watchdog::Done(); }
    Awaiting(const Awaiting&) = delete;
    Awaiting& operator=(const Awaiting&) = delete;
};

} // namespace kavro::bench
