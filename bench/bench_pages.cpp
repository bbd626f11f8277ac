// Sequential pages through the page file manager against plain pwrite and
// pread of the same bytes at the same offsets, in one run.
//
//   bench_pages [folder]   (default: a fresh folder under the temporary folder)
//
// Each side writes 100 MB of 4096-byte pages into a file grown to its final
// size first (as the free-space maps grow a container by whole extents),
// then reads them back.
//
// The writes go one whole file after another. The reads take turns: the
// three files are read in slices of 256 pages, one slice of each in turn,
// so that whatever else the machine does in a round falls on all three
// alike; a side's round is the sum of its slices. The plain reads are shown
// twice: at the file system's page boundaries and shifted by the container's
// part header, which makes every page of a container straddle two pages of
// the system's cache.
//
// The table gives each phase as the median of the rounds with their spread,
// the ratio of the medians and the goal; the user and system processor time
// a page of each side beside it tells the program's own cost from the
// machine's.
#include "bench/BenchReport.h"

#include "store/PageFileManager.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kavro;
using namespace kavro::bench;

namespace {

constexpr int kPageSize = 4096;
constexpr int kPages = 100 * 1024 * 1024 / kPageSize;
constexpr int kSlice = 256;
constexpr int kRounds = 6;

void fillPage(uint8_t* data, int size, int pageNo)
{
    for (int i = 0; i < size; ++i)
        data[i] = uint8_t(i * 7 + pageNo);
}

// Processor seconds of this process so far, user and system.
struct CpuTime {
    double User = 0, System = 0;
};

CpuTime cpuNow()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6};
}

// One way of keeping the pages: writes them all, reads a slice back.
class Side {
public:
    virtual ~Side() = default;
    virtual void WriteAll() = 0;
    virtual uint64_t Read(int from, int to) = 0;
};

class ThroughManager : public Side {
public:
    explicit ThroughManager(const std::string& name)
        : pfm_(std::make_unique<TPageFileManager>(name, fmCreate, "", "", "", false, kPageSize, 8, -1))
    {
        if (!pfm_->AppendPages(kPages))
            std::abort();
        pfm_->AllocPageBuffer(page_);
        page_.PageType = ptFileData;
    }
    ~ThroughManager() override { pfm_->FreePageBuffer(page_); }

    void WriteAll() override
    {
        for (int no = 1; no <= kPages; ++no) {
            fillPage(page_.pData, 8, no);
            if (!pfm_->WritePage(page_, no, -1, ""))
                std::abort();
        }
    }

    uint64_t Read(int from, int to) override
    {
        const int dataSize = pfm_->GetPageDataSize();
        uint64_t sum = 0;
        for (int no = from; no < to; ++no) {
            if (!pfm_->ReadPage(page_, no, -1, "", false))
                std::abort();
            sum += page_.pData[dataSize - 1];
        }
        return sum;
    }

private:
    std::unique_ptr<TPageFileManager> pfm_;
    TFFPage page_{};
};

// `shift` places the pages as the container file does (after its part
// header) or, with 0, on the file system's page boundaries.
class PlainFile : public Side {
public:
    PlainFile(const std::string& name, off_t shift) : shift_(shift), buf_(kPageSize)
    {
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::ftruncate(fd_, off_t(kPages + 1) * kPageSize + shift) != 0)
            std::abort();
        fillPage(buf_.data() + 32, kPageSize - 32, 0);
    }
    ~PlainFile() override { ::close(fd_); }

    void WriteAll() override
    {
        for (int no = 1; no <= kPages; ++no) {
            fillPage(buf_.data() + 32, 8, no);
            if (::pwrite(fd_, buf_.data(), kPageSize, off_t(no) * kPageSize + shift_) != kPageSize)
                std::abort();
        }
    }

    uint64_t Read(int from, int to) override
    {
        uint64_t sum = 0;
        for (int no = from; no < to; ++no) {
            if (::pread(fd_, buf_.data(), kPageSize, off_t(no) * kPageSize + shift_) != kPageSize)
                std::abort();
            sum += buf_[kPageSize - 1];
        }
        return sum;
    }

private:
    int fd_ = -1;
    off_t shift_;
    std::vector<uint8_t> buf_;
};

enum { kManager, kPlain, kShifted, kSides };

} // namespace

int main(int argc, char** argv)
{
    kavro::bench::Watchdog::Start(argv[0], 1800);
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        folder = pattern;
    }
    const std::string names[kSides] = {folder + "/bench.qrz", folder + "/bench.raw", folder + "/shifted.raw"};

    std::vector<double> writes[kSides], reads[kSides];
    CpuTime readCpu[kSides];
    uint64_t sum = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<Side> sides[kSides] = {std::make_unique<ThroughManager>(names[kManager]),
                                               std::make_unique<PlainFile>(names[kPlain], 0),
                                               std::make_unique<PlainFile>(names[kShifted], kPartHeaderSize)};
        // The order changes every round: what runs first pays for the page
        // cache of the files removed before.
        for (int k = 0; k < kSides; ++k) {
            const int s = (round + k) % kSides;
            writes[s].push_back(SecondsOf([&] { sides[s]->WriteAll(); }));
        }
        double seconds[kSides] = {};
        for (int from = 1; from <= kPages; from += kSlice) {
            const int to = std::min(from + kSlice, kPages + 1);
            for (int k = 0; k < kSides; ++k) {
                const int s = (round + from / kSlice + k) % kSides;
                const CpuTime before = cpuNow();
                seconds[s] += SecondsOf([&] { sum += sides[s]->Read(from, to); });
                const CpuTime after = cpuNow();
                readCpu[s].User += after.User - before.User;
                readCpu[s].System += after.System - before.System;
            }
        }
        for (int s = 0; s < kSides; ++s)
            reads[s].push_back(seconds[s]);
        for (auto& side : sides)
            side.reset();
        for (const std::string& name : names)
            std::filesystem::remove(name);
    }
    if (argc <= 1)
        std::filesystem::remove_all(folder);
    if (sum == 42)
        std::puts("");

    const double mb = double(kPages) * kPageSize / (1024.0 * 1024.0);
    // Rates of each round, so the spread reads in MB/s.
    auto rates = [mb](std::vector<double> times) {
        for (double& t : times)
            t = mb / t;
        return SpreadOf(std::move(times));
    };
    Table table(std::to_string(kPages) + " pages of " + std::to_string(kPageSize) + " bytes (" +
                std::to_string(int(mb)) + " MB), " + std::to_string(kRounds) +
                " rounds; plain: pwrite/pread at the same offsets, +280: shifted by the part header as in a container");
    const char* phase[2] = {"write", "read"};
    for (int p = 0; p < 2; ++p) {
        std::vector<double>* times = p == 0 ? writes : reads;
        const Spread plain = rates(times[kPlain]), shifted = rates(times[kShifted]);
        table.Row(std::string(phase[p]) + " through the page file manager", rates(times[kManager]), kMBps,
                  plain.Median, {RatioAtMost(1.3)});
        table.Reference(std::string(phase[p]) + " plain", plain, kMBps);
        table.Row(std::string(phase[p]) + " plain +280", shifted, kMBps, plain.Median);
        if (p == 0)
            continue;
        // Processor time a page read, over all rounds.
        const double pages = double(kPages) * kRounds;
        const char* side[kSides] = {"through the page file manager", "plain", "plain +280"};
        for (const char* part : {"user", "system"}) {
            const bool user = part[0] == 'u';
            const double reference = (user ? readCpu[kPlain].User : readCpu[kPlain].System) / pages;
            for (int s : {kManager, kShifted, kPlain}) {
                const double perPage = (user ? readCpu[s].User : readCpu[s].System) / pages;
                const std::string label = std::string("read, ") + part + " time a page, " + side[s];
                if (s == kPlain)
                    table.Reference(label, Single(perPage), kUs);
                else
                    table.Row(label, Single(perPage), kUs, reference);
            }
        }
    }
    return 0;
}
