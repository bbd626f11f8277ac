// Giving back what killed saves left: a website container of about 10,000
// pages (documents of one to three pages) where the saves of about 800
// pages were cut short, so that their pages are in use and owned by nothing.
// The reclaim an exclusive open makes (the count of pages in use against
// what the records can own, then the walk of every map chain) is timed on
// its own, beside the ordinary open of the same container as its reference
// and the count alone on a container without orphans, rounds alternating.
//
//   bench_orphans [pages] [rounds]
#include "bench/BenchReport.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/OrphanPages.h"
#include "store/PageFileManager.h"
#include "store/SingleFileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace kavro;
using kavro::bench::SecondsOf;

namespace {

constexpr int kDataSize = 4064;

// Documents laid out as a website lays them out, until the container holds
// `pages` pages. Every tenth document is one whose save was killed after its
// pages were taken: its record lets go of them, nothing gives them back.
int makeWebsite(const std::string& path, int pages)
{
    std::vector<uint8_t> data(3 * kDataSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + i / 251 + 1);
    int orphaned = 0;
    TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
    for (int i = 0; sfs.PageFile().Header.PageCount < pages; ++i) {
        const std::string name = "\\Website1\\P" + std::to_string(i / 20) + "\\C" + std::to_string(i) + "\\C" +
                                 std::to_string(i) + ".xml";
        const int64_t size = 500 + int64_t(i) * 1931 % (3 * kDataSize - 500);
        sfs.ForceDirectories(name.substr(0, name.rfind('\\')));
        if (!sfs.WriteWholeFile(name, data.data(), size))
            std::exit(1);
        if (i % 10 == 0) {
            TDIRManager& dirs = sfs.Directory();
            const int item = dirs.FindByName(name);
            TDirectoryElement record;
            dirs.ReadItem(item, record);
            orphaned += int((size + kDataSize - 1) / kDataSize) + 1;
            record.FirstMapPageNo = -1;
            record.Size = 0;
            dirs.WriteItem(item, record);
        }
    }
    return orphaned;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::bench::Watchdog::Start(argv[0], 1800);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 15);
    std::string base = (fs::temp_directory_path() / "kavro-bench-orphans-XXXXXX").string();
    if (!mkdtemp(base.data()))
        return 1;
    const fs::path root(base);
    const std::string orphaned = (root / "orphaned.qrz").string();
    const std::string clean = (root / "clean.qrz").string();
    const std::string work = (root / "work.qrz").string();
    const int made = makeWebsite(orphaned, pages);
    fs::copy_file(orphaned, clean);
    int given = 0;
    {
        TSingleFileSystem sfs(clean, 0x12, "", "", "", sfsNone);  // the exclusive open reclaims
    }
    std::printf("container: %d pages, %d of them orphaned by killed saves\n", pages, made);

    std::vector<double> reclaim, open, count;
    for (int r = 0; r < rounds; ++r) {
        fs::copy_file(orphaned, work, fs::copy_options::overwrite_existing);
        // Opened shared, the container reclaims nothing by itself.
        std::unique_ptr<TSingleFileSystem> sfs;
        open.push_back(SecondsOf([&] { sfs = std::make_unique<TSingleFileSystem>(work, fmOpenReadWrite, "", "", "", sfsNone); }));
        reclaim.push_back(SecondsOf([&] { given = ReclaimOrphanPages(sfs->PageFile(), sfs->FreeSpace(), sfs->Directory()); }));
        sfs.reset();
        TSingleFileSystem cleanSfs(clean, fmOpenReadWrite, "", "", "", sfsNone);
        count.push_back(SecondsOf([&] {
            if (ReclaimOrphanPages(cleanSfs.PageFile(), cleanSfs.FreeSpace(), cleanSfs.Directory()) != 0)
                std::exit(1);
        }));
    }
    std::printf("pages given back: %d\n", given);
    using namespace kavro::bench;
    const Spread reference = SpreadOf(open);
    Table table("orphan pages at " + std::to_string(pages) + " pages, " + std::to_string(rounds) + " rounds");
    table.Reference("open of the container (shared, no reclaim)", reference, kMs);
    table.Row("reclaim of " + std::to_string(given) + " orphan pages", SpreadOf(reclaim), kMs, reference.Median,
              {Below(50)});
    table.Row("look at a container without orphans", SpreadOf(count), kMs, reference.Median, {Below(5)});
    fs::remove_all(root);
    return given == made ? 0 : 1;
}
