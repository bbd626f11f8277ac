// Directory table at website sizes: the time to add one entry (finding its
// folder, then appending the record) and to resolve one full path, with the
// table holding about 1,000, 10,000 and 50,000 entries laid out as a website
// lays them out (P<n>\C<m>\C<m>.xml). Per-entry times should not grow with
// the size: the lookup is run in several repetitions, and the median per
// entry at 50,000 is printed against the one at 1,000 with its goal.
#include "bench/BenchReport.h"

#include "store/DIRArray.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kavro;

constexpr int kBlocksPerPage = 10; // one page: its folder, and per block a folder and a file

TDirectoryElement makeRecord(const std::string& name, int parent, bool folder)
{
    TDirectoryElement r;
    InitDirectoryElement(r);
    SetFileName(name, r);
    r.ParentItemNo = parent;
    r.IsDirectory = folder ? 1 : 0;
    r.Attr = folder ? faDirectory : 0;
    r.FirstMapPageNo = -1;
    return r;
}

void add(TDIRArray& dir, const std::string& path, bool folder)
{
    std::string name;
    const int parent = dir.FindParentFolder(path, -1, name);
    if (parent < -1)
        std::abort();
    dir.AppendItem(makeRecord(name, parent, folder));
}

// Fills the table with whole pages until it holds at least `entries` records;
// returns the paths of the block files.
std::vector<std::string> buildWebsite(TDIRArray& dir, int entries)
{
    std::vector<std::string> files;
    for (int page = 1; dir.ItemCount() < entries; ++page) {
        const std::string p = "\\P" + std::to_string(page);
        add(dir, p, true);
        for (int block = 1; block <= kBlocksPerPage; ++block) {
            const std::string c = p + "\\C" + std::to_string(page * 100 + block);
            add(dir, c, true);
            files.push_back(c + "\\C" + std::to_string(page * 100 + block) + ".xml");
            add(dir, files.back(), false);
        }
    }
    return files;
}

void BM_CreateEntry(benchmark::State& state)
{
    int64_t created = 0;
    for (auto _ : state) {
        TDIRArray dir(7, 70);
        buildWebsite(dir, int(state.range(0)));
        created += dir.ItemCount();
        benchmark::DoNotOptimize(dir.IndexCount());
    }
    state.SetItemsProcessed(created);
}
BENCHMARK(BM_CreateEntry)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_LookupPath(benchmark::State& state)
{
    TDIRArray dir(7, 70);
    const std::vector<std::string> files = buildWebsite(dir, int(state.range(0)));
    // The same number of paths to ask for at every size, so that only the
    // table grows.
    std::mt19937 rng(1);
    std::vector<std::string> asked(4096);
    for (std::string& path : asked)
        path = files[std::uniform_int_distribution<size_t>(0, files.size() - 1)(rng)];
    size_t n = 0;
    for (auto _ : state) {
        const int item = dir.FindFileByName(asked[n++ % asked.size()], -1);
        benchmark::DoNotOptimize(item);
    }
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_LookupPath)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Repetitions(5);

// Deleting an entry and giving its record to the next new one.
void BM_ReuseDeletedRecord(benchmark::State& state)
{
    TDIRArray dir(7, 70);
    buildWebsite(dir, int(state.range(0)));
    std::mt19937 rng(2);
    int64_t n = 0;
    for (auto _ : state) {
        const int victim = std::uniform_int_distribution<int>(0, dir.ItemCount() - 1)(rng);
        TDirectoryElement r = dir.Item(victim);
        r.Deleted = 1;
        dir.UpdateItem(r, victim);
        const int reused = dir.FirstDeletedItem();
        r.Deleted = 0;
        dir.UpdateItem(r, reused);
        ++n;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_ReuseDeletedRecord)->Arg(1'000)->Arg(10'000)->Arg(50'000);

} // namespace

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    if (RunBenchmarks(argc, argv, reporter) != 0)
        return 1;
    Table table("directory table, lookup per entry, median of 5 repetitions; the reference is the 1,000-entry figure");
    const Spread small = reporter.Of("BM_LookupPath/1000");
    table.Reference("lookup at 1,000", small, kNs);
    table.Row("lookup at 10,000", reporter.Of("BM_LookupPath/10000"), kNs, small.Median);
    table.Row("lookup at 50,000", reporter.Of("BM_LookupPath/50000"), kNs, small.Median, {RatioAtMost(1.5)});
    return 0;
}
