// Kill test of the store: a child process saves documents through the file
// layer in a loop and is killed (SIGKILL) at a random moment; then the
// container is reopened and every document is checked. Each document carries
// its save's sequence number; after each Save returns, the child appends the
// number to a side file, so the parent knows which saves completed.
//
// After every kill the container must open, every document whose last save
// completed must load with exactly that save's bytes, and only the document
// being saved at the kill may be lost (it may also hold its old or its new
// bytes). The page maps are checked too: no page may have two owners or be
// free while owned, and none may be in use with no owner: what a killed
// save leaves so is given back when the container is next opened for
// writing, and the check follows such an open. An extent whose GAM bit
// disagrees with its pages, which allocation never trusts over the PFS
// bits, is counted.
//
//   store_killtest [kills] [seed] [folder]
// Exit status 0 when no fault was found.
#include "base/Stream.h"
#include "store/IFileManager.h"
#include "tests/store/ContainerChecker.h"

#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace kavro;

namespace {

// A website of up to 1,000 block documents: page P<n>, block C<m>.
constexpr uint32_t kPaths = 1000;

std::string pathOf(uint64_t seq)
{
    const uint32_t block = uint32_t(seq * 2654435761u % kPaths);
    const std::string c = "C" + std::to_string(block);
    return "\\Website1\\P" + std::to_string(block / 50) + "\\" + c + "\\" + c + ".xml";
}

// The document of one save: a line naming it, then bytes drawn from its
// number; 200 bytes to 10 KB, so that overwrites grow and shrink files
// across page boundaries.
std::vector<uint8_t> documentOf(uint64_t seq)
{
    const std::string head = "<doc seq=\"" + std::to_string(seq) + "\" path=\"" + pathOf(seq) + "\"/>\n";
    const size_t size = head.size() + 200 + size_t(seq * 7919 % 10000);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    uint64_t x = seq * 0x9E3779B97F4A7C15ull + 1;
    while (bytes.size() < size) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes.push_back(uint8_t('a' + x % 26));
    }
    return bytes;
}

// The completed saves in the side file, in order.
std::vector<uint64_t> readSaved(const std::string& sideFile)
{
    std::vector<uint64_t> saved;
    std::ifstream in(sideFile);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line.back() == ';') // a line the kill cut short has no end mark
            saved.push_back(std::stoull(line));
    return saved;
}

[[noreturn]] void saveForever(const std::string& container, const std::string& sideFile, uint64_t next)
{
    TIFileManager layer;
    if (layer.SetWorkingSFS(QString::fromStdString(container)).Status != fmsDone)
        _exit(3);
    const int side = ::open(sideFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (side < 0)
        _exit(4);
    for (uint64_t seq = next;; ++seq) {
        TMemoryStream stream(documentOf(seq));
        if (layer.Save(stream, QString::fromStdString(pathOf(seq))).Status != fmsDone)
            _exit(5);
        const std::string line = std::to_string(seq) + ";\n";
        if (::write(side, line.data(), line.size()) != ssize_t(line.size()))
            _exit(6);
    }
}

struct Figures {
    int Kills = 0;
    int Opens = 0;
    int OpenFailures = 0;
    long Checked = 0;       // documents loaded and compared
    int InFlightNew = 0;    // the document being saved held its new bytes
    int InFlightOld = 0;    // ... or its old ones
    int Losses = 0;         // ... or neither:
    int LostMissing = 0;    //     no such file
    int LostUnreadable = 0; //     Load failed (the file layer would repair the container)
    int LostGarbled = 0;    //     other bytes (empty, cut short)
    int Faults = 0;         // a completed save that did not load intact
    int MapDamage = 0;      // double owners, owned pages marked free, pages outside the container
    size_t Misflagged = 0;  // extents whose GAM bit disagrees with their pages, at the last check
    size_t LeakedPages = 0; // in use, owned by nothing after a reopen, at the last check
    int KillsLeaking = 0;   // kills after which more pages were so than before
    int ChildFailures = 0;  // the child stopped on its own: a Save failed
};

void countLoss(Figures& f, const TIFileMessage& Loaded)
{
    ++f.Losses;
    if (Loaded.Status == fmsNotFound)
        ++f.LostMissing;
    else if (Loaded.Status == fmsDone)
        ++f.LostGarbled;
    else
        ++f.LostUnreadable;
}

} // namespace

int main(int argc, char** argv)
{
    const int kills = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : unsigned(std::random_device{}());
    std::string base = ((argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) / "kavro-killtest-XXXXXX").string();
    if (!mkdtemp(base.data()))
        return 2;
    const std::string container = base + "/site.qrz";
    const std::string sideFile = base + "/saved.log";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicros(0, 30000);
    std::printf("kill test: %d kills, seed %u, in %s\n", kills, seed, base.c_str());

    Figures f;
    for (int k = 0; k < kills; ++k) {
        const std::vector<uint64_t> before = readSaved(sideFile);
        const uint64_t next = before.empty() ? 1 : before.back() + 1;
        const pid_t child = fork();
        if (child < 0)
            return 2;
        if (child == 0)
            saveForever(container, sideFile, next);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ++f.Kills;
        if (!WIFSIGNALED(status)) {
            ++f.ChildFailures;
            std::printf("kill %d: the child stopped by itself, status %d\n", k, WEXITSTATUS(status));
        }

        // What must be in the container: each path's last completed save.
        const std::vector<uint64_t> saved = readSaved(sideFile);
        std::map<std::string, uint64_t> expected;
        for (uint64_t seq : saved)
            expected[pathOf(seq)] = seq;
        const uint64_t inFlight = saved.empty() ? next : saved.back() + 1;
        const std::string inFlightPath = pathOf(inFlight);

        if (!fs::exists(container))
            continue; // killed before the container was created
        {
            TIFileManager layer;
            const TIFileMessage opened = layer.SetWorkingSFS(QString::fromStdString(container));
            if (opened.Status != fmsDone) {
                ++f.OpenFailures;
                std::printf("kill %d: the container does not open: %s\n", k, qPrintable(opened.Text));
                break;
            }
            ++f.Opens;
            for (const auto& [path, seq] : expected) {
                TMemoryStream stream;
                const TIFileMessage loaded = layer.Load(stream, QString::fromStdString(path));
                const bool intact = loaded.Status == fmsDone && stream.Bytes() == documentOf(seq);
                if (path == inFlightPath) {
                    if (loaded.Status == fmsDone && stream.Bytes() == documentOf(inFlight))
                        ++f.InFlightNew;
                    else if (intact)
                        ++f.InFlightOld;
                    else
                        countLoss(f, loaded);
                    continue;
                }
                ++f.Checked;
                if (!intact) {
                    ++f.Faults;
                    std::printf("kill %d: %s (save %llu) status %d, %lld bytes\n", k, path.c_str(),
                                (unsigned long long)seq, loaded.Status, (long long)stream.Bytes().size());
                }
            }
            if (!expected.count(inFlightPath)) {
                // A new document: it may be missing, empty, cut short or whole.
                TMemoryStream stream;
                const TIFileMessage loaded = layer.Load(stream, QString::fromStdString(inFlightPath));
                if (loaded.Status == fmsDone && stream.Bytes() == documentOf(inFlight))
                    ++f.InFlightNew;
                else
                    countLoss(f, loaded);
            }
        }
        const test::ContainerReport report = test::CheckContainer(container);
        if (report.leaked.size() > f.LeakedPages)
            ++f.KillsLeaking;
        f.LeakedPages = report.leaked.size();
        f.Misflagged = 0;
        for (const std::string& problem : report.problems) {
            if (problem.find("GAM bit disagrees") != std::string::npos) {
                ++f.Misflagged;
                continue;
            }
            ++f.MapDamage;
            std::printf("kill %d: page maps: %s\n", k, problem.c_str());
        }
    }

    std::printf("kills %d, opens %d, open failures %d, child failures %d\n", f.Kills, f.Opens, f.OpenFailures,
                f.ChildFailures);
    std::printf("documents checked %ld, faults %d\n", f.Checked, f.Faults);
    std::printf("document being saved at the kill: new bytes %d, old bytes %d, lost %d (missing %d, "
                "unreadable %d, other bytes %d)\n",
                f.InFlightNew, f.InFlightOld, f.Losses, f.LostMissing, f.LostUnreadable, f.LostGarbled);
    std::printf("page maps: damage %d; at the end %zu pages leaked (%d kills leaked more) and %zu extents "
                "misflagged in the GAM; container %.1f MB, %zu saves completed\n",
                f.MapDamage, f.LeakedPages, f.KillsLeaking, f.Misflagged, fs::exists(container) ? double(fs::file_size(container)) / 1e6 : 0.0,
                readSaved(sideFile).size());
    const bool ok = f.Faults == 0 && f.OpenFailures == 0 && f.MapDamage == 0 && f.ChildFailures == 0 &&
                    f.KillsLeaking == 0 && f.LeakedPages == 0;
    if (ok)
        fs::remove_all(base);
    else
        std::printf("container kept in %s\n", base.c_str());
    return ok ? 0 : 1;
}
