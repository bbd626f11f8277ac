#include "store/SingleFileSystem.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "store/PageFileManager.h"
#include "store/SFSFileStreams.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/FaultyDisk.h"
#include "tests/store/SfsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

namespace kavro {
namespace {

using test::bytePattern;
using Bytes = std::vector<uint8_t>;

constexpr int D = 4064;  // data bytes of a 4096-byte page

void put(TSingleFileSystem& sfs, const std::string& name, const Bytes& data, const std::string& password = "")
{
    // A hidden folder counts as missing, so a folder found by name is taken as it is.
    const std::string folder = name.substr(0, name.rfind('\\'));
    if (!folder.empty() && sfs.Directory().FindByName(folder) < 0)
        sfs.ForceDirectories(folder);
    const int h = sfs.FileOpen(name, fmCreate, password, "", "");
    ASSERT_GE(h, 0) << name;
    if (!data.empty()) {
        ASSERT_EQ(sfs.FileWrite(h, data.data(), int64_t(data.size())), int64_t(data.size()));
    }
    sfs.FileClose(h);
}

// The stored bytes, or nothing when the file cannot be read whole.
std::optional<Bytes> get(TSingleFileSystem& sfs, const std::string& name, const std::string& password = "")
{
    try {
        TSFSFileStream s(&sfs, name, fmOpenRead, password, "", "", sfsNone);
        Bytes out(size_t(s.GetSize()));
        s.ReadBuffer(out.data(), int64_t(out.size()));
        return out;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

TDirectoryElement recordOf(TSingleFileSystem& sfs, const std::string& name)
{
    TDirectoryElement r{};
    const int item = sfs.Directory().FindByName(name);
    EXPECT_GE(item, 0) << name;
    if (item >= 0)
        sfs.Directory().ReadItem(item, r);
    return r;
}

// Gives a record attributes and times no fresh record would have.
void stamp(TSingleFileSystem& sfs, const std::string& name, int32_t attr, uint64_t time)
{
    const int item = sfs.Directory().FindByName(name);
    ASSERT_GE(item, 0) << name;
    TDirectoryElement r;
    sfs.Directory().ReadItem(item, r);
    r.Attr = attr;
    r.CreationTime = time;
    r.LastWriteTime = time + 1;
    r.LastAccessTime = time + 2;
    sfs.Directory().WriteItem(item, r);
}

// Byte offset in the container file of a page of a stored file: a map page
// (Map) or data page number K.
int64_t pageOffset(TSingleFileSystem& sfs, const std::string& name, bool map, int k)
{
    TDirectoryElement r = recordOf(sfs, name);
    TIntegerArray *maps = nullptr, *pages = nullptr;
    sfs.PageMaps().GetMaps(r, maps, pages);
    const int32_t pageNo = map ? (*maps)[k] : (*pages)[k];
    return kPartHeaderSize + int64_t(pageNo) * kDefaultPageSize + kPageHeaderSize;
}

void flipByte(const std::string& path, int64_t offset)
{
    Bytes bytes = test::readFileBytes(path);
    ASSERT_LT(size_t(offset), bytes.size());
    bytes[size_t(offset)] ^= 0x5A;
    test::writeFileBytes(path, bytes);
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kCancelled = "RepairFile cancelled. Original file restored.\r\n";
const std::string kCritical = "Critical error occured. Original file restored.\r\n";

// A website-like container: folders, a small document, a file of exactly
// two pages, a file of several pages in a subfolder, an empty file and a
// deleted one, each with its own attributes and times.
struct Site {
    test::TempDir dir;
    std::string path = dir.file("site.qrz");
    std::unique_ptr<TSingleFileSystem> sfs;
    std::map<std::string, Bytes> files{
        {"\\W\\P1.xml", bytePattern(10, 1)},
        {"\\W\\exact.bin", bytePattern(2 * D, 2)},
        {"\\W\\Sub\\big.bin", bytePattern(3 * D + 100, 3)},
        {"\\empty", {}},
    };
    std::vector<std::string> folders{"\\W", "\\W\\Sub", "\\Spare"};
    std::map<std::string, TDirectoryElement> before;

    explicit Site(const std::string& password = "")
    {
        sfs = std::make_unique<TSingleFileSystem>(path, fmCreate, password, "Pet?", "Rex", sfsNone);
        for (const auto& f : folders)
            sfs->ForceDirectories(f);
        put(*sfs, "\\gone", bytePattern(100, 9));
        for (const auto& [name, data] : files)
            put(*sfs, name, data);
        EXPECT_TRUE(sfs->DeleteFile("\\gone"));
        uint64_t time = 131000000000000000ULL;
        for (const auto& [name, data] : files)
            stamp(*sfs, name, faArchive | (data.size() % 2 ? faReadOnly : faHidden), time += 1000);
        for (const auto& f : folders)
            stamp(*sfs, f, faDirectory | faHidden, time += 1000);
        sfs->SetCurrentDir("\\W\\Sub");
        snapshot();
    }
    void snapshot()
    {
        for (const auto& [name, data] : files)
            before[name] = recordOf(*sfs, name);
        for (const auto& f : folders)
            before[f] = recordOf(*sfs, f);
    }
    void reopen(uint16_t mode = fmOpenReadWrite | fmShareExclusive, const std::string& password = "")
    {
        sfs.reset();
        sfs = std::make_unique<TSingleFileSystem>(path, mode, password, "", "", sfsNone);
    }
    // Every entry but the ones named survives with its data, attributes
    // and times (the records are compared before reading opens the files).
    void expectSurvivors(const std::set<std::string>& lost = {})
    {
        for (const auto& [name, old] : before) {
            if (lost.count(name))
                continue;
            SCOPED_TRACE(name);
            const TDirectoryElement now = recordOf(*sfs, name);
            EXPECT_EQ(now.Attr, old.Attr);
            // Copies: the record is packed, and a comparison takes references.
            EXPECT_EQ(int64_t(now.Size), int64_t(old.Size));
            EXPECT_EQ(FILETIME(now.CreationTime), FILETIME(old.CreationTime));
            EXPECT_EQ(FILETIME(now.LastWriteTime), FILETIME(old.LastWriteTime));
            EXPECT_EQ(FILETIME(now.LastAccessTime), FILETIME(old.LastAccessTime));
        }
        for (const auto& [name, data] : files) {
            SCOPED_TRACE(name);
            if (lost.count(name)) {
                EXPECT_FALSE(sfs->FileExists(name));
                continue;
            }
            EXPECT_EQ(get(*sfs, name), data);
        }
        for (const auto& name : lost) {
            files.erase(name);
            before.erase(name);
        }
        snapshot();
        EXPECT_FALSE(sfs->FileExists("\\gone"));
    }
};

TEST(Repair, DamagedDataPageIsRebuiltWithEverythingElseIntact)
{
    Site site;
    site.reopen();
    flipByte(site.path, pageOffset(*site.sfs, "\\W\\Sub\\big.bin", false, 1) + 7);
    site.reopen();
    site.sfs->SetCurrentDir("\\W\\Sub");
    EXPECT_FALSE(get(*site.sfs, "\\W\\Sub\\big.bin")) << "the damage is not seen";
    site.snapshot();

    std::vector<double> progress;
    site.sfs->OnProgress = [&](TSingleFileSystem&, double percent, bool&) { progress.push_back(percent); };
    std::string log = "left from before";
    ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
    EXPECT_EQ(log, "");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(site.sfs->GetCurrentDir(), "\\W\\Sub");

    // The damaged page is kept as read; the file reads again.
    Bytes damaged = site.files["\\W\\Sub\\big.bin"];
    damaged[size_t(D + 7)] ^= 0x5A;
    site.files["\\W\\Sub\\big.bin"] = damaged;
    site.expectSurvivors();
    EXPECT_EQ(filesIn(site.dir.path()), (std::vector<std::string>{"site.qrz", "site.qrz.damaged"}));

    site.sfs.reset();
    const auto report = test::CheckContainer(site.path);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_TRUE(report.leaked.empty()) << report.text();
    site.reopen();
    site.expectSurvivors();
}

// A page that fails its check is used as read unless strict; a file whose
// page map cannot be read is left out, and strict turns that into a failure
// of the whole run that leaves the container untouched.
TEST(Repair, UnreadableFilesTolerantAndStrict)
{
    struct Case {
        const char* what;
        bool map;
        bool strict;
        bool repaired;
        bool fileLeftOut;
    };
    const Case cases[] = {
        {"data page, tolerant", false, false, true, false},
        {"data page, strict", false, true, false, false},
        {"map page, tolerant", true, false, true, true},
        {"map page, strict", true, true, false, false},
    };
    const std::string victim = "\\W\\exact.bin";
    const std::string fileLine = "File \"\\W\\exact.bin\" deleted. \r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.reopen();
        flipByte(site.path, pageOffset(*site.sfs, victim, c.map, 0) + 3);
        const Bytes original = test::readFileBytes(site.path);
        site.reopen();

        std::string log;
        EXPECT_EQ(site.sfs->Repair(log, c.strict), c.repaired) << log;
        const std::vector<std::string> beside =
            c.repaired ? std::vector<std::string>{"site.qrz", "site.qrz.damaged"} : std::vector<std::string>{"site.qrz"};
        EXPECT_EQ(filesIn(site.dir.path()), beside);
        if (!c.repaired) {
            EXPECT_EQ(log.substr(0, fileLine.size() + kCritical.size()), fileLine + kCritical);
            EXPECT_GT(log.size(), fileLine.size() + kCritical.size()) << "the reason follows";
            EXPECT_NE(log.substr(log.size() - 2), "\r\n") << "the reason ends without a line end";
            EXPECT_EQ(test::readFileBytes(site.path), original);
            EXPECT_EQ(get(*site.sfs, "\\W\\P1.xml"), site.files["\\W\\P1.xml"]) << "still working on the damaged file";
            continue;
        }
        EXPECT_EQ(log, c.fileLeftOut ? fileLine : "");
        if (!c.fileLeftOut)
            site.files[victim][3] ^= 0x5A;
        site.expectSurvivors(c.fileLeftOut ? std::set<std::string>{victim} : std::set<std::string>{});
    }
}

// A record that lies about its file: a size its map does not back, or a
// first map page that is none. Read as the program reads, the lie shows as
// damage or as the bytes the size names, never more; a repair then keeps
// every byte the map holds (a size is put right from the map, trailing zeros
// of the last page aside; a map holding more than the size is cut to it, as
// a write cut short leaves it), and names what it changed or left out. The
// sanitizer pass runs every case.
TEST(Repair, LyingRecordsKeepWhatTheirMapsHold)
{
    const std::string victim = "\\W\\Sub\\big.bin";  // 3 pages and 100 bytes
    const std::string resized = "its recorded size was wrong; what its pages hold was kept";
    const std::string leftOut = "it could not be read and was left out";
    enum Kept { All, AsTheSizeSays, Nothing };
    struct Case {
        const char* what;
        int64_t size;          // the size the record claims; 0 with setSize false keeps it
        bool setSize;
        int32_t firstMapPage;  // 0: as it is
        Kept kept;
        bool damageSeen;       // reading it finds damage
    };
    const int64_t real = 3 * D + 100;
    const Case cases[] = {
        {"one page too big", 4 * D + 100, true, 0, All, true},
        {"2^31-1", INT32_MAX, true, 0, All, true},
        {"2^32-1", int64_t(UINT32_MAX), true, 0, All, true},
        {"2^40", int64_t(1) << 40, true, 0, All, true},
        {"2^63-1", INT64_MAX, true, 0, All, true},
        {"-1", -1, true, 0, All, true},
        {"-2^63", INT64_MIN, true, 0, All, true},
        {"zero", 0, true, 0, All, true},
        {"too small, in the last page", real - 60, true, 0, AsTheSizeSays, false},
        {"map longer than the size", D + 10, true, 0, AsTheSizeSays, false},
        {"first map page out of range", 0, false, 1 << 30, Nothing, true},
        {"first map page below 0", 0, false, -7, Nothing, true},
        {"first map page a free-space map page", 0, false, 2, Nothing, true},
        {"first map page the header page", 0, false, 0, Nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        const Bytes original = site.files[victim];
        {
            TDIRManager& dirs = site.sfs->Directory();
            const int item = dirs.FindByName(victim);
            TDirectoryElement r;
            dirs.ReadItem(item, r);
            if (c.setSize)
                r.Size = c.size;
            if (!c.setSize)
                r.FirstMapPageNo = c.firstMapPage;
            dirs.WriteItem(item, r);
        }
        site.reopen();
        const int64_t told = c.kept == AsTheSizeSays ? c.size : real;
        const Bytes expected(original.begin(), original.begin() + told);
        const std::optional<Bytes> read = get(*site.sfs, victim);
        if (c.damageSeen)
            EXPECT_FALSE(read) << "the lie is found before anything is sized by it";
        else
            EXPECT_EQ(read, expected);

        site.snapshot();
        std::string log;
        ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
        std::vector<std::pair<std::string, std::string>> losses;
        for (const TSFSRepairLoss& loss : site.sfs->RepairLosses)
            losses.push_back({loss.Name, loss.Reason});
        if (c.kept == Nothing) {
            EXPECT_EQ(log, "File \"\\W\\Sub\\big.bin\" deleted. \r\n");
            EXPECT_EQ(losses, (std::vector<std::pair<std::string, std::string>>{{victim, leftOut}}));
            site.expectSurvivors({victim});
        } else {
            EXPECT_EQ(log, "");
            EXPECT_EQ(losses, (c.kept == All ? std::vector<std::pair<std::string, std::string>>{{victim, resized}}
                                             : std::vector<std::pair<std::string, std::string>>{}));
            site.files[victim] = expected;
            site.before[victim].Size = told;
            site.expectSurvivors();
        }
        site.sfs.reset();
        const auto report = test::CheckContainer(site.path);
        EXPECT_TRUE(report.ok()) << report.text();
        EXPECT_TRUE(report.leaked.empty()) << report.text();
    }
}

// Cancelling through the progress handler at its first or a later call stops
// the run with the container byte for byte as it was and still open.
TEST(Repair, CancelLeavesTheOriginalUntouched)
{
    for (int cancelAt : {1, 3}) {
        SCOPED_TRACE(cancelAt);
        Site site;
        site.reopen();
        const Bytes original = test::readFileBytes(site.path);
        int calls = 0;
        site.sfs->OnProgress = [&](TSingleFileSystem&, double, bool& cancel) { cancel = ++calls == cancelAt; };
        std::string log = "old";
        EXPECT_FALSE(site.sfs->Repair(log, false));
        EXPECT_EQ(calls, cancelAt);
        EXPECT_EQ(log, kCancelled);
        EXPECT_EQ(filesIn(site.dir.path()), std::vector<std::string>{"site.qrz"});
        EXPECT_EQ(test::readFileBytes(site.path), original);
        site.expectSurvivors();
        put(*site.sfs, "\\after", bytePattern(5, 5));
        EXPECT_EQ(get(*site.sfs, "\\after"), bytePattern(5, 5));
    }
}

TEST(Repair, FullDiskDuringTheCopyIsACriticalError)
{
    Site site;
    site.files["\\W\\huge.bin"] = bytePattern(60 * D, 4);
    put(*site.sfs, "\\W\\huge.bin", site.files["\\W\\huge.bin"]);
    site.snapshot();
    site.reopen();
    const Bytes original = test::readFileBytes(site.path);

    int diskFull = 0;
    site.sfs->OnDiskFull = [&](TSingleFileSystem&) {
        ++diskFull;
        throw Exception("handler trouble is ignored");
    };
    std::string log;
    {
        // Only the fresh container's file is opened from now on.
        test::ScopedFaultyDisk disk;
        disk.faults.writeBudget = 30 * kDefaultPageSize;
        EXPECT_FALSE(site.sfs->Repair(log, false));
    }
    EXPECT_EQ(log, kCritical + "Not enough space") << log;
    EXPECT_EQ(diskFull, 1);
    EXPECT_EQ(filesIn(site.dir.path()), std::vector<std::string>{"site.qrz"});
    EXPECT_EQ(test::readFileBytes(site.path), original);
    site.expectSurvivors();
}

// The damaged original is kept beside the container, under the first free
// name that says what it is, and never deleted by the repair; files already
// there are left alone. A rebuild under a new password keeps no original.
TEST(Repair, TheDamagedOriginalIsKeptUnderAFreeName)
{
    Site site;
    test::writeFileBytes(site.path + ".damaged", {'k', 'e', 'e', 'p'});
    test::writeFileBytes(site.path + "0", {'z', 'e', 'r', 'o'});
    site.sfs.reset();
    const Bytes original = test::readFileBytes(site.path);
    site.reopen();
    std::string log;
    ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
    EXPECT_EQ(site.sfs->KeptOriginal, site.path + ".damaged2");
    EXPECT_EQ(filesIn(site.dir.path()),
              (std::vector<std::string>{"site.qrz", "site.qrz.damaged", "site.qrz.damaged2", "site.qrz0"}));
    EXPECT_EQ(test::readFileBytes(site.path + ".damaged"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(test::readFileBytes(site.path + "0"), (Bytes{'z', 'e', 'r', 'o'}));
    const Bytes kept = test::readFileBytes(site.path + ".damaged2");
    EXPECT_EQ(kept.size(), original.size());
    site.expectSurvivors();

    ASSERT_TRUE(site.sfs->ChangeEncryption("new", "", ""));
    EXPECT_EQ(site.sfs->KeptOriginal, "");
    EXPECT_EQ(filesIn(site.dir.path()),
              (std::vector<std::string>{"site.qrz", "site.qrz.damaged", "site.qrz.damaged2", "site.qrz0"}));
}

// Two records of one name in a damaged directory, or of names that differ
// in case only: both files are kept, the second under a free name, and the
// user is told of it.
TEST(Repair, TwoFilesOfOneNameAreBothKept)
{
    for (const char* twin : {"P1.xml", "p1.XML"}) {
        SCOPED_TRACE(twin);
        Site site;
        {
            TDIRManager& dirs = site.sfs->Directory();
            const int item = dirs.FindByName("\\W\\exact.bin");
            TDirectoryElement r;
            dirs.ReadItem(item, r);
            SetFileName(twin, r);
            dirs.WriteItem(item, r);
        }
        site.reopen();
        std::string log;
        ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
        EXPECT_EQ(log, "");
        std::set<Bytes> kept;
        for (const char* name : {"\\W\\P1.xml", "\\W\\P1 (2).xml"}) {
            const std::optional<Bytes> data = get(*site.sfs, name);
            ASSERT_TRUE(data) << name;
            kept.insert(*data);
        }
        EXPECT_EQ(kept, (std::set<Bytes>{site.files["\\W\\P1.xml"], site.files["\\W\\exact.bin"]}));
        ASSERT_EQ(site.sfs->RepairLosses.size(), 1u);
        const TSFSRepairLoss& loss = site.sfs->RepairLosses[0];
        const std::string renamed = loss.Name.substr(loss.Name.rfind('\\') + 1);
        EXPECT_EQ(loss.Name, "\\W\\" + renamed);
        std::string folded = renamed;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) { return char(std::tolower(c)); });
        EXPECT_EQ(folded, "p1 (2).xml");
        EXPECT_EQ(loss.Reason, "another file of the same name was found; this one was kept as \"" + renamed + "\"");
        site.sfs.reset();
        const auto report = test::CheckContainer(site.path);
        EXPECT_TRUE(report.ok()) << report.text();
    }
}

TEST(Repair, ContainersThatAreNotRepaired)
{
    {
        Site site;
        site.reopen(fmOpenRead);
        std::string log = "as passed";
        EXPECT_FALSE(site.sfs->Repair(log, false));
        EXPECT_EQ(log, "as passed");
    }
    {
        Site site;
        site.sfs->SetInMemory(true);
        std::string log = "as passed";
        EXPECT_FALSE(site.sfs->Repair(log, false));
        EXPECT_EQ(log, "");
        site.sfs->SetInMemory(false);
        site.expectSurvivors();
    }
}

// A progress handler that processes window events may run a timer that asks
// for another repair of the same container: that one is refused, and the
// running one finishes.
TEST(Repair, IsNotReentered)
{
    Site site;
    std::vector<bool> nested;
    site.sfs->OnProgress = [&](TSingleFileSystem& sfs, double percent, bool&) {
        if (percent > 0 && percent < 100) {
            std::string inner = "inner";
            nested.push_back(sfs.Repair(inner, false));
            EXPECT_EQ(inner, "inner");
            EXPECT_TRUE(sfs.IsRepairing());
        }
    };
    std::string log;
    ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
    EXPECT_FALSE(nested.empty());
    EXPECT_EQ(nested, std::vector<bool>(nested.size(), false));
    EXPECT_FALSE(site.sfs->IsRepairing());
    EXPECT_EQ(filesIn(site.dir.path()), (std::vector<std::string>{"site.qrz", "site.qrz.damaged"}));
    site.expectSurvivors();
}

// A container with pages smaller than the engine accepts by default is
// rebuilt with the same page size, and the limit is back afterwards.
TEST(Repair, SmallPagesKeepTheirSize)
{
    test::TempDir dir;
    const std::string path = dir.file("small.qrz");
    const int saved = MIN_PAGE_SIZE;
    MIN_PAGE_SIZE = 1024;
    auto sfs = std::make_unique<TSingleFileSystem>(path, fmCreate, false, "", "", "", sfsNone, 1024, 8, -1);
    put(*sfs, "\\a\\b.bin", bytePattern(5000, 7));
    MIN_PAGE_SIZE = saved;

    std::string log;
    ASSERT_TRUE(sfs->Repair(log, false)) << log;
    EXPECT_EQ(MIN_PAGE_SIZE, saved);
    EXPECT_EQ(sfs->PageFile().Header.PageSize, 1024);
    EXPECT_EQ(get(*sfs, "\\a\\b.bin"), bytePattern(5000, 7));
}

// Password containers: a repair keeps the password and every file's own
// password; a password change rebuilds the container under the new one.
TEST(Repair, PasswordsSurviveAndChange)
{
    test::ScopedProtection protection;
    Site site("pw");
    put(*site.sfs, "\\W\\own.bin", bytePattern(2 * D + 5, 8), "mine");
    site.reopen(fmOpenReadWrite, "pw");

    std::string log;
    ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
    EXPECT_EQ(log, "");
    site.reopen(fmOpenReadWrite, "pw");
    site.expectSurvivors();
    EXPECT_EQ(get(*site.sfs, "\\W\\own.bin", "mine"), bytePattern(2 * D + 5, 8));
    EXPECT_FALSE(get(*site.sfs, "\\W\\own.bin", ""));
    std::string question;
    site.sfs->PGetControlQuestion(question);
    EXPECT_EQ(question, "Pet?");

    ASSERT_TRUE(site.sfs->ChangeEncryption("new", "Car?", "Golf"));
    EXPECT_EQ(site.sfs->Password, "new");
    site.expectSurvivors();
    site.sfs.reset();
    EXPECT_FALSE(IsPasswordValid(site.path, "pw"));
    EXPECT_EQ(GetControlQuestion(site.path), "Car?");
    site.reopen(fmOpenReadWrite, "new");
    site.expectSurvivors();
    EXPECT_EQ(get(*site.sfs, "\\W\\own.bin", "mine"), bytePattern(2 * D + 5, 8));

    // A damaged page of an enciphered file is kept deciphered as far as it
    // goes: only the bytes around the flipped one are lost.
    flipByte(site.path, pageOffset(*site.sfs, "\\W\\exact.bin", false, 1) + 40);
    site.reopen(fmOpenReadWrite, "new");
    ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
    const Bytes original = site.files["\\W\\exact.bin"];
    const auto repaired = get(*site.sfs, "\\W\\exact.bin");
    ASSERT_TRUE(repaired);
    ASSERT_EQ(repaired->size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + D, repaired->begin()));
    const auto changed = std::inner_product(original.begin() + D, original.end(), repaired->begin() + D, 0,
                                            std::plus<>(), std::not_equal_to<>());
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, D / 8) << "the page was kept enciphered";
    site.files["\\W\\exact.bin"] = *repaired;
    site.snapshot();

    // Dropping the password leaves a plain container.
    ASSERT_TRUE(site.sfs->ChangeEncryption("", "", ""));
    site.sfs.reset();
    EXPECT_FALSE(IsSingleFileEncrypted(site.path));
    site.reopen();
    site.expectSurvivors();
    EXPECT_EQ(filesIn(site.dir.path()), (std::vector<std::string>{"site.qrz", "site.qrz.damaged", "site.qrz.damaged2"}));
}


// A file with its own password keeps plain zero pages where a write past its
// end skipped them; the copies of a repair and of a password change must
// keep them plain, or the zeros read back deciphered into noise.
TEST(Repair, PagesKeepTheirOwnEncryptionType)
{
    test::ScopedProtection protection;
    Site site("pw");
    const std::string name = "\\W\\sparse.bin";
    {
        const int h = site.sfs->FileOpen(name, fmCreate, "mine", "", "");
        ASSERT_GE(h, 0);
        ASSERT_EQ(site.sfs->FileSeek(h, 2 * D + 7, soFromBeginning), 2 * D + 7);
        ASSERT_EQ(site.sfs->FileWrite(h, "tail", 4), 4);
        site.sfs->FileClose(h);
    }
    Bytes sparse(2 * D + 11, 0);
    std::copy_n("tail", 4, sparse.begin() + 2 * D + 7);
    ASSERT_EQ(get(*site.sfs, name, "mine"), sparse);

    std::string log;
    ASSERT_TRUE(site.sfs->Repair(log, false)) << log;
    EXPECT_EQ(get(*site.sfs, name, "mine"), sparse) << "repair";
    ASSERT_TRUE(site.sfs->ChangeEncryption("new", "", ""));
    EXPECT_EQ(get(*site.sfs, name, "mine"), sparse) << "new container password";
    ASSERT_TRUE(site.sfs->ChangeEncryption("", "", ""));
    EXPECT_EQ(get(*site.sfs, name, "mine"), sparse) << "container password dropped";
    site.reopen();
    EXPECT_EQ(get(*site.sfs, name, "mine"), sparse) << "reopened";
    site.expectSurvivors();
}

} // namespace
} // namespace kavro
