// A compaction killed at any moment loses nothing: a child leaves free
// space in a container and compacts it, again and again, and is killed
// (SIGKILL) at a different moment each time; the container must then open
// with every file it held, its maps sound, and the copies the kills left
// go with the next compaction.
#include "store/Compaction.h"

#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kavro {
namespace {

const char* const kKillFolder = "KAVRO_COMPACTION_KILL_FOLDER";
constexpr int kKept = 40;

std::string keptName(int i)
{
    return "\\Website1\\P" + std::to_string(i / 10) + "\\C" + std::to_string(i) + ".jpg";
}

// Documents and pictures of 2 KB to 100 KB, two megabytes in all.
std::vector<uint8_t> keptBytes(int i)
{
    return test::bytePattern(size_t(2000 + i * 2500), uint8_t(i));
}

void makeKept(const std::string& path)
{
    TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
    for (int i = 0; i < kKept; ++i) {
        const std::string name = keptName(i);
        sfs.ForceDirectories(name.substr(0, name.rfind('\\')));
        const std::vector<uint8_t> bytes = keptBytes(i);
        ASSERT_TRUE(sfs.WriteWholeFile(name, bytes.data(), int64_t(bytes.size())));
    }
}

// A megabyte and a half written and deleted, as edits leave them.
void leaveFreeSpace(const std::string& path, int round)
{
    TSingleFileSystem sfs(path, uint16_t(fmOpenReadWrite | fmShareExclusive), "", "", "", sfsNone);
    const std::string folder = "\\Junk" + std::to_string(round);
    sfs.ForceDirectories(folder);
    const std::vector<uint8_t> junk = test::bytePattern(12000, uint8_t(round));
    for (int i = 0; i < 100; ++i)
        sfs.WriteWholeFile(folder + "\\J" + std::to_string(i), junk.data(), int64_t(junk.size()));
    sfs.DeleteFolder(folder);
}

std::vector<std::string> scratchCopies(const std::string& folder)
{
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strstr(e->d_name, "-compact-"))
                found.push_back(e->d_name);
        ::closedir(dir);
    }
    return found;
}

TEST(CompactionKill, ChildOfTheKillRoad)
{
    const char* folder = std::getenv(kKillFolder);
    if (!folder)
        GTEST_SKIP() << "runs only inside AKilledCompactionLosesNothing";
    const std::string path = std::string(folder) + "/site.qrz";
    // The first round tells how long a compaction takes in this build on
    // this machine; from the second on, the parent is told as each begins.
    int64_t took = 0;
    for (int round = 0;; ++round) {
        leaveFreeSpace(path, round);
        if (round > 0) {
            const std::string said = std::to_string(took);
            test::writeFileBytes(std::string(folder) + "/said", {said.begin(), said.end()});
            ::rename((std::string(folder) + "/said").c_str(), (std::string(folder) + "/compacting").c_str());
        }
        const auto started = std::chrono::steady_clock::now();
        const TCompaction done = CompactContainer(path);
        if (done.Result != TCompactResult::Compacted)
            _exit(3);
        if (round == 0)
            took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                       .count();
    }
}

TEST(CompactionKill, AKilledCompactionLosesNothing)
{
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    makeKept(path);
    int landedInCopy = 0;
    constexpr int kKills = 10;
    for (int kill = 0; kill < kKills; ++kill) {
        std::remove(dir.file("compacting").c_str());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv(kKillFolder, dir.path().c_str(), 1);
            ::execl("/proc/self/exe", "store_tests", "--gtest_filter=CompactionKill.ChildOfTheKillRoad",
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto started = std::chrono::steady_clock::now();
        while (!test::fileExists(dir.file("compacting")) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Somewhere in the compaction, a different place each time, however
        // fast this build compacts.
        const std::vector<uint8_t> said = test::readFileBytes(dir.file("compacting"));
        const int64_t took = std::atoll(std::string(said.begin(), said.end()).c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(took * (2 * kill + 1) / (2 * kKills)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << WEXITSTATUS(status);
        landedInCopy += !scratchCopies(dir.path()).empty();

        // Opened as the program opens it, everything is there.
        {
            TSingleFileSystem sfs(path, uint16_t(fmOpenReadWrite | fmShareExclusive), "", "", "", sfsNone);
            for (int i = 0; i < kKept; ++i) {
                std::vector<uint8_t> bytes;
                ASSERT_TRUE(sfs.ReadWholeFile(keptName(i), INT64_MAX, bytes)) << keptName(i);
                ASSERT_EQ(bytes, keptBytes(i)) << keptName(i);
            }
        }
        const test::ContainerReport report = test::CheckContainer(path);
        ASSERT_TRUE(report.ok()) << report.text();
        EXPECT_TRUE(report.leaked.empty()) << report.text();
    }
    // The kills did land while a packed copy was being made.
    EXPECT_GT(landedInCopy, 0);
    // ... and what they left goes with the next compaction.
    leaveFreeSpace(path, 99);
    ASSERT_EQ(CompactContainer(path).Result, TCompactResult::Compacted);
    EXPECT_TRUE(scratchCopies(dir.path()).empty());
}

} // namespace
} // namespace kavro
