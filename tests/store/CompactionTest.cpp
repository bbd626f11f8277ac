// Giving back a container's free space: the packed copy holds every file
// and folder as it was, the independent check finds its maps sound, and a
// file that is not the program's to replace is left as it is.
#include "store/Compaction.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace kavro {
namespace {

using test::bytePattern;

constexpr int kDataSize = 4064;

// Every live record by its path: the record as stored (but for where its
// pages and its folder's record lie) and the file's bytes.
struct Entry {
    TDirectoryElement Record;
    std::vector<uint8_t> Bytes;
    bool operator==(const Entry& o) const
    {
        return std::memcmp(&Record, &o.Record, sizeof Record) == 0 && Bytes == o.Bytes;
    }
};

std::map<std::string, Entry> snapshot(const std::string& path, const std::string& password = "pw")
{
    TSingleFileSystem sfs(path, uint16_t(fmOpenRead | fmShareExclusive), "", "", "", sfsNone);
    TDIRManager& dir = sfs.Directory();
    std::map<std::string, Entry> all;
    for (int i = 0; i < dir.Items().ItemCount(); ++i) {
        Entry e;
        dir.ReadItem(i, e.Record);
        if (IsDeleted(e.Record))
            continue;
        const std::string name = dir.GetFullFilePath(i);
        if (!IsFolder(e.Record)) {
            const int handle = sfs.FileOpen(name, fmOpenRead, e.Record.Encrypted ? password : "", "", "");
            EXPECT_GE(handle, 0) << name;
            const int64_t size = e.Record.Size;  // the record is packed
            e.Bytes.resize(size_t(size));
            EXPECT_EQ(sfs.FileRead(handle, e.Bytes.data(), size), size) << name;
            sfs.FileClose(handle);
        }
        e.Record.FirstMapPageNo = 0;
        e.Record.ParentItemNo = 0;
        all[name] = e;
    }
    return all;
}

ino_t inodeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write(TSingleFileSystem& sfs, const std::string& name, size_t size, uint8_t seed)
{
    const std::vector<uint8_t> bytes = bytePattern(size, seed);
    ASSERT_TRUE(sfs.WriteWholeFile(name, bytes.data(), int64_t(bytes.size()))) << name;
}

// Three megabytes of documents, written and deleted as a website's edits
// leave them.
void leaveFreeSpace(TSingleFileSystem& sfs, const std::string& folder = "\\Junk")
{
    sfs.ForceDirectories(folder);
    for (int i = 0; i < 300; ++i)
        write(sfs, folder + "\\J" + std::to_string(i) + ".xml", 2 * kDataSize + 100, uint8_t(i));
    sfs.DeleteFolder(folder);
}

// A website's shapes of files and folders among the space deleted ones
// left: an empty file, a document of a page, one just past an extent, a
// picture of five megabytes (two map pages), a file with a password of its
// own, hidden and read-only attributes and a date of their own, an empty
// folder, and a folder moved into one made after it.
void makeSite(const std::string& path)
{
    TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
    leaveFreeSpace(sfs);
    sfs.ForceDirectories("\\Website1\\P1\\C1");
    sfs.ForceDirectories("\\Website1\\Empty");
    write(sfs, "\\Website1\\P1\\P1.xml", 700, 1);
    write(sfs, "\\Website1\\P1\\empty.txt", 0, 2);
    write(sfs, "\\Website1\\P1\\C1\\nine.png", 8 * kDataSize + 1, 3);
    write(sfs, "\\Website1\\P1\\C1\\big.jpg", 5000000, 4);
    sfs.ForceDirectories("\\A");
    write(sfs, "\\A\\moved.txt", 300, 5);
    sfs.ForceDirectories("\\Z");
    ASSERT_TRUE(sfs.RenameFile("\\A", "\\Z\\A"));
    ASSERT_GE(sfs.FileCreate("\\Website1\\secret.bin", "pw", "question", "answer"), 0);
    const int handle = sfs.FileOpen("\\Website1\\secret.bin", fmOpenReadWrite, "pw", "", "");
    const std::vector<uint8_t> secret = bytePattern(3 * kDataSize, 6);
    ASSERT_EQ(sfs.FileWrite(handle, secret.data(), int64_t(secret.size())), int64_t(secret.size()));
    EXPECT_EQ(sfs.FileSetDate(handle, int32_t(0x4A215C20)), 0);
    sfs.FileClose(handle);
    EXPECT_EQ(sfs.FileSetAttr("\\Website1\\P1\\P1.xml", faHidden | faReadOnly | faArchive), 0);
    leaveFreeSpace(sfs, "\\Website1\\Junk");
}

TEST(Compaction, ThePackedFileHoldsEverythingAsItWasInTheRoomItUses)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    makeSite(path);
    ::chmod(path.c_str(), 0640);
    const auto before = snapshot(path);
    const ino_t inode = inodeOf(path);
    const int64_t size = int64_t(test::readFileBytes(path).size());

    const TCompaction done = CompactContainer(path);
    ASSERT_EQ(done.Result, TCompactResult::Compacted) << done.Why;
    EXPECT_EQ(done.Before.FileBytes, size);
    EXPECT_GT(done.Before.FreeBytes(), 2 * kLeastSpaceToGiveBack);

    // Everything as it was, in a new file that took the old one's place.
    EXPECT_EQ(snapshot(path), before);
    EXPECT_NE(inodeOf(path), inode);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"site.qrz"});

    // Packed: no more free than the end of its last extent.
    EXPECT_EQ(done.After.FileBytes, int64_t(st.st_size));
    EXPECT_LE(done.After.FreeBytes(), 7 * 4096);
    EXPECT_LE(done.After.FileBytes, done.Before.UsedBytes);
    const test::ContainerReport report = test::CheckContainer(path);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_TRUE(report.leaked.empty()) << report.text();

    // A second look finds nothing to give back.
    EXPECT_EQ(CompactContainer(path).Result, TCompactResult::NotNeeded);
    EXPECT_EQ(snapshot(path), before);
}

// What is not the program's to replace, or not whole, is left as it is,
// and no copy is left beside it.
TEST(Compaction, AFileThatIsNotToBeReplacedIsLeftAsItIs)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path, std::unique_ptr<TSingleFileSystem>& holder)> make;
        TCompactResult result;
    };
    const Case cases[] = {
        {"too little is free",
         [](const std::string& path, auto&) {
             TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
             write(sfs, "\\a.xml", 100000, 1);
             sfs.DeleteFile("\\a.xml");
             write(sfs, "\\b.xml", 300000, 2);
         },
         TCompactResult::NotNeeded},
        {"another name leads to it",
         [](const std::string& path, auto&) {
             makeSite(path);
             ::link(path.c_str(), (path + ".link").c_str());
         },
         TCompactResult::LeftAsIs},
        {"the user made it read-only",
         [](const std::string& path, auto&) {
             makeSite(path);
             ::chmod(path.c_str(), 0444);
         },
         TCompactResult::LeftAsIs},
        {"another program holds it",
         [](const std::string& path, auto& holder) {
             makeSite(path);
             holder = std::make_unique<TSingleFileSystem>(path, uint16_t(fmOpenRead | fmShareExclusive), "", "", "",
                                                          sfsNone);
         },
         TCompactResult::LeftAsIs},
        {"a file lies in a deleted folder",
         [](const std::string& path, auto&) {
             makeSite(path);
             TSingleFileSystem sfs(path, uint16_t(0x12), "", "", "", sfsNone);
             TDIRManager& dir = sfs.Directory();
             const int folder = dir.FindByName("\\Website1\\P1\\C1");
             TDirectoryElement record;
             dir.ReadItem(folder, record);
             record.Deleted = 1;
             dir.WriteItem(folder, record);
         },
         TCompactResult::LeftAsIs},
    };
    test::ScopedProtection protection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("site.qrz");
        std::unique_ptr<TSingleFileSystem> holder;
        c.make(path, holder);
        const std::vector<uint8_t> bytes = test::readFileBytes(path);
        const std::vector<std::string> names = namesIn(dir.path());
        const TCompaction done = CompactContainer(path);
        EXPECT_EQ(done.Result, c.result) << done.Why;
        EXPECT_EQ(done.Result == TCompactResult::LeftAsIs, !done.Why.empty());
        holder.reset();
        EXPECT_EQ(test::readFileBytes(path), bytes);
        EXPECT_EQ(namesIn(dir.path()), names);
        ::chmod(path.c_str(), 0644);
    }
}

TEST(Compaction, AStoppedCompactionChangesNothing)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    makeSite(path);
    const std::vector<uint8_t> bytes = test::readFileBytes(path);
    int asked = 0;
    const TCompaction done = CompactContainer(path, [&] { return ++asked > 5; });
    EXPECT_EQ(done.Result, TCompactResult::Stopped);
    EXPECT_EQ(test::readFileBytes(path), bytes);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"site.qrz"});
}

// The file a link leads to is packed; the link stays a link.
TEST(Compaction, ALinkLeadsToThePackedFile)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    makeSite(path);
    const auto before = snapshot(path);
    const std::string link = dir.file("link.qrz");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(CompactContainer(link).Result, TCompactResult::Compacted);
    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(snapshot(link), before);
}

// A copy a killed compaction left is removed by the next compaction of the
// file, unless the run that made it is alive.
TEST(Compaction, ACopyAKilledRunLeftGoesWithTheNextOne)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    makeSite(path);
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = dir.file(".kavro-" + std::to_string(gone) + "-compact-site.qrz");
    const std::string alive = dir.file(".kavro-" + std::to_string(::getppid()) + "-compact-site.qrz");
    const std::string other = dir.file(".kavro-" + std::to_string(gone) + "-compact-other.qrz");
    for (const std::string& f : {dead, alive, other})
        test::writeFileBytes(f, {1, 2, 3});
    ASSERT_EQ(CompactContainer(path).Result, TCompactResult::Compacted);
    EXPECT_FALSE(test::fileExists(dead));
    EXPECT_TRUE(test::fileExists(alive));
    EXPECT_TRUE(test::fileExists(other));
}

} // namespace
} // namespace kavro
