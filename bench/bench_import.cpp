// Importing a 5,000-file website tree into a container and exporting it
// again, beside `cp -r` of the same tree, in one run. Each figure is the
// median of the rounds with their spread, its ratio to `cp -r` and the goal.
//
//   bench_import [files] [rounds]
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

namespace {

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
        times[0].push_back(secondsOf([&] {
            TSingleFileSystem sfs((root / "site.qrz").string(), fmCreate, "", "", "", sfsNone);
            imported = sfs.ImportFolder((root / "site").string(), "\\Website1", true, omAlways, false);
            for (const auto& p : sfs.TransferProblems)
                std::printf("  left out: %s (%s)\n", p.Name.c_str(), p.Reason.c_str());
        }));
        times[1].push_back(secondsOf([&] {
            TSingleFileSystem sfs((root / "site.qrz").string(), 0x12, "", "", "", sfsNone);
            exported = sfs.ExportFolder("\\Website1\\site", (root / "out").string(), true, omAlways);
        }));
        const std::string cp = "cp -r '" + (root / "site").string() + "' '" + (root / "copy").string() + "'";
        times[2].push_back(secondsOf([&] {
            if (std::system(cp.c_str()) != 0)
                std::exit(1);
        }));
        if (r == 0)
            std::printf("imported %d entries, exported %d files, container %.1f MB\n", imported, exported,
                        double(fs::file_size(root / "site.qrz")) / 1e6);
    }
    struct Spread {
        double Median, Low, High;
    };
    auto spreadOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return Spread{n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
    };
    const Spread import = spreadOf(times[0]), exported = spreadOf(times[1]), cp = spreadOf(times[2]);
    std::printf("median of %d rounds (lowest-highest), ratio to cp -r, goal\n", rounds);
    std::printf("  import  %8.1f ms (%.1f-%.1f)   %5.2fx   <= 2.00x   %s\n", import.Median * 1e3, import.Low * 1e3,
                import.High * 1e3, import.Median / cp.Median, import.Median <= 2 * cp.Median ? "met" : "MISSED");
    std::printf("  export  %8.1f ms (%.1f-%.1f)   %5.2fx   (no goal)\n", exported.Median * 1e3,
                exported.Low * 1e3, exported.High * 1e3, exported.Median / cp.Median);
    std::printf("  cp -r   %8.1f ms (%.1f-%.1f)   reference\n", cp.Median * 1e3, cp.Low * 1e3, cp.High * 1e3);
    const bool same = std::system(("diff -r '" + (root / "site").string() + "' '" + (root / "out/site").string() +
                                   "' > /dev/null")
                                      .c_str()) == 0;
    std::printf("  exported tree %s the source\n", same ? "equals" : "DIFFERS FROM");
    fs::remove_all(root);
    return same ? 0 : 1;
}
