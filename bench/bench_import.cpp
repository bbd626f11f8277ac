// Importing a 5,000-file website tree into a container and exporting it
// again, beside `cp -r` of the same tree, in one run. Each figure is the
// median of the rounds with their spread, its ratio to `cp -r` and the goal.
//
//   bench_import [files] [rounds]
#include "bench/BenchReport.h"

#include "store/SingleFileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace kavro;

using kavro::bench::SecondsOf;

namespace {

// The layout a website uses: pages P<n>, blocks C<m> with a property
// document, rich text or a picture.
int64_t makeTree(const fs::path& root, int files)
{
    int64_t bytes = 0;
    std::vector<char> data(300000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 251);
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("P" + std::to_string(i / 50)) / ("C" + std::to_string(i / 5));
        fs::create_directories(folder);
        const size_t size = i % 50 == 0 ? 150000 : 1000 + size_t(i * 397 % 3000);
        std::ofstream(folder / ("C" + std::to_string(i) + (i % 5 == 0 ? ".jpg" : ".xml")), std::ios::binary)
            .write(data.data(), std::streamsize(size));
        bytes += int64_t(size);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::bench::Watchdog::Start(argv[0], 1800);
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    std::string base = (fs::temp_directory_path() / "kavro-bench-import-XXXXXX").string();
    if (!mkdtemp(base.data()))
        return 1;
    const fs::path root(base);
    const int64_t bytes = makeTree(root / "site", files);
    std::printf("tree: %d files, %.1f MB\n", files, double(bytes) / 1e6);

    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    std::vector<double> times[3]; // import, export, cp -r
    for (int r = 0; r < rounds; ++r) {
        for (const char* p : {"site.qrz", "out", "copy"})
            fs::remove_all(root / p);
        ::sync(); // what the last round left unwritten must not slow this one
        int imported = 0, exported = 0;
        times[0].push_back(SecondsOf([&] {
            TSingleFileSystem sfs((root / "site.qrz").string(), fmCreate, "", "", "", sfsNone);
            imported = sfs.ImportFolder((root / "site").string(), "\\Website1", true, omAlways, false);
            for (const auto& p : sfs.TransferProblems)
                std::printf("  left out: %s (%s)\n", p.Name.c_str(), p.Reason.c_str());
        }));
        times[1].push_back(SecondsOf([&] {
            TSingleFileSystem sfs((root / "site.qrz").string(), 0x12, "", "", "", sfsNone);
            exported = sfs.ExportFolder("\\Website1\\site", (root / "out").string(), true, omAlways);
        }));
        const std::string cp = "cp -r '" + (root / "site").string() + "' '" + (root / "copy").string() + "'";
        times[2].push_back(SecondsOf([&] {
            if (std::system(cp.c_str()) != 0)
                std::exit(1);
        }));
        if (r == 0)
            std::printf("imported %d entries, exported %d files, container %.1f MB\n", imported, exported,
                        double(fs::file_size(root / "site.qrz")) / 1e6);
    }
    using namespace kavro::bench;
    const Spread cp = SpreadOf(times[2]);
    Table table("a " + std::to_string(files) + "-file website tree, " + std::to_string(rounds) + " rounds");
    table.Row("import into a container", SpreadOf(times[0]), kMs, cp.Median, {RatioAtMost(2.0)});
    table.Row("export to a folder", SpreadOf(times[1]), kMs, cp.Median);
    table.Reference("cp -r", cp, kMs);
    const bool same = std::system(("diff -r '" + (root / "site").string() + "' '" + (root / "out/site").string() +
                                   "' > /dev/null")
                                      .c_str()) == 0;
    std::printf("  exported tree %s the source\n", same ? "equals" : "DIFFERS FROM");
    fs::remove_all(root);
    return same ? 0 : 1;
}
