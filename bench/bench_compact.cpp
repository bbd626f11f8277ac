// Giving back a website file's free space: a container of about 10,000
// pages laid out as a website lays them out (page folders of documents of
// one to three pages and pictures of a few dozen), of which a third of the
// page folders were deleted, is compacted as the program compacts a
// website it closes: a packed copy beside it, made durable, then renamed
// over it. The reference is what any rewrite of the file that must reach
// the disk costs at least: a plain copy of the whole file, synced, and
// renamed over it. The rounds take turns, each on a fresh copy of the
// website.
//
//   bench_compact [pages] [rounds]
#include "bench/BenchReport.h"

#include "store/Compaction.h"
#include "store/PageFileManager.h"
#include "store/SingleFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavro;
using namespace kavro::bench;

namespace {

constexpr int kDataSize = 4064;

// Page folders of a page document, two blocks' documents and rich texts, a
// picture block's document, its picture and its original, until the
// container holds `pages` pages; then every third page folder is deleted.
void makeWebsite(const std::string& path, int pages)
{
    std::vector<uint8_t> data(40 * kDataSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + i / 251 + 1);
    TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
    int page = 0;
    for (; sfs.PageFile().Header.PageCount < pages; ++page) {
        const std::string folder = "\\Website1\\P" + std::to_string(page) + "\\";
        const auto put = [&](const std::string& name, int64_t size) {
            const std::string file = folder + name;
            sfs.ForceDirectories(file.substr(0, file.rfind('\\')));
            Must(sfs.WriteWholeFile(file, data.data(), size), "a document of the website");
        };
        put("P" + std::to_string(page) + ".xml", 700 + page % 900);
        for (const char* block : {"C10", "C11"}) {
            put(std::string(block) + "\\" + block + ".xml", 400);
            put(std::string(block) + "\\" + block + ".rvf", 1500 + page * 37 % 9000);
        }
        put("C12\\C12.xml", 500);
        put("C12\\C12_two.jpg", 20000 + page * 131 % 60000);
        put("OrigPics\\C12.jpg", 30000 + page * 977 % 120000);
    }
    for (int p = 0; p < page; p += 3)
        sfs.DeleteFolder("\\Website1\\P" + std::to_string(p));
}

// The floor of a durable rewrite: the file copied whole, synced, and put in
// its place by a rename.
void copyInPlace(const std::string& path)
{
    const std::string copy = path + ".copy";
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    const int fd = ::open(copy.c_str(), O_RDONLY);
    Must(fd >= 0 && ::fsync(fd) == 0, "the plain copy synced");
    ::close(fd);
    Must(::rename(copy.c_str(), path.c_str()) == 0, "the plain copy renamed");
}

} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    std::string base = (fs::temp_directory_path() / "kavro-bench-compact-XXXXXX").string();
    Must(mkdtemp(base.data()) != nullptr, "a work folder");
    const fs::path root(base);
    const std::string made = (root / "made.qrz").string();
    const std::string work = (root / "work.qrz").string();
    makeWebsite(made, pages);

    std::vector<double> compaction, plainCopy;
    TCompaction last;
    for (int round = 0; round < rounds; ++round) {
        fs::copy_file(made, work, fs::copy_options::overwrite_existing);
        plainCopy.push_back(SecondsOf([&] { copyInPlace(work); }));
        fs::copy_file(made, work, fs::copy_options::overwrite_existing);
        compaction.push_back(SecondsOf([&] { last = CompactContainer(work); }));
        Must(last.Result == TCompactResult::Compacted, "the compaction");
    }

    std::printf("website of %d pages: %.1f MB, %.1f MB of it in use; packed: %.1f MB\n", pages,
                double(last.Before.FileBytes) / 1e6, double(last.Before.UsedBytes) / 1e6,
                double(last.After.FileBytes) / 1e6);
    std::printf("load: %s\n", LoadAverage().c_str());
    Table table("giving back a website file's free space (" + std::to_string(pages) + " pages)");
    const Spread reference = SpreadOf(plainCopy);
    table.Reference("plain copy of the file, synced and renamed over it", reference, kMs);
    // At the size the goal was set for, a second at most; beside the plain
    // copy at every size.
    const Spread packed = SpreadOf(compaction);
    if (pages == 10000)
        table.Row("compaction: packed copy, synced, renamed over it", packed, kMs, reference.Median,
                  {RatioAtMost(3), Below(1000)});
    else
        table.Row("compaction: packed copy, synced, renamed over it", packed, kMs, reference.Median, {RatioAtMost(3)});
    table.Row("file before", Single(double(last.Before.FileBytes)), kMB, 0);
    table.Row("file after", Single(double(last.After.FileBytes)), kMB, double(last.Before.UsedBytes),
              {RatioAtMost(1.01)});
    fs::remove_all(root);
    return 0;
}
