// Sequential pages through the page file manager against plain pwrite and
// pread of the same bytes at the same offsets, in one run.
//
//   bench_pages [folder]   (default: a fresh folder under the temporary folder)
//
// Each side writes 100 MB of 4096-byte pages into a file grown to its final
// size first (as the free-space maps grow a container by whole extents),
// then reads them back. Each phase prints the median of several rounds with
// their spread, and the ratio of the medians with its goal.
#include "bench/BenchReport.h"

#include "store/PageFileManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kavro;

namespace {

constexpr int kPageSize = 4096;
constexpr int kPages = 100 * 1024 * 1024 / kPageSize;
constexpr int kRounds = 6;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Times {
    double write = 0, read = 0;
};

void fillPage(uint8_t* data, int size, int pageNo)
{
    for (int i = 0; i < size; ++i)
        data[i] = uint8_t(i * 7 + pageNo);
}

Times throughManager(const std::string& name)
{
    Times t;
    TPageFileManager pfm(name, fmCreate, "", "", "", false, kPageSize, 8, -1);
    if (!pfm.AppendPages(kPages))
        std::abort();
    TFFPage page{};
    pfm.AllocPageBuffer(page);
    page.PageType = ptFileData;
    const int dataSize = pfm.GetPageDataSize();

    auto t0 = Clock::now();
    for (int no = 1; no <= kPages; ++no) {
        fillPage(page.pData, 8, no);
        if (!pfm.WritePage(page, no, -1, ""))
            std::abort();
    }
    auto t1 = Clock::now();
    uint64_t sum = 0;
    for (int no = 1; no <= kPages; ++no) {
        if (!pfm.ReadPage(page, no, -1, "", false))
            std::abort();
        sum += page.pData[dataSize - 1];
    }
    auto t2 = Clock::now();
    if (sum == 42)
        std::puts("");
    pfm.FreePageBuffer(page);
    t.write = seconds(t0, t1);
    t.read = seconds(t1, t2);
    return t;
}

// `shift` places the pages as the container file does (after its part
// header) or, with 0, on the file system's page boundaries.
Times plainFile(const std::string& name, off_t shift)
{
    Times t;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t(kPages + 1) * kPageSize + shift) != 0)
        std::abort();
    std::vector<uint8_t> buf(kPageSize);
    fillPage(buf.data() + 32, kPageSize - 32, 0);

    auto t0 = Clock::now();
    for (int no = 1; no <= kPages; ++no) {
        fillPage(buf.data() + 32, 8, no);
        if (::pwrite(fd, buf.data(), kPageSize, off_t(no) * kPageSize + shift) != kPageSize)
            std::abort();
    }
    auto t1 = Clock::now();
    uint64_t sum = 0;
    for (int no = 1; no <= kPages; ++no) {
        if (::pread(fd, buf.data(), kPageSize, off_t(no) * kPageSize + shift) != kPageSize)
            std::abort();
        sum += buf[kPageSize - 1];
    }
    auto t2 = Clock::now();
    if (sum == 42)
        std::puts("");
    ::close(fd);
    t.write = seconds(t0, t1);
    t.read = seconds(t1, t2);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        folder = pattern;
    }
    const std::string pagesName = folder + "/bench.qrz";
    const std::string plainName = folder + "/bench.raw";

    std::vector<double> writes[3], reads[3]; // page file manager, plain, plain shifted
    auto keep = [&](int way, const Times& t) {
        writes[way].push_back(t.write);
        reads[way].push_back(t.read);
    };
    for (int round = 0; round < kRounds; ++round) {
        // The order changes every round: what runs first pays for the page
        // cache of the files removed before.
        const int first = round % 3;
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: keep(0, throughManager(pagesName)); break;
            case 1: keep(1, plainFile(plainName, 0)); break;
            default: keep(2, plainFile(plainName, kPartHeaderSize)); break;
            }
            std::filesystem::remove(pagesName);
            std::filesystem::remove(plainName);
        }
        std::filesystem::remove(pagesName);
        std::filesystem::remove(plainName);
    }
    if (argc <= 1)
        std::filesystem::remove_all(folder);

    const double mb = double(kPages) * kPageSize / (1024.0 * 1024.0);
    // Rates of each round, so the spread reads in MB/s.
    auto rates = [mb](std::vector<double> times) {
        for (double& t : times)
            t = mb / t;
        return kavro::bench::SpreadOf(std::move(times));
    };
    using namespace kavro::bench;
    Table table(std::to_string(kPages) + " pages of " + std::to_string(kPageSize) + " bytes (" +
                std::to_string(int(mb)) + " MB), " + std::to_string(kRounds) +
                " rounds; plain: pwrite/pread at the same offsets, +280: shifted by the part header as in a container");
    const char* phase[2] = {"write", "read"};
    for (int p = 0; p < 2; ++p) {
        std::vector<double>* times = p == 0 ? writes : reads;
        const Spread plain = rates(times[1]), shifted = rates(times[2]);
        table.Row(std::string(phase[p]) + " through the page file manager", rates(times[0]), kMBps, plain.Median,
                  {RatioAtMost(1.3)});
        table.Reference(std::string(phase[p]) + " plain", plain, kMBps);
        table.Row(std::string(phase[p]) + " plain +280", shifted, kMBps, plain.Median);
    }
    return 0;
}
