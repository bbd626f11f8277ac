// Directory of a container at website sizes: the time to create one folder
// or file through the directory manager (name checks, the record's directory
// page and the container header written, new directory pages taken as the
// directory grows) and to load the directory when the container is opened,
// with about 1,000, 10,000 and 50,000 entries laid out as a website lays
// them out (P<n>\C<m>\C<m>.xml). Per-entry times should not grow with the
// size: each is repeated, and the median per entry at 50,000 is printed
// against the one at 1,000 with its goal.
#include "bench/BenchReport.h"

#include "store/DIRManager.h"
#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kavro;

constexpr int kBlocksPerPage = 10;  // one page: its folder, and per block a folder and a file

struct Store {
    std::unique_ptr<TPageFileManager> pfm;
    std::unique_ptr<TFreeSpaceManager> fsm;
    std::unique_ptr<TDIRManager> dm;

    Store(const std::string& path, uint16_t mode)
    {
        pfm = std::make_unique<TPageFileManager>(path, mode, "", "", "", false, 4096, 8, -1);
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
        dm = std::make_unique<TDIRManager>(*pfm, *fsm);
    }
};

std::string containerPath()
{
    return (std::filesystem::temp_directory_path() / ("kavro-bench-dir-" + std::to_string(::getpid()) + ".qrz"))
        .string();
}

// Entries buildWebsite makes for a request: whole pages.
int entriesFor(int requested)
{
    const int page = 1 + 2 * kBlocksPerPage;
    return (requested + page - 1) / page * page;
}

void buildWebsite(TDIRManager& dm, int entries)
{
    for (int page = 1; dm.Items().ItemCount() < entries; ++page) {
        const std::string p = "\\P" + std::to_string(page);
        if (!dm.CreateDir(p))
            std::abort();
        for (int block = 1; block <= kBlocksPerPage; ++block) {
            const std::string c = p + "\\C" + std::to_string(page * 100 + block);
            if (!dm.CreateDir(c) || dm.FileCreate(c + "\\C" + std::to_string(page * 100 + block) + ".xml", "", "", "") < 0)
                std::abort();
        }
    }
}

void BM_CreateEntry(benchmark::State& state)
{
    const std::string path = containerPath();
    int64_t created = 0;
    for (auto _ : state) {
        Store store(path, fmCreate);
        buildWebsite(*store.dm, int(state.range(0)));
        created += store.dm->Items().ItemCount();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(created);
}
BENCHMARK(BM_CreateEntry)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);

void BM_LoadDirectory(benchmark::State& state)
{
    const std::string path = containerPath();
    {
        Store store(path, fmCreate);
        buildWebsite(*store.dm, int(state.range(0)));
    }
    int64_t loaded = 0;
    for (auto _ : state) {
        Store store(path, 0x12);
        loaded += store.dm->Items().ItemCount();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(loaded);
}
BENCHMARK(BM_LoadDirectory)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);

// Resolving a block document's full path, spread over the whole website.
void BM_LookupEntry(benchmark::State& state)
{
    const std::string path = containerPath();
    Store store(path, fmCreate);
    buildWebsite(*store.dm, int(state.range(0)));
    const int pages = int(state.range(0)) / (1 + 2 * kBlocksPerPage);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) {
        const int page = 1 + int((uint32_t(i) * 2654435761u) % uint32_t(pages));
        const int block = page * 100 + 1 + i % kBlocksPerPage;
        names.push_back("\\P" + std::to_string(page) + "\\C" + std::to_string(block) + "\\C" +
                        std::to_string(block) + ".xml");
    }
    size_t i = 0;
    for (auto _ : state) {
        if (store.dm->FindByName(names[i++ & 1023]) < 0)
            std::abort();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupEntry)->Arg(1'000)->Arg(10'000)->Arg(50'000)->MinTime(0.2)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    if (RunBenchmarks(argc, argv, reporter) != 0)
        return 1;
    Table table("directory manager on disk, per entry, median of 5 repetitions; the reference is the 1,000-entry "
                "figure");
    struct Figure {
        const char* Name;
        const char* Label;
        bool PerIteration; // one entry an iteration rather than the whole website
        bool HasGoal;
        Unit Shown;
    };
    // Loading is the index build on opening, never held to staying flat.
    for (const Figure& f : {Figure{"BM_CreateEntry", "create", false, true, kUs},
                            Figure{"BM_LookupEntry", "lookup", true, true, kNs},
                            Figure{"BM_LoadDirectory", "load on open", false, false, kUs}}) {
        auto at = [&](int n) {
            return reporter.Of(std::string(f.Name) + "/" + std::to_string(n), f.PerIteration ? 1 : entriesFor(n));
        };
        const Spread small = at(1'000);
        table.Reference(std::string(f.Label) + " at 1,000", small, f.Shown);
        table.Row(std::string(f.Label) + " at 10,000", at(10'000), f.Shown, small.Median);
        if (f.HasGoal)
            table.Row(std::string(f.Label) + " at 50,000", at(50'000), f.Shown, small.Median, {RatioAtMost(1.5)});
        else
            table.Row(std::string(f.Label) + " at 50,000", at(50'000), f.Shown, small.Median);
    }
    return 0;
}
