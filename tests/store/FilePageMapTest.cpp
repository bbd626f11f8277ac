/*
 * Tests the map that lists which container pages hold a file's bytes. A Container fixture opens a
 * page file manager, a free-space manager and a file page map manager over a fresh container, and
 * reopen rebuilds all three from disk so a test can check that lists and chains were really
 * written. Each file is a bare TDirectoryElement that a test grows the way the file system does,
 * pages first and Size after. The tests check page numbers, counts at page boundaries, map-page
 * chaining, the order of unlinking and freeing on shrink, range lookup, the rejection of damaged
 * maps, growth that the faulty disk refuses, and a full cache.
 */
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"
#include "tests/store/FaultyDisk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kavro {
namespace {

constexpr int D = 4064;  // data bytes of a 4096-byte page
// Entries one map page holds: 1016 four-byte page numbers fill exactly the D = 4064 data bytes of
// a page.
constexpr int kEntries = 1016;

// Member order matters: path is built from dir, so dir comes first, and the managers are destroyed
// before the temporary directory goes.
struct Container {
    test::TempDir dir;
    std::string path = dir.file("site.qrz");
    std::unique_ptr<TPageFileManager> pfm;
    std::unique_ptr<TFreeSpaceManager> fsm;
    std::unique_ptr<TUserFilePageMapManager> maps;

    Container()
    {
        // Creates a new container file with 4096-byte pages.
        pfm = std::make_unique<TPageFileManager>(path, fmCreate, "", "", "", false, 4096, 8, -1);
        build();
    }
    void build()
    {
        // The map manager is built over both the page file manager and the free-space manager, so
        // it is made last.
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
        maps = std::make_unique<TUserFilePageMapManager>(*pfm, *fsm);
    }
    void reopen()
    {
        // Torn down in the reverse order of build, so the map and free-space managers go before
        // the page file manager they were built over.
        maps.reset();
        fsm.reset();
        pfm.reset();
        // Opens the same file again; the TDirectoryElement records the test holds stay in memory,
        // so their lists must come back from the map pages.
        pfm = std::make_unique<TPageFileManager>(path, 0x12, "", "", "", false, 4096, 8, -1);
        build();
    }
    std::vector<int32_t> dataPages(const TDirectoryElement& rec)
    {
        TIntegerArray *m, *p;
        // GetMaps hands back two lists: m is the file's chain of map pages and p is its data
        // pages.
        maps->GetMaps(rec, m, p);
        return p->Items();
    }
    std::vector<int32_t> mapPages(const TDirectoryElement& rec)
    {
        TIntegerArray *m, *p;
        maps->GetMaps(rec, m, p);
        return m->Items();
    }
    // Grows a file to `size` bytes as the file system does: pages, then Size.
    void grow(TDirectoryElement& rec, int64_t size)
    {
        ASSERT_TRUE(maps->SetSize(rec, true, size));
        rec.Size = size;
    }
};

// FirstMapPageNo -1 marks a file that owns no map page yet; every other field starts at zero.
TDirectoryElement newFile()
{
    TDirectoryElement rec{};
    rec.FirstMapPageNo = -1;
    return rec;
}

TEST(FilePageMap, FirstFileOfANewContainerTakesPagesFiveAndSix)
{
    Container c;
    TIntegerArray dirPage;
    // On a new container the first page handed out is page 4, so the first file's map and data
    // pages come right after it.
    ASSERT_TRUE(c.fsm->GetPages(1, 1, false, dirPage));  // the first directory page
    ASSERT_EQ(dirPage[0], 4);
    TDirectoryElement rec = newFile();
    c.grow(rec, 10);
    EXPECT_EQ(rec.FirstMapPageNo, 5);
    EXPECT_EQ(c.dataPages(rec), std::vector<int32_t>({6}));
    // New pages are written as zero data pages.
    TFFPage page{};
    c.pfm->AllocPageBuffer(page);
    ASSERT_TRUE(c.pfm->ReadPage(page, 6, -1, "", false));
    EXPECT_EQ(page.PageType, ptFileData);
    EXPECT_EQ(page.pData[0], 0);
    c.pfm->FreePageBuffer(page);
}

TEST(FilePageMap, PageAndMapCountsAtTheBoundaries)
{
    struct Case {
        int64_t size;
        int dataPages;
        int mapPages;
    };
    // Worked counts: 1 byte and D bytes need one data page, D+1 bytes need two, kEntries*D fills
    // the single map page, and one byte more needs 1017 data pages and so a second map page.
    const Case cases[] = {
        {1, 1, 1},
        {D, 1, 1},
        {D + 1, 2, 1},
        {int64_t(kEntries) * D, kEntries, 1},
        {int64_t(kEntries) * D + 1, kEntries + 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        Container c;
        TDirectoryElement rec = newFile();
        c.grow(rec, k.size);
        EXPECT_EQ(c.maps->GetCoverPageCount(k.size), k.dataPages);
        EXPECT_EQ(int(c.dataPages(rec).size()), k.dataPages);
        EXPECT_EQ(int(c.mapPages(rec).size()), k.mapPages);
        // The same lists come back from disk.
        const auto data = c.dataPages(rec), mapList = c.mapPages(rec);
        c.reopen();
        EXPECT_EQ(c.dataPages(rec), data);
        EXPECT_EQ(c.mapPages(rec), mapList);
    }
}

TEST(FilePageMap, GrowingPastAMapPageChainsANewOne)
{
    Container c;
    TDirectoryElement rec = newFile();
    c.grow(rec, int64_t(kEntries) * D);
    const auto firstMaps = c.mapPages(rec);
    ASSERT_EQ(firstMaps.size(), 1u);
    // The first map page is exactly full, so this one extra byte forces a new map page linked from
    // the first; NextPageNo -1 ends the chain.
    c.grow(rec, int64_t(kEntries) * D + 1);
    const auto maps = c.mapPages(rec);
    ASSERT_EQ(maps.size(), 2u);
    TFFPage page{};
    c.pfm->AllocPageBuffer(page);
    ASSERT_TRUE(c.pfm->ReadPage(page, maps[0], -1, "", false));
    EXPECT_EQ(page.NextPageNo, maps[1]);
    ASSERT_TRUE(c.pfm->ReadPage(page, maps[1], -1, "", false));
    EXPECT_EQ(page.NextPageNo, -1);
    c.pfm->FreePageBuffer(page);
}

TEST(FilePageMap, ShrinkingGivesPagesBackAfterUnlinkingThem)
{
    Container c;
    TDirectoryElement rec = newFile();
    c.grow(rec, 3 * D);
    const auto pages = c.dataPages(rec);
    const int32_t firstMap = rec.FirstMapPageNo;

    // The owner is told the record before any page becomes free.
    std::vector<TDirectoryElement> unlinked;
    std::vector<int32_t> owned = pages;
    owned.push_back(firstMap);
    // The callback checks that every page the file owned is still allocated when it runs, which
    // proves the record is handed over before anything is freed.
    c.maps->OnUnlinkPages = [&](const TDirectoryElement& r) {
        unlinked.push_back(r);
        for (int32_t p : owned)
            EXPECT_FALSE(c.fsm->IsPageFree(p)) << p;
    };
    ASSERT_TRUE(c.maps->SetSize(rec, true, D + 1));
    rec.Size = D + 1;
    ASSERT_EQ(unlinked.size(), 1u);
    EXPECT_EQ(unlinked[0].FirstMapPageNo, firstMap);
    // The record passed to the owner already has a Size that the two kept pages can cover.
    EXPECT_LE(int64_t(unlinked[0].Size), 2 * D);
    EXPECT_EQ(c.dataPages(rec), std::vector<int32_t>(pages.begin(), pages.begin() + 2));
    EXPECT_TRUE(c.fsm->IsPageFree(pages[2]));
    // pages[2] is free now, so the second shrink's callback must not expect it to still be held.
    owned.erase(owned.begin() + 2);

    ASSERT_TRUE(c.maps->SetSize(rec, true, 0));
    rec.Size = 0;
    ASSERT_EQ(unlinked.size(), 2u);
    // Shrinking to zero also gives back the map page, so the record handed to the owner has no map
    // chain left.
    EXPECT_EQ(unlinked[1].FirstMapPageNo, -1);
    EXPECT_EQ(int64_t(unlinked[1].Size), 0);
    EXPECT_EQ(rec.FirstMapPageNo, -1);
    EXPECT_TRUE(c.fsm->IsPageFree(firstMap));
    for (int32_t p : pages)
        EXPECT_TRUE(c.fsm->IsPageFree(p));
}

TEST(FilePageMap, RangesMapToTheirPages)
{
    Container c;
    TDirectoryElement rec = newFile();
    c.grow(rec, 3 * D);
    const auto pages = c.dataPages(rec);
    struct Case {
        int64_t position, count;
        std::vector<int32_t> expected;
    };
    // Ranges are half-open: a range ends just before position+count, so reaching a boundary
    // exactly does not pull in the next page.
    const Case cases[] = {
        {0, D, {pages[0]}},  // ends exactly at a boundary: not the next page
        {0, D + 1, {pages[0], pages[1]}},
        {D - 1, 2, {pages[0], pages[1]}},
        {2 * D, D, {pages[2]}},
        {0, 0, {}},
    };
    for (const Case& k : cases) {
        TIntegerArray got;
        ASSERT_TRUE(c.maps->GetPages(rec, false, got, k.count, k.position));
        EXPECT_EQ(got.Items(), k.expected) << k.position << "+" << k.count;
    }
    // Growing through GetPages covers the range asked for.
    TIntegerArray grown;
    // Ten bytes at 5*D need the sixth page, so the file grows from three pages to six, yet only
    // the one page under the range is returned.
    ASSERT_TRUE(c.maps->GetPages(rec, true, grown, 10, 5 * D));
    EXPECT_EQ(grown.Count(), 1);
    EXPECT_EQ(int(c.dataPages(rec).size()), 6);
}

TEST(FilePageMap, DamagedMapsRaiseInsteadOfNamingForeignPages)
{
    struct Case {
        const char* what;
        int entry;        // map entry to overwrite, or -1 for the chain link
        int32_t value;
        uint8_t pageType;  // page type written for the map page
    };
    // With entry -2 no entry is touched; only the map page's type is changed, to a data page.
    const Case cases[] = {
        {"entry names page 0", 0, 0, ptFileMap},
        {"entry beyond the container", 1, 1 << 20, ptFileMap},
        {"entry names a map page", 0, 2, ptFileMap},
        {"first map page is not a map", -2, 0, ptFileData},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Container c;
        TDirectoryElement rec = newFile();
        c.grow(rec, 2 * D);
        TFFPage page{};
        c.pfm->AllocPageBuffer(page);
        ASSERT_TRUE(c.pfm->ReadPage(page, rec.FirstMapPageNo, -1, "", false));
        if (k.entry >= 0)
            std::memcpy(page.pData + 4 * k.entry, &k.value, 4);
        page.PageType = k.pageType;
        ASSERT_TRUE(c.pfm->WritePage(page, rec.FirstMapPageNo, -1, ""));
        c.pfm->FreePageBuffer(page);
        // Reopening drops the lists held in memory, so GetPages must read the damaged page from
        // disk.
        c.reopen();
        TIntegerArray got;
        EXPECT_THROW(c.maps->GetPages(rec, false, got, 1, 0), Exception);
    }
    // A chain that ends before the size says is damage too.
    Container c;
    TDirectoryElement rec = newFile();
    c.grow(rec, D);
    // The record now claims kEntries + 5 pages, more than one map page can list, but the chain on
    // disk has a single map page with one entry.
    rec.Size = int64_t(kEntries + 5) * D;
    TIntegerArray got;
    c.reopen();
    EXPECT_THROW(c.maps->GetPages(rec, false, got, 1, 0), Exception);
}

TEST(FilePageMap, AFailedGrowthLeavesTheFileAndTheMapsAsTheyWere)
{
    // Declared before the Container, so the container's part files open through the faulty factory
    // and are closed before that factory is restored.
    test::ScopedFaultyDisk disk;
    Container c;
    TDirectoryElement rec = newFile();
    c.grow(rec, 5 * D);
    const auto pages = c.dataPages(rec);
    const auto mapList = c.mapPages(rec);
    const int freeExtents = c.fsm->FreeExtents();
    const int extentCount = c.fsm->ExtentCount();

    disk.faults.refuseGrowth = true;
    // Growing to kEntries + 100 pages would lengthen the part file, which the refuseGrowth fault
    // turns into a failure like a full disk.
    EXPECT_FALSE(c.maps->SetSize(rec, true, int64_t(kEntries + 100) * D));
    EXPECT_EQ(c.maps->LastError, -17);
    EXPECT_EQ(c.dataPages(rec), pages);
    EXPECT_EQ(c.mapPages(rec), mapList);
    // Equal extent counts show that the failed growth neither kept nor leaked any page it took.
    EXPECT_EQ(c.fsm->FreeExtents(), freeExtents);
    EXPECT_EQ(c.fsm->ExtentCount(), extentCount);

    disk.heal();
    c.reopen();
    EXPECT_EQ(c.dataPages(rec), pages);
    c.grow(rec, 6 * D);
    EXPECT_EQ(int(c.dataPages(rec).size()), 6);
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

TEST(FilePageMap, AFullCacheKeepsTheListsOfTheFileBeingWritten)
{
    Container c;
    // A hundred and one files, each given its one page and map, fill the map cache before the file
    // under test is written.
    std::vector<TDirectoryElement> others(101, newFile());
    for (auto& rec : others)
        c.grow(rec, 1);
    // The file system grows a file through GetPages and records its Size
    // only afterwards; the cache overflows in between.
    TDirectoryElement rec = newFile();
    TIntegerArray pages;
    ASSERT_TRUE(c.maps->GetPages(rec, true, pages, 3 * D, 0));
    EXPECT_EQ(pages.Count(), 3);
    rec.Size = 3 * D;
    // The file's lists survive the overflow even though its Size was zero while GetPages was
    // growing it.
    EXPECT_EQ(c.dataPages(rec), pages.Items());
    // The other files read their lists back from disk.
    EXPECT_EQ(c.dataPages(others[0]).size(), 1u);
}

} // namespace
} // namespace kavro
