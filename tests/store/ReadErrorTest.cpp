// A read the disk refuses (a bad sector, a failing cable) is not damage of
// the website file: the read is tried again, and when the disk keeps
// refusing, the user is told that the disk could not read the file, and
// nothing in it is changed, least of all by a repair.
#include "store/IFileManager.h"

#include "base/Stream.h"
#include "store/ContainerFormat.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "store/PageFileManager.h"
#include "store/ReadCeilings.h"
#include "store/SingleFileSystem.h"
#include "tests/store/FaultyDisk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kavro {
namespace {

namespace fs = std::filesystem;

const QString kPage = QStringLiteral("\\Website1\\P1\\P1.xml");
const QString kOther = QStringLiteral("\\Website1\\P2\\P2.xml");
const QString kCouldNotRead = QStringLiteral("the disk could not read the file \"site.qrz\"");

TMemoryStream doc(const std::string& s)
{
    return TMemoryStream(std::vector<uint8_t>(s.begin(), s.end()));
}

std::string text(const TMemoryStream& m)
{
    return std::string(m.Bytes().begin(), m.Bytes().end());
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Observer : TIRepairObserver {
    int started = 0;
    void RepairStarted() override { ++started; }
    bool RepairProgress(double) override { return false; }
    void RepairFinished() override {}
};

// A website file with two documents of three pages each; where the second
// data page of each lies in the file.
struct Site {
    test::TempDir dir;
    std::string path = dir.file("site.qrz");
    std::string page = std::string(3 * 4064, 'p');
    std::string other = std::string(3 * 4064, 'o');

    Site()
    {
        TIFileManager fm;
        EXPECT_EQ(fm.SetWorkingSFS(QString::fromStdString(path)).Status, fmsDone);
        TMemoryStream a = doc(page), b = doc(other);
        EXPECT_EQ(fm.Save(a, kPage).Status, fmsDone);
        EXPECT_EQ(fm.Save(b, kOther).Status, fmsDone);
    }

    int64_t secondPage(const QString& name)
    {
        TIFileManager fm;
        EXPECT_EQ(fm.SetWorkingSFS(QString::fromStdString(path)).Status, fmsDone);
        TSingleFileSystem& sfs = *fm.Container();
        TDirectoryElement record;
        sfs.Directory().ReadItem(sfs.Directory().FindByName(name.toStdString()), record);
        TIntegerArray *maps = nullptr, *pages = nullptr;
        sfs.PageMaps().GetMaps(record, maps, pages);
        return kPartHeaderSize + int64_t((*pages)[1]) * kDefaultPageSize + kPageHeaderSize;
    }
};

// The disk refuses a document's page 1, 3, 4 or 5 times, or for good. Up to
// three refusals the read is tried again and holds. Beyond that a read of
// two pages that failed may still be followed by a read of the one page,
// which is tried again as well: the document is read whole, or the load
// fails saying the disk could not read the file. A read the disk refuses
// for good always fails so. Never is a repair started or another byte
// given; once the disk reads again, so does the document, unchanged, and
// nothing was put beside the website file.
TEST(ReadError, ARefusedReadIsTriedAgainAndNeverRepaired)
{
    enum Outcome { Read, Refused, Either };
    const struct {
        int refusals;  // -1: a bad sector
        Outcome read;
    } cases[] = {{1, Read}, {3, Read}, {4, Either}, {5, Either}, {-1, Refused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusals);
        Site site;
        const int64_t at = site.secondPage(kPage);
        const auto before = test::readFileBytes(site.path);
        test::ScopedFaultyDisk disk;
        Observer observer;
        {
            TIFileManager fm;
            fm.SetRepairObserver(&observer);
            ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(site.path)).Status, fmsDone);
            disk.faults.badFrom = at + 100;
            disk.faults.badTo = at + 101;
            disk.faults.badReads = c.refusals;
            TMemoryStream stream;
            const TIFileMessage m = fm.Load(stream, kPage);
            EXPECT_GE(disk.faults.refusedReads, c.refusals < 0 ? 4 : std::min(c.refusals, 4));
            const bool read = c.read == Read || (c.read == Either && m.Status == fmsDone);
            if (read) {
                EXPECT_EQ(m.Status, fmsDone);
                EXPECT_EQ(text(stream), site.page);
            } else {
                EXPECT_EQ(m.Status, fmsFailed);
                EXPECT_EQ(m.Text.toStdString(), kCouldNotRead.toStdString());
            }
            if (c.refusals < 0) {
                // The same through the other door of a load.
                QByteArray bytes;
                EXPECT_EQ(fm.Load(bytes, kPage, readceiling::kAnyStoredFile).Text.toStdString(),
                          kCouldNotRead.toStdString());
            }
            EXPECT_EQ(observer.started, 0);
            disk.heal();
            TMemoryStream again;
            EXPECT_EQ(fm.Load(again, kPage).Status, fmsDone);
            EXPECT_EQ(text(again), site.page);
        }
        EXPECT_EQ(filesIn(site.dir.path()), std::vector<std::string>{"site.qrz"});
        // What changes is the access times the file layer keeps, no more.
        EXPECT_EQ(test::readFileBytes(site.path).size(), before.size());
    }
}

// A repair started by real damage that meets a page the disk will not read
// stops and changes nothing: that page may be sound, and a rebuild would
// lose it. The load says the disk could not read the file.
TEST(ReadError, ARepairThatMeetsARefusedReadLeavesTheFileAsItWas)
{
    Site site;
    const int64_t damaged = site.secondPage(kPage);
    const int64_t bad = site.secondPage(kOther);
    {
        auto bytes = test::readFileBytes(site.path);
        bytes[size_t(damaged + 5)] ^= 0x01;
        test::writeFileBytes(site.path, bytes);
    }
    const auto before = test::readFileBytes(site.path);
    test::ScopedFaultyDisk disk;
    disk.faults.badFrom = bad;
    disk.faults.badTo = bad + 1;
    disk.faults.badReads = -1;
    Observer observer;
    {
        TIFileManager fm;
        fm.SetRepairObserver(&observer);
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(site.path)).Status, fmsDone);
        TMemoryStream stream;
        const TIFileMessage m = fm.Load(stream, kPage);
        EXPECT_EQ(observer.started, 1);
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_EQ(m.Text.toStdString(), kCouldNotRead.toStdString());
        EXPECT_EQ(filesIn(site.dir.path()), std::vector<std::string>{"site.qrz"});
        // The access times kept in memory went to the file before the
        // repair began, no more; the page that would not read is all there.
        EXPECT_EQ(test::readFileBytes(site.path).size(), before.size());
        disk.heal();
        TMemoryStream other;
        EXPECT_EQ(fm.Load(other, kOther).Status, fmsDone);
        EXPECT_EQ(text(other), site.other);
    }
}

// The disk will not read a document's page that lies among the directory's
// pages, which the open reads several at a time: the open still reads every
// directory page, the other documents read, and only that document's load
// says the disk could not read the file.
TEST(ReadError, ABadPageAmongTheDirectorysLeavesTheWebsiteOpen)
{
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    const int kFiles = 60;  // enough records for several directory pages
    auto name = [](int i) { return QStringLiteral("\\F%1.xml").arg(i); };
    {
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(path)).Status, fmsDone);
        for (int i = 0; i < kFiles; ++i) {
            TMemoryStream small = doc("file " + std::to_string(i));
            ASSERT_EQ(fm.Save(small, name(i)).Status, fmsDone);
        }
    }
    // A document's data page that the first run of directory pages covers.
    int64_t bad = -1;
    int hit = -1;
    {
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(path)).Status, fmsDone);
        TSingleFileSystem& sfs = *fm.Container();
        const TIntegerArray& directory = sfs.Directory().DIRPages();
        ASSERT_GE(directory.Count(), 2);
        const int32_t first = directory[0];
        const int32_t runEnd = first + std::min(8, directory.Count());
        for (int i = 0; i < kFiles && hit < 0; ++i) {
            TDirectoryElement record;
            sfs.Directory().ReadItem(sfs.Directory().FindByName(name(i).toStdString()), record);
            TIntegerArray *maps = nullptr, *pages = nullptr;
            sfs.PageMaps().GetMaps(record, maps, pages);
            const int32_t page = (*pages)[0];
            bool isDirectory = false;
            for (int d = 0; d < directory.Count(); ++d)
                isDirectory |= directory[d] == page;
            if (page > first && page < runEnd && !isDirectory) {
                hit = i;
                bad = kPartHeaderSize + int64_t(page) * kDefaultPageSize + kPageHeaderSize;
            }
        }
    }
    ASSERT_GE(hit, 0) << "a document's page follows the first directory page closely";
    test::ScopedFaultyDisk disk;
    disk.faults.badFrom = bad;
    disk.faults.badTo = bad + 1;
    disk.faults.badReads = -1;
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(path)).Status, fmsDone);
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        TMemoryStream stream;
        const TIFileMessage m = fm.Load(stream, name(i));
        if (i == hit) {
            EXPECT_EQ(m.Text.toStdString(), kCouldNotRead.toStdString());
        } else {
            EXPECT_EQ(m.Status, fmsDone);
            EXPECT_EQ(text(stream), "file " + std::to_string(i));
        }
    }
}

// The disk refuses the file's first page: the open fails as unreadable, not
// as damaged, and the caller can tell the two apart.
TEST(ReadError, AnOpenTheDiskRefusesIsNotCalledDamage)
{
    Site site;
    test::ScopedFaultyDisk disk;
    disk.faults.badFrom = 0;
    disk.faults.badTo = kPartHeaderSize + 1;
    disk.faults.badReads = -1;
    TIFileManager fm;
    const TIFileMessage m = fm.SetWorkingSFS(QString::fromStdString(site.path));
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_EQ(m.Text.toStdString(), kCouldNotRead.toStdString());
    EXPECT_EQ(fm.OpenFailure(), TContainerOpenFailure::Unreadable);
    disk.heal();
    EXPECT_EQ(fm.SetWorkingSFS(QString::fromStdString(site.path)).Status, fmsDone);
    EXPECT_EQ(fm.OpenFailure(), TContainerOpenFailure::None);
}

} // namespace
} // namespace kavro
