// Sequential pages through the page file manager against plain pwrite and
// pread of the same bytes at the same offsets, in one run.
//
//   bench_pages [folder]   (default: a fresh folder under the temporary folder)
//
// Each side writes 100 MB of 4096-byte pages into a file grown to its final
// size first (as the free-space maps grow a container by whole extents),
// then reads them back. The best of several rounds is kept for each phase.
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
    double write = 1e9, read = 1e9;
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

    Times best, aligned, shifted;
    auto keep = [](Times& into, const Times& t) {
        into.write = std::min(into.write, t.write);
        into.read = std::min(into.read, t.read);
    };
    for (int round = 0; round < kRounds; ++round) {
        // The order changes every round: what runs first pays for the page
        // cache of the files removed before.
        const int first = round % 3;
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: keep(best, throughManager(pagesName)); break;
            case 1: keep(aligned, plainFile(plainName, 0)); break;
            default: keep(shifted, plainFile(plainName, kPartHeaderSize)); break;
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
    std::printf("%d pages of %d bytes (%.0f MB), best of %d rounds\n", kPages, kPageSize, mb, kRounds);
    std::printf("%-6s %11s | %11s %7s | %11s %7s\n", "phase", "pages MB/s", "plain MB/s", "ratio",
                "+280 MB/s", "ratio");
    auto row = [&](const char* phase, double pages, double plainAligned, double plainShifted) {
        std::printf("%-6s %11.0f | %11.0f %6.2fx | %11.0f %6.2fx\n", phase, mb / pages, mb / plainAligned,
                    pages / plainAligned, mb / plainShifted, pages / plainShifted);
    };
    row("write", best.write, aligned.write, shifted.write);
    row("read", best.read, aligned.read, shifted.read);
    std::printf("ratio: time through the page file manager / time of plain pwrite or pread of the same\n"
                "bytes, at offsets on the file system's page boundaries (plain) or shifted by the\n"
                "280-byte part header as in a container file (+280); aim 1.3x or less\n");
    return 0;
}
