#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"
#include "tests/store/FaultyDisk.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace kavro {
namespace {

// A container on disk with its free-space manager, reopened on demand.
struct Container {
    test::TempDir dir;
    std::string path = dir.file("site.qrz");
    std::unique_ptr<TPageFileManager> pfm;
    std::unique_ptr<TFreeSpaceManager> fsm;

    Container()
    {
        pfm = std::make_unique<TPageFileManager>(path, fmCreate, "", "", "", false, 4096, 8, -1);
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
    }
    void reopen()
    {
        fsm.reset();
        pfm.reset();
        pfm = std::make_unique<TPageFileManager>(path, 0x12, "", "", "", false, 4096, 8, -1);
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
    }
    std::vector<int32_t> get(int count, int near, bool uniform)
    {
        TIntegerArray pages;
        EXPECT_TRUE(fsm->GetPages(count, near, uniform, pages));
        return pages.Items();
    }
    int pageType(int pageNo)
    {
        TFFPage page{};
        EXPECT_TRUE(pfm->ReadPage(page, pageNo, 0, "", true));
        return page.PageType;
    }
};

using Pages = std::vector<int32_t>;

TEST(FreeSpaceManager, FirstAllocationsPlaceMapsAndPagesAsTheFormatFixes)
{
    Container c;
    EXPECT_EQ(c.get(1, 1, false), Pages({4}));
    EXPECT_EQ(c.pfm->Header.PageCount, 9);
    EXPECT_EQ(c.pfm->Header.PFSPageCount, 1);
    EXPECT_EQ(c.pfm->Header.GAMPageCount, 1);
    EXPECT_EQ(c.pageType(1), ptPFS);
    EXPECT_EQ(c.pageType(2), ptGAM);
    EXPECT_EQ(c.pageType(3), ptSGAM);
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(c.fsm->IsPageFree(p), p > 4) << p;
    EXPECT_FALSE(c.fsm->IsExtentFree(0));
    EXPECT_TRUE(c.fsm->IsExtentMixed(0));

    // Six more near page 1: the rest of extent 0, then a new mixed extent.
    EXPECT_EQ(c.get(6, 1, false), Pages({5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(c.pfm->Header.PageCount, 17);
    EXPECT_FALSE(c.fsm->IsExtentMixed(0));
    EXPECT_TRUE(c.fsm->IsExtentMixed(1));
    EXPECT_EQ(c.fsm->MixedExtents(), 1);
    EXPECT_EQ(c.fsm->FreeExtents(), 0);

    // The maps on disk say the same after reopening.
    c.reopen();
    EXPECT_EQ(c.fsm->ExtentCount(), 2);
    EXPECT_EQ(c.fsm->MixedExtents(), 1);
    for (int p = 1; p <= 16; ++p)
        EXPECT_EQ(c.fsm->IsPageFree(p), p > 10) << p;
}

TEST(FreeSpaceManager, UniformRequestsUseWhollyFreeExtentsOrTheHint)
{
    Container c;
    c.get(1, 1, false);  // extent 0 is mixed with four free pages
    // No hint inside the container: a fresh extent, never the mixed one.
    EXPECT_EQ(c.get(2, 1000, true), Pages({9, 10}));
    EXPECT_FALSE(c.fsm->IsExtentMixed(1));
    EXPECT_FALSE(c.fsm->IsExtentFree(1));
    // Growing with the page after the owner's last as hint stays in its extent.
    EXPECT_EQ(c.get(2, 11, true), Pages({11, 12}));
    // A mixed request may still use extent 0.
    EXPECT_EQ(c.get(1, 1000, false), Pages({5}));
}

TEST(FreeSpaceManager, TheScanFindsTheOneFreeExtentAmongFullOnesAndGoesOnIntoNewOnes)
{
    Container c;
    // Extents 0 to 20 full (extent 0 starts after its three map pages):
    // neither free nor mixed, and 21 is no multiple of eight.
    c.get(5 + 20 * 8, 1, false);
    ASSERT_EQ(c.fsm->ExtentCount(), 21);
    ASSERT_EQ(c.fsm->MixedExtents(), 0);
    ASSERT_EQ(c.fsm->FreeExtents(), 0);
    TIntegerArray extent13;
    for (int p = 105; p <= 112; ++p)
        extent13.Append(p);
    c.fsm->FreePages(extent13);
    ASSERT_TRUE(c.fsm->IsExtentFree(13));

    EXPECT_EQ(c.get(3, 1, false), Pages({105, 106, 107}));
    // The rest of extent 13, then the scan runs past the full extents to the
    // end and takes the extent the growth adds.
    EXPECT_EQ(c.get(5 + 8, 1, false), Pages({108, 109, 110, 111, 112, 169, 170, 171, 172, 173, 174, 175, 176}));
    EXPECT_EQ(c.fsm->ExtentCount(), 22);
    // A uniform request skips the mixed extents and grows.
    EXPECT_EQ(c.get(2, 1, false), Pages({177, 178}));
    EXPECT_EQ(c.get(2, 1, true), Pages({185, 186}));
}

TEST(FreeSpaceManager, FreeingTheTailShortensTheFileButNotThePageCount)
{
    Container c;
    c.get(1, 1, false);
    c.get(6, 1, false);  // pages 5..10
    TIntegerArray tail;
    tail.Append(9);
    tail.Append(10);
    c.fsm->FreePages(tail);
    EXPECT_EQ(c.pfm->SFSFile()->GetSize(), 9 * 4096);
    EXPECT_EQ(c.pfm->Header.PageCount, 17);
    EXPECT_TRUE(c.fsm->IsExtentFree(1));
    EXPECT_EQ(c.fsm->MixedExtents(), 0);
    EXPECT_EQ(c.fsm->FreeExtents(), 1);
    EXPECT_EQ(c.fsm->GetFreePageCount(), 8 * 4064);

    // The next allocation hands page 9 out again; writing it lengthens the file.
    EXPECT_EQ(c.get(1, 9, false), Pages({9}));
    TFFPage page{};
    c.pfm->AllocPageBuffer(page);
    page.PageType = ptFileData;
    ASSERT_TRUE(c.pfm->WritePage(page, 9, -1, ""));
    c.pfm->FreePageBuffer(page);
    EXPECT_EQ(c.pfm->SFSFile()->GetSize(), 10 * 4096);

    // A freed page inside the used range leaves the file as long as it is.
    TIntegerArray middle;
    middle.Append(6);
    c.fsm->FreePages(middle);
    EXPECT_EQ(c.pfm->SFSFile()->GetSize(), 10 * 4096);
    EXPECT_TRUE(c.fsm->IsPageFree(6));
}

TEST(FreeSpaceManager, PagesFreedInFullOrSingleOwnerExtentsAreHandedOutAgainAfterReopening)
{
    Container c;
    c.get(1, 1, false);
    c.get(4, 1, false);  // pages 5..8: extent 0 is full
    EXPECT_EQ(c.get(8, 1000, true), Pages({9, 10, 11, 12, 13, 14, 15, 16}));  // extent 1, one owner
    ASSERT_EQ(c.fsm->MixedExtents(), 0);
    TIntegerArray freed;
    freed.Append(6);
    freed.Append(12);
    c.fsm->FreePages(freed);
    EXPECT_TRUE(c.fsm->IsExtentMixed(0));
    EXPECT_TRUE(c.fsm->IsExtentMixed(1));

    c.reopen();
    EXPECT_EQ(c.fsm->MixedExtents(), 2);
    // No hint leads there: the scan finds them, the lower first, and both
    // extents leave the mixed set once full again.
    EXPECT_EQ(c.get(2, 1000, false), Pages({6, 12}));
    EXPECT_EQ(c.fsm->MixedExtents(), 0);
    EXPECT_FALSE(c.fsm->IsExtentMixed(0));
    EXPECT_FALSE(c.fsm->IsExtentMixed(1));
    EXPECT_EQ(c.pfm->Header.PageCount, 17);
    c.reopen();
    EXPECT_EQ(c.fsm->MixedExtents(), 0);
}

// Documents rewritten again and again at other sizes: their old pages are
// used again, so the container stops growing once it holds the largest
// contents seen.
TEST(FreeSpaceManager, AContainerRewrittenManyTimesStopsGrowing)
{
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("site.qrz"));
    std::mt19937 rng(5);
    auto document = [&rng] {
        return QByteArray(std::uniform_int_distribution<int>(1000, 9000)(rng), char('a' + rng() % 26));
    };
    constexpr int kDocs = 120;
    std::vector<QByteArray> docs(kDocs);
    auto name = [](int i) { return QStringLiteral("\\Website1\\P%1\\C%2.xml").arg(i / 20).arg(i); };
    std::vector<qint64> sizes;
    {
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(path).Status, fmsDone);
        for (int i = 0; i < kDocs; ++i)
            test::SaveBytes(fm, name(i), docs[size_t(i)] = document());
    }
    for (int round = 0; round < 20; ++round) {
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(path).Status, fmsDone);
        for (int k = 0; k < kDocs / 3; ++k) {
            const int i = int(rng() % kDocs);
            test::SaveBytes(fm, name(i), docs[size_t(i)] = document());
        }
        sizes.push_back(QFileInfo(path).size());
    }
    EXPECT_LE(sizes.back(), sizes[2] * 11 / 10) << sizes[2] << " then " << sizes.back();
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(path).Status, fmsDone);
    for (int i = 0; i < kDocs; ++i)
        ASSERT_EQ(test::LoadBytes(fm, name(i)), docs[size_t(i)]) << i;
}

TEST(FreeSpaceManager, BadFreesChangeNothing)
{
    Container c;
    c.get(3, 1, false);  // pages 4, 5, 6
    const int64_t sizeBefore = c.pfm->SFSFile()->GetSize();
    const int free = c.fsm->FreeExtents(), mixed = c.fsm->MixedExtents();

    // Page 0 and the map pages can never be given back.
    for (int bad : {0, 1, 2, 3, -5}) {
        TIntegerArray pages;
        pages.Append(5);
        pages.Append(bad);
        EXPECT_THROW(c.fsm->FreePages(pages), Exception) << bad;
        EXPECT_FALSE(c.fsm->IsPageFree(5)) << bad;
    }
    // A page beyond the container and a page freed twice change no map.
    TIntegerArray beyond;
    beyond.Append(5000);
    c.fsm->FreePages(beyond);
    TIntegerArray once;
    once.Append(5);
    c.fsm->FreePages(once);
    TIntegerArray twice;
    twice.Append(5);
    c.fsm->FreePages(twice);
    EXPECT_TRUE(c.fsm->IsPageFree(5));
    EXPECT_FALSE(c.fsm->IsPageFree(4));
    EXPECT_FALSE(c.fsm->IsPageFree(6));
    EXPECT_EQ(c.fsm->FreeExtents(), free);
    EXPECT_EQ(c.fsm->MixedExtents(), mixed);
    EXPECT_EQ(c.pfm->SFSFile()->GetSize(), sizeBefore);
}

TEST(FreeSpaceManager, MapPagesRecurAtTheirCoverage)
{
    // 4096-byte pages: a PFS page covers 32512 pages, a GAM page 260096.
    Container c;
    TIntegerArray pages;
    ASSERT_TRUE(c.fsm->GetPages(260200, 1, true, pages));
    EXPECT_EQ(c.pfm->Header.PFSPageCount, 9);
    EXPECT_EQ(c.pfm->Header.GAMPageCount, 2);
    for (int map : {1, 2, 3, 32513, 65025, 260097, 260098, 260099}) {
        EXPECT_TRUE(c.fsm->IsMapPage(map)) << map;
        EXPECT_EQ(pages.IndexOf(map), -1) << map;
    }
    EXPECT_EQ(c.pageType(32513), ptPFS);
    EXPECT_EQ(c.pageType(260098), ptGAM);
    EXPECT_EQ(c.pageType(260099), ptSGAM);
    EXPECT_FALSE(c.fsm->IsMapPage(32514));
    // Every page handed out is distinct and marked in use.
    std::vector<bool> seen(size_t(c.pfm->Header.PageCount), false);
    for (int i = 0; i < pages.Count(); ++i) {
        ASSERT_FALSE(seen[size_t(pages[i])]) << pages[i];
        seen[size_t(pages[i])] = true;
        ASSERT_FALSE(c.fsm->IsPageFree(pages[i]));
    }
    c.reopen();
    // Uniform requests skip the rest of an extent that holds map pages.
    EXPECT_TRUE(c.fsm->IsPageFree(260100));
    EXPECT_FALSE(c.fsm->IsPageFree(260105));
    EXPECT_TRUE(c.fsm->IsMapPage(260098));
}

TEST(FreeSpaceManager, AFailedGrowthLeavesTheMapsAsTheyWere)
{
    test::ScopedFaultyDisk disk;
    Container c;
    c.get(2, 1, false);  // pages 4 and 5; three free pages left in extent 0
    const int pageCount = c.pfm->Header.PageCount;
    disk.faults.refuseGrowth = true;
    TIntegerArray pages;
    EXPECT_FALSE(c.fsm->GetPages(10, 1, false, pages));
    EXPECT_TRUE(pages.Empty());
    EXPECT_EQ(c.pfm->Header.PageCount, pageCount);
    EXPECT_EQ(c.fsm->ExtentCount(), 1);
    for (int p = 6; p <= 8; ++p)
        EXPECT_TRUE(c.fsm->IsPageFree(p)) << p;
    disk.heal();
    c.reopen();
    EXPECT_EQ(c.get(3, 1, false), Pages({6, 7, 8}));
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

TEST(FreeSpaceManager, AContainerInterruptedWhileGrowingStillAllocatesAfterReopening)
{
    // Fail the disk at every write of the first growth in turn.
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        test::ScopedFaultyDisk disk;
        Container c;
        disk.faults.writeCalls = n;
        TIntegerArray pages;
        try {
            c.fsm->GetPages(1, 1, false, pages);
        } catch (const Exception&) {
            // A map page write after the growth may raise; the container
            // must still be usable.
        }
        disk.heal();
        c.fsm.reset();
        c.pfm.reset();
        ASSERT_NO_THROW(c.reopen());
        TIntegerArray again;
        ASSERT_NO_THROW(EXPECT_TRUE(c.fsm->GetPages(2, 1, false, again)));
        EXPECT_FALSE(c.fsm->IsMapPage(again[0]));
        EXPECT_FALSE(c.fsm->IsMapPage(again[1]));
    }
}

} // namespace
} // namespace kavro
