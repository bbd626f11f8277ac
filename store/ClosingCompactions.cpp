/*
 * Keeps the process's compaction threads in one list behind a mutex, each with stop and done flags
 * it shares with its thread. Begin first stops and waits for any compaction of the same file, then
 * joins the threads that ended, then starts the new one. Settle stops and joins the compactions of
 * one file; Finish joins all of them. Entries are moved out of the list under the lock and joined
 * outside it, so a join never holds the mutex.
 */
#include "store/ClosingCompactions.h"

#include "store/Compaction.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kavro {

namespace {

// The file a name leads to, as a compaction is known by.
struct TFileKey {
    std::string Path;  // links resolved; the name as given when it leads nowhere
    dev_t Device = 0;
    ino_t Inode = 0;

    static TFileKey Of(const std::string& Name)
    {
        TFileKey key;
        char resolved[PATH_MAX];
        key.Path = ::realpath(Name.c_str(), resolved) ? std::string(resolved) : Name;
        struct stat st{};
        if (::stat(key.Path.c_str(), &st) == 0) {
            key.Device = st.st_dev;
            key.Inode = st.st_ino;
        }
        return key;
    }
    bool Same(const TFileKey& Other) const
    {
        // A key whose file could not be stat'ed has inode 0 and matches by path only. Otherwise
        // two names of one file match by device and inode.
        return Path == Other.Path || (Inode != 0 && Device == Other.Device && Inode == Other.Inode);
    }
};

struct TRunning {
    TFileKey File;
    // The flags are shared with the worker's lambda, so the thread never touches this entry, which
    // moves between lists while the thread runs.
    std::shared_ptr<std::atomic<bool>> Stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> Done = std::make_shared<std::atomic<bool>>(false);
    std::thread Worker;
};

class TRunningCompactions {
public:
    ~TRunningCompactions() { Finish(); }

    void Begin(const std::string& FileName)
    {
        // Settling first means two compactions of one file never run at once.
        Settle(FileName);
        // Those that ended are joined as the next one begins.
        std::list<TRunning> ended = take([](const TRunning& run) { return run.Done->load(); });
        join(ended);
        std::lock_guard lock(mutex_);
        TRunning& run = running_.emplace_back();
        run.File = TFileKey::Of(FileName);
        run.Worker = std::thread([name = run.File.Path, stop = run.Stop, done = run.Done] {
            (void)CompactContainer(name, [&stop] { return stop->load(); });
            *done = true;
        });
    }

    void Settle(const std::string& FileName)
    {
        const TFileKey file = TFileKey::Of(FileName);
        std::list<TRunning> settled = take([&file](const TRunning& run) { return run.File.Same(file); });
        for (TRunning& run : settled)
            *run.Stop = true;
        join(settled);
    }

    void Finish()
    {
        // No stop flag is set here: each compaction runs to its own end before Finish returns.
        std::list<TRunning> all = take([](const TRunning&) { return true; });
        join(all);
    }

private:
    template <typename Which>
    std::list<TRunning> take(Which which)
    {
        std::list<TRunning> taken;
        std::lock_guard lock(mutex_);
        for (auto it = running_.begin(); it != running_.end();) {
            // Next is taken before the splice, because a spliced `it` then walks the taken list
            // instead of running_.
            const auto next = std::next(it);
            if (which(*it))
                taken.splice(taken.end(), running_, it);
            it = next;
        }
        return taken;
    }

    static void join(std::list<TRunning>& runs)
    {
        for (TRunning& run : runs)
            if (run.Worker.joinable())
                run.Worker.join();
    }

    std::mutex mutex_;
    std::list<TRunning> running_;
};

TRunningCompactions& running()
{
    // Its destructor calls Finish at program exit, so threads still running are joined.
    static TRunningCompactions compactions;
    return compactions;
}

} // namespace

void BeginCompaction(const std::string& FileName)
{
    running().Begin(FileName);
}

void SettleCompaction(const std::string& FileName)
{
    running().Settle(FileName);
}

void FinishCompactions()
{
    running().Finish();
}

} // namespace kavro
