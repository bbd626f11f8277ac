/*
 * Exercises the directory manager of a page-file container through its public calls, checking both
 * the in-memory item list and what lies on disk. Each test builds a fresh Container, which stacks
 * a page file manager, a free-space manager and a directory manager over one temporary file.
 * Helpers turn the live items into a Tree of "item path" strings, so a state can be compared
 * before and after reopening. Several tests count or limit disk writes through a scoped faulty
 * disk to see what is committed, and when.
 */
#include "store/DIRManager.h"
#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"
#include "store/PageProtection.h"
#include "tests/store/FaultyDisk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kavro {
namespace {

// Open modes passed to the page file manager. reopen defaults to the read-write one; the
// open-count test reopens read-only to check that nothing is written.
constexpr uint16_t kOpenReadWrite = 0x12;
constexpr uint16_t kOpenReadOnly = 0x00;
// A directory page's data holds seven 512-byte records, so rawPage reads exactly this much and
// slotName finds slot s at offset s * 512.
constexpr int kDirDataSize = 7 * 512;

// A container on disk with its page, free-space and directory managers,
// reopened on demand.
struct Container {
    // Declared before path because members are initialised in declaration order and path is built
    // from this folder.
    test::TempDir dir;
    std::string path = dir.file("site.qrz");
    // open builds these in this order, each from the ones above it, and close resets them in
    // reverse.
    std::unique_ptr<TPageFileManager> pfm;
    std::unique_ptr<TFreeSpaceManager> fsm;
    std::unique_ptr<TDIRManager> dm;

    // A new container is created with fmCreate; the copy constructor below opens an existing file
    // read-write instead.
    Container() { open(fmCreate); }
    // A copy of another container's file.
    explicit Container(const std::vector<uint8_t>& bytes)
    {
        // The bytes are written before open, so the managers load the copied directory as a later
        // session would find it on disk.
        test::writeFileBytes(path, bytes);
        open(kOpenReadWrite);
    }
    void open(uint16_t mode)
    {
        // Each open replaces all three managers, so a reference a test took to an earlier manager
        // is stale afterwards.
        pfm = std::make_unique<TPageFileManager>(path, mode, "", "", "", false, 4096, 8, -1);
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
        dm = std::make_unique<TDIRManager>(*pfm, *fsm);
    }
    void close()
    {
        // The directory manager goes first and the page file manager last, so no manager outlives
        // those it was built from.
        dm.reset();
        fsm.reset();
        pfm.reset();
    }
    void reopen(uint16_t mode = kOpenReadWrite)
    {
        // The new managers read the file afresh, so a test sees only what reached disk, not what
        // the old managers held in memory.
        close();
        open(mode);
    }
    // A directory page as it lies on disk.
    TFFPage rawPage(int pageNo, std::vector<uint8_t>& data)
    {
        // Sized to a whole page of seven records and zeroed, so the slot checks see only what the
        // read put there.
        data.assign(kDirDataSize, 0);
        TFFPage page{};
        page.pData = data.data();
        // ReadPage fills the page header fields checked by callers as well as the data buffer; the
        // page number is streamed so a failure names it.
        EXPECT_TRUE(pfm->ReadPage(page, pageNo, kDirDataSize, "", false)) << pageNo;
        // The buffer belongs to the caller's vector, so the pointer is cleared before the page is
        // returned by value; otherwise it would dangle once the vector changes.
        page.pData = nullptr;
        return page;
    }
    std::string slotName(int pageNo, int slot)
    {
        std::vector<uint8_t> data;
        rawPage(pageNo, data);
        TDirectoryElement r;
        // The record is copied out of the raw bytes at its slot offset; slot must be below seven
        // to stay inside the buffer.
        std::memcpy(&r, data.data() + slot * 512, sizeof r);
        return std::string(GetFileName(r));
    }
    void build(const std::vector<std::string>& entries)
    {
        for (const std::string& e : entries) {
            // A trailing backslash marks a folder: the separator is stripped and the name made
            // with CreateDir. Every other entry is made as a file with empty password, question
            // and answer.
            if (e.back() == '\\')
                ASSERT_TRUE(dm->CreateDir(e.substr(0, e.size() - 1))) << e;
            else
                ASSERT_GE(dm->FileCreate(e, "", "", ""), 0) << e;
        }
    }
};

// Every live entry as "<item> <full path>", folders with a trailing "\".
using Tree = std::vector<std::string>;
// Walks every item index and skips deleted records, so numbers stay as in the directory and a
// reused record shows at its old number. Example: folder A plus a deleted A\a.xml gives {"0 \A\"}.
Tree tree(const TDIRManager& dm)
{
    Tree t;
    for (int i = 0; i < dm.Items().ItemCount(); ++i) {
        const TDirectoryElement& r = dm.Items().Item(i);
        if (!IsDeleted(r))
            t.push_back(std::to_string(i) + " " + dm.GetFullFilePath(i) + (IsFolder(r) ? "\\" : ""));
    }
    return t;
}

// Marks a record deleted by rewriting it through WriteItem, not by a removal call, so the record
// stays in its slot for later reuse.
void deleteEntry(TDIRManager& dm, const std::string& name)
{
    // A negative result means the name was not found; the assertion then ends the helper before
    // ReadItem is called.
    const int item = dm.FindByName(name);
    ASSERT_GE(item, 0) << name;
    TDirectoryElement r;
    dm.ReadItem(item, r);
    r.Deleted = 1;
    dm.WriteItem(item, r);
}

// Page numbers of the directory chain in chain order, as held by the directory manager.
std::vector<int32_t> pages(const TDIRManager& dm) { return dm.DIRPages().Items(); }

TEST(DIRManager, DirectoryPagesChainSevenRecordsAPage)
{
    struct Case {
        int records;
        std::vector<int32_t> pages;
    };
    // Seven records per page: 1 and 7 records fit on page 4, 8 need pages 4 and 5, and 15 need
    // three pages, 4, 5 and 6, in a fresh container.
    const Case cases[] = {
        {0, {}},
        {1, {4}},
        {7, {4}},
        {8, {4, 5}},
        {15, {4, 5, 6}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.records);
        Container c;
        for (int i = 0; i < tc.records; ++i)
            ASSERT_TRUE(c.dm->CreateDir("F" + std::to_string(i)));
        EXPECT_EQ(pages(*c.dm), tc.pages);
        EXPECT_EQ(c.pfm->Header.DIRPageCount, int(tc.pages.size()));
        EXPECT_EQ(c.pfm->Header.DIRItemCount, tc.records);
        // An empty directory has no first page, so the header holds 0 there.
        EXPECT_EQ(c.pfm->Header.FirstDIRPageNo, tc.pages.empty() ? 0 : tc.pages[0]);
        const Tree before = tree(*c.dm);

        c.reopen();
        EXPECT_EQ(pages(*c.dm), tc.pages);
        EXPECT_EQ(tree(*c.dm), before);
        std::vector<uint8_t> data;
        for (size_t i = 0; i < tc.pages.size(); ++i) {
            const TFFPage page = c.rawPage(tc.pages[i], data);
            EXPECT_EQ(page.PageType, ptDirectory);
            EXPECT_EQ(page.EncryptionType, etNone);
            // Each page links to the next one in the list, and the last page links to -1.
            EXPECT_EQ(page.NextPageNo, i + 1 < tc.pages.size() ? tc.pages[i + 1] : -1);
            // Slots beyond the last record are zero.
            for (int slot = 0; slot < 7; ++slot) {
                // Item number of this slot, page index times seven plus slot; e.g. slot 1 of the
                // second page is item 8.
                const int item = int(i) * 7 + slot;
                const bool zero = std::all_of(data.begin() + slot * 512, data.begin() + slot * 512 + 512,
                                              [](uint8_t b) { return b == 0; });
                // A slot is all zero exactly when no record was written to it, so a partly filled
                // last page carries no leftover bytes.
                EXPECT_EQ(zero, item >= tc.records) << "page " << tc.pages[i] << " slot " << slot;
            }
        }
        // After reopening, a new folder must take the next item number, tc.records, showing that
        // the loaded item count matches what was written.
        EXPECT_TRUE(c.dm->CreateDir("after"));
        EXPECT_EQ(c.dm->FindByName("\\after"), tc.records);
    }
}

TEST(DIRManager, DirectoryGrowsUniformlyPastEightPages)
{
    // The extent of the last directory page is filled by other owners and a
    // mixed extent with free pages is made: a mixed request takes its next
    // page from there, a uniform one opens a wholly free extent.
    struct Case {
        int dirPages;
        int32_t next;
    };
    // With 8 directory pages the last is 11; other owners fill 12 to 16 and then take 17, and the
    // ninth directory page comes from that mixed extent at 18. With 9 pages the tenth is taken
    // from a wholly free extent, so it lands at 25 rather than next to 17.
    for (const Case tc : {Case{8, 18}, Case{9, 25}}) {
        SCOPED_TRACE(tc.dirPages);
        Container c;
        for (int i = 0; i < tc.dirPages * 7; ++i)
            ASSERT_TRUE(c.dm->CreateDir("F" + std::to_string(i)));
        // A fresh container puts directory pages from 4 on, so the last of n pages is 3 + n.
        const int32_t last = 3 + tc.dirPages;
        ASSERT_EQ(c.dm->DIRPages().Last(), last);
        TIntegerArray other;
        // Takes every page after the last directory page up to 16, e.g. 5 pages from 12 when the
        // last is 11, or 4 pages from 13 when it is 12.
        ASSERT_TRUE(c.fsm->GetPages(16 - last, last + 1, false, other));
        ASSERT_TRUE(c.fsm->GetPages(1, 1000, false, other));
        ASSERT_EQ(other[0], 17);

        ASSERT_TRUE(c.dm->CreateDir("next"));
        EXPECT_EQ(c.dm->DIRPages().Last(), tc.next);
        c.reopen();
        EXPECT_EQ(c.dm->DIRPages().Last(), tc.next);
        // The new folder takes the next item number after dirPages * 7 full records, and after
        // reopening it is still found there.
        EXPECT_EQ(c.dm->FindByName("next"), tc.dirPages * 7);
    }
}

TEST(DIRManager, DeletedRecordsAreReusedLowestFirst)
{
    Container c;
    c.build({"A\\", "A\\a.xml", "b.xml", "c.xml", "D\\", "e.xml", "f.xml", "g.xml"});  // items 0..7, pages 4 and 5
    deleteEntry(*c.dm, "\\c.xml");
    deleteEntry(*c.dm, "\\g.xml");
    deleteEntry(*c.dm, "\\A\\a.xml");
    // Items 3, 7, 1 and 4 are now free, in that order of freeing. The creates below must take 1,
    // 3, 4 and 7, lowest first, and the fifth must append item 8 on page 5.
    ASSERT_TRUE(c.dm->RemoveDir("\\D"));

    struct Step {
        std::function<bool(TDIRManager&)> create;
        int item;
        int32_t page;
    };
    const Step steps[] = {
        {[](TDIRManager& d) { return d.FileCreate("\\n1", "", "", "") == 1; }, 1, 4},
        {[](TDIRManager& d) { return d.CreateDir("\\n2"); }, 3, 4},
        {[](TDIRManager& d) { return d.FileCreate("\\A\\n3", "", "", "") == 4; }, 4, 4},
        {[](TDIRManager& d) { return d.FileCreate("\\n4", "", "", "") == 7; }, 7, 5},
        {[](TDIRManager& d) { return d.FileCreate("\\n5", "", "", "") == 8; }, 8, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        ASSERT_TRUE(s.create(*c.dm));
        // The name stored on disk at page and slot item % 7 must be the new record's, so each
        // reuse is written to the page that holds its slot; item 8 is slot 1 of page 5.
        EXPECT_EQ(c.slotName(s.page, s.item % 7), std::string(GetFileName(c.dm->Items().Item(s.item))));
    }
    // Only the appended record raises the item count, from eight to nine; the four reuses leave it
    // as it was.
    EXPECT_EQ(c.pfm->Header.DIRItemCount, 9);
    const Tree before = tree(*c.dm);
    c.reopen();
    EXPECT_EQ(tree(*c.dm), before);
    EXPECT_EQ(tree(*c.dm), Tree({"0 \\A\\", "1 \\n1", "2 \\b.xml", "3 \\n2\\", "4 \\A\\n3", "5 \\e.xml",
                                 "6 \\f.xml", "7 \\n4", "8 \\n5"}));
}

TEST(DIRManager, NewNamesMustBeProperNames)
{
    struct Case {
        const char* name;
    };
    const Case cases[] = {
        {""}, {"."}, {".."}, {"\\sub\\.."}, {"a*b"}, {"a?b"}, {"*"},
        {"sub\\"},       // the name after the last separator is empty
        {"\\g.txt\\x"},  // a file holds no entries
        {"\\missing\\x"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Container c;
        c.build({"sub\\", "g.txt", "h.txt"});
        const Tree before = tree(*c.dm);
        // Each bad name is refused by both create calls; the checks below show that the refusal
        // sets no error code and changes nothing.
        EXPECT_EQ(c.dm->FileCreate(tc.name, "", "", ""), -1);
        EXPECT_FALSE(c.dm->CreateDir(tc.name));
        if (std::string(tc.name) != "\\missing\\x") {  // a rename makes missing folders
            EXPECT_FALSE(c.dm->RenameFile("\\h.txt", tc.name));
        }
        // A refused name is not an error: LastError stays 0 after all three calls.
        EXPECT_EQ(c.dm->LastError, 0);
        EXPECT_EQ(tree(*c.dm), before);
    }
}

TEST(DIRManager, ALeadingSeparatorStartsAtTheRoot)
{
    struct Case {
        std::function<bool(TDIRManager&)> op;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {[](TDIRManager& d) { return d.FileCreate("\\x", "", "", "") >= 0; }, "\\x", "\\x"},
        {[](TDIRManager& d) { return d.CreateDir("/y"); }, "\\y", "\\y"},
        {[](TDIRManager& d) { return d.RenameFile("k", "\\k2"); }, "\\k2", "\\k2"},
        {[](TDIRManager& d) { return d.FileCreate("w", "", "", "") >= 0; }, "w", "\\sub\\w"},
        {[](TDIRManager& d) { return d.CreateDir("..\\v"); }, "\\v", "\\v"},
        {[](TDIRManager& d) { return d.ForceDirectories("\\p\\q"); }, "\\p\\q", "\\p\\q"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.path);
        Container c;
        c.build({"sub\\", "sub\\k"});
        ASSERT_TRUE(c.dm->SetCurrentDir("\\sub"));
        ASSERT_TRUE(tc.op(*c.dm));
        // FindByName resolves the name in the same way, against the current folder, so the full
        // path shows where the entry went.
        EXPECT_EQ(c.dm->GetFullFilePath(c.dm->FindByName(tc.name)), tc.path);
    }
}

TEST(DIRManager, RenameAndMove)
{
    const Tree start = {"0 \\A\\", "1 \\A\\B\\", "2 \\A\\B\\f.txt", "3 \\g.txt", "4 \\C\\"};
    struct Case {
        const char* from;
        const char* to;
        Tree after;  // empty: refused, nothing changes
        int writes;  // write calls the rename makes
    };
    // Moving a folder rewrites only its own record: children keep their parent item number, so
    // \A\B\f.txt follows to \C\B with one write. Refused cases include a target that exists as a
    // folder or file, a path through a file, a missing source, and the root on either side.
    const Case cases[] = {
        {"\\g.txt", "\\G.TXT", {"0 \\A\\", "1 \\A\\B\\", "2 \\A\\B\\f.txt", "3 \\G.TXT", "4 \\C\\"}, 1},
        {"\\A\\B", "\\C\\B", {"0 \\A\\", "1 \\C\\B\\", "2 \\C\\B\\f.txt", "3 \\g.txt", "4 \\C\\"}, 1},
        {"\\A\\B", "B2", {"0 \\A\\", "1 \\B2\\", "2 \\B2\\f.txt", "3 \\g.txt", "4 \\C\\"}, 1},
        {"\\A\\B\\f.txt", "\\A\\B\\..\\..\\f2", {"0 \\A\\", "1 \\A\\B\\", "2 \\f2", "3 \\g.txt", "4 \\C\\"}, 1},
        // Missing folders are made first: two records, each its page and the header.
        {"\\g.txt", "\\N\\M\\g.txt",
         {"0 \\A\\", "1 \\A\\B\\", "2 \\A\\B\\f.txt", "3 \\N\\M\\g.txt", "4 \\C\\", "5 \\N\\", "6 \\N\\M\\"}, 5},
        {"\\g.txt", "\\C", {}, 0},
        {"\\g.txt", "\\A\\B\\f.txt", {}, 0},
        {"\\g.txt", "\\A\\B\\f.txt\\x", {}, 0},
        {"\\missing", "\\x", {}, 0},
        {"\\", "\\x", {}, 0},
        {"\\A", "\\", {}, 0},
        // A folder never goes into its own subtree, not even one still to be made.
        {"\\A", "\\A\\A2", {}, 0},
        {"\\A", "\\A\\B\\A2", {}, 0},
        {"\\A", "\\A\\New\\A2", {}, 0},
        {"\\A\\B", "\\A\\B\\..\\B\\x", {}, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.from) + " -> " + tc.to);
        // Write calls are counted at the disk layer, so the test can tell how many each rename
        // makes.
        test::ScopedFaultyDisk disk;
        Container c;
        c.build({"A\\", "A\\B\\", "A\\B\\f.txt", "g.txt", "C\\"});
        ASSERT_EQ(tree(*c.dm), start);
        const int writes = disk.faults.writes;
        // RenameFile must succeed exactly where a new tree is expected.
        EXPECT_EQ(c.dm->RenameFile(tc.from, tc.to), !tc.after.empty());
        // E.g. moving into \N\M costs two new folders at two writes each, their page and the
        // header, plus one write for the moved record: 5 in all.
        EXPECT_EQ(disk.faults.writes - writes, tc.writes);
        const Tree expected = tc.after.empty() ? start : tc.after;
        EXPECT_EQ(tree(*c.dm), expected);
        // A refused rename must also leave the disk unchanged, and a successful one must be fully
        // on disk.
        c.reopen();
        EXPECT_EQ(tree(*c.dm), expected);
    }
}

TEST(DIRManager, FolderOperations)
{
    const Tree start = {"0 \\A\\", "1 \\A\\B\\", "2 \\E\\", "3 \\g.txt"};
    struct Case {
        std::function<bool(TDIRManager&)> op;
        bool result;
        Tree after;  // empty: nothing changes
    };
    // RemoveDir takes only empty folders, so \A, which holds \A\B, is refused. Names match without
    // regard to case, so CreateDir refuses \A\b. ForceDirectories succeeds on an existing folder
    // without making anything, and makes each missing level in turn, accepting both separators.
    const Case cases[] = {
        {[](TDIRManager& d) { return d.RemoveDir("\\E"); }, true, {"0 \\A\\", "1 \\A\\B\\", "3 \\g.txt"}},
        {[](TDIRManager& d) { return d.RemoveDir("E\\"); }, true, {"0 \\A\\", "1 \\A\\B\\", "3 \\g.txt"}},
        {[](TDIRManager& d) { return d.RemoveDir("\\A\\B"); }, true, {"0 \\A\\", "2 \\E\\", "3 \\g.txt"}},
        {[](TDIRManager& d) { return d.RemoveDir("\\A"); }, false, {}},  // holds an empty folder
        {[](TDIRManager& d) { return d.RemoveDir("\\g.txt"); }, false, {}},
        {[](TDIRManager& d) { return d.RemoveDir("\\missing"); }, false, {}},
        {[](TDIRManager& d) { return d.RemoveDir("\\"); }, false, {}},
        {[](TDIRManager& d) { return d.CreateDir("\\g.txt"); }, false, {}},  // a file has the name
        {[](TDIRManager& d) { return d.CreateDir("\\A"); }, false, {}},
        {[](TDIRManager& d) { return d.CreateDir("\\A\\b"); }, false, {}},  // other letter case
        {[](TDIRManager& d) { return d.CreateDir("\\"); }, false, {}},
        {[](TDIRManager& d) { return d.ForceDirectories("\\A"); }, true, {}},
        {[](TDIRManager& d) { return d.ForceDirectories(""); }, false, {}},
        {[](TDIRManager& d) { return d.ForceDirectories("\\g.txt\\x"); }, false, {}},
        {[](TDIRManager& d) { return d.ForceDirectories("\\A\\b\\c"); },
         true,
         {"0 \\A\\", "1 \\A\\B\\", "2 \\E\\", "3 \\g.txt", "4 \\A\\B\\c\\"}},
        {[](TDIRManager& d) { return d.ForceDirectories("x/y\\"); },
         true,
         {"0 \\A\\", "1 \\A\\B\\", "2 \\E\\", "3 \\g.txt", "4 \\x\\", "5 \\x\\y\\"}},
    };
    // Cases are indexed for the trace because they hold lambdas with nothing printable.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& tc = cases[i];
        Container c;
        c.build({"A\\", "A\\B\\", "E\\", "g.txt"});
        EXPECT_EQ(tc.op(*c.dm), tc.result);
        // An empty after means the start tree is expected, both live and after reopening.
        const Tree expected = tc.after.empty() ? start : tc.after;
        EXPECT_EQ(tree(*c.dm), expected);
        c.reopen();
        EXPECT_EQ(tree(*c.dm), expected);
    }
}

TEST(DIRManager, ForcingBelowAFolderThatCannotBeMadeRaises)
{
    // When a level cannot be made, because a file holds the name or the name has a wildcard,
    // ForceDirectories throws instead of returning false.
    for (const char* path : {"\\g.txt\\x\\y", "\\a*\\b"}) {
        SCOPED_TRACE(path);
        Container c;
        c.build({"g.txt"});
        try {
            c.dm->ForceDirectories(path);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "TDIRManager.ForceDirectories - ForceDirectories error!");
        }
        // Nothing is left behind by the failed call: only the file made before it remains.
        EXPECT_EQ(tree(*c.dm), Tree({"0 \\g.txt"}));
    }
}

TEST(DIRManager, RemovingTheRootOfAnEmptyContainerIsRefused)
{
    Container c;
    // Neither separator, nor an empty name, names something RemoveDir may delete, even when the
    // directory has no items at all.
    EXPECT_FALSE(c.dm->RemoveDir("\\"));
    EXPECT_FALSE(c.dm->RemoveDir("/"));
    EXPECT_FALSE(c.dm->RemoveDir(""));
    EXPECT_EQ(c.pfm->Header.DIRItemCount, 0);
}

TEST(DIRManager, DirectoryExistsAndTheCurrentFolder)
{
    Container c;
    c.build({"A\\", "A\\B\\", "A\\B\\f.txt", "g.txt"});
    struct Case {
        const char* name;
        bool exists;
    };
    // Any entry counts, file or folder, so \g.txt exists while a path through a file does not. /
    // and . both name the root here, and matching ignores case.
    const Case cases[] = {{"\\", true},       {"/", true},         {".", true},      {"\\A\\B", true},
                          {"a/b", true},      {"\\g.txt", true},   {"\\A\\x", false}, {"", false},
                          {"\\A\\B\\f.txt\\x", false}};
    for (const Case& tc : cases)
        EXPECT_EQ(c.dm->DirectoryExists(tc.name), tc.exists) << tc.name;

    EXPECT_EQ(c.dm->GetCurrentDir(), "\\");
    EXPECT_FALSE(c.dm->SetCurrentDir("\\g.txt"));  // a file holds no entries
    EXPECT_FALSE(c.dm->SetCurrentDir("\\missing"));
    EXPECT_EQ(c.dm->GetCurrentDir(), "\\");
    // The current folder is kept in its stored spelling, so a\B reads back as \A\B.
    ASSERT_TRUE(c.dm->SetCurrentDir("a\\B"));
    EXPECT_EQ(c.dm->GetCurrentDir(), "\\A\\B");
    // Relative lookups now start at \A\B, so the bare name finds item 2.
    EXPECT_EQ(c.dm->FindByName("f.txt"), 2);
    EXPECT_TRUE(c.dm->DirectoryExists("f.txt"));

    // Relative listings are of the current folder, a leading separator lists the root.
    TSearchRec sr;
    ASSERT_EQ(c.dm->FindFirst("*.*", faAnyFile, sr), 0);
    EXPECT_EQ(sr.Name, "f.txt");
    // \A\B holds a single entry, so the second call already reports the end of the listing.
    EXPECT_EQ(c.dm->FindNext(sr), kSearchNoMoreFiles);
    c.dm->FindClose(sr);
    std::vector<std::string> root;
    for (int r = c.dm->FindFirst("\\*.*", faAnyFile, sr); r == 0; r = c.dm->FindNext(sr))
        root.push_back(sr.Name);
    c.dm->FindClose(sr);
    // The root listing holds A and g.txt but not the entries nested below A.
    EXPECT_EQ(root, std::vector<std::string>({"A", "g.txt"}));

    ASSERT_TRUE(c.dm->SetCurrentDir("\\"));
    EXPECT_EQ(c.dm->GetCurrentDir(), "\\");
    // Back at the root, the relative f.txt no longer resolves, and the result is below
    // kRootItemNo.
    EXPECT_LT(c.dm->FindByName("f.txt"), kRootItemNo);
}

TEST(DIRManager, DirectoryExistsAnswersAsTheFolderListingDoes)
{
    Container c;
    // Items 0 to 5 in order: A, a{b, x~y, a name of non-ASCII bytes, hid, and a 259-character
    // name.
    c.build({"A\\", "a{b\\", "x~y", "\xC9t\xE9", "hid", std::string(259, 'n')});
    TDirectoryElement hidden;
    c.dm->ReadItem(4, hidden);
    // Item 4, hid, gets only the hidden attribute, so the listing skips it.
    hidden.Attr = faHidden;
    c.dm->WriteItem(4, hidden);
    struct Case {
        std::string name;
        bool exists;
    };
    // Each name goes to both calls, which must agree. Covered: case folding, the bracket and tilde
    // pairs, wildcards, a long name in the other case, and a 300-character name that matches
    // nothing stored.
    const Case cases[] = {
        {"a", true},
        {"\\A\\", true},
        {"a[b", true},   // the listing's match takes "[" for "{"
        {"A{B", true},
        {"x^y", true},   // and "^" for "~"
        {"\xE9T\xC9", true},
        {"hid", false},  // hidden entries are not listed
        {"a*", true},
        {"?", true},
        {"b", false},
        {std::string(259, 'N'), true},
        {std::string(300, 'n'), false},
        {"..", false},
        {"A\\..", false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(c.dm->DirectoryExists(tc.name), tc.exists);
        TSearchRec sr;
        // A zero result means the listing found a match; the search is closed either way.
        EXPECT_EQ(c.dm->Items().FindFirst(tc.name, faDirectory, -1, sr) == 0, tc.exists);
        c.dm->Items().FindClose(sr);
    }
}

TEST(DIRManager, OpenCountsAndTheAccessTimeWrite)
{
    test::ScopedFaultyDisk disk;
    Container c;
    c.build({"A\\", "A\\f.txt"});
    std::string key = "stale";

    // Opening a folder, a missing name or the root fails with -1 and leaves the open count of item
    // 0 at zero.
    EXPECT_EQ(c.dm->FileOpen("\\A", "", key), -1);
    EXPECT_EQ(c.dm->FileOpen("\\missing", "", key), -1);
    EXPECT_EQ(c.dm->FileOpen("\\", "", key), -1);
    EXPECT_EQ(c.dm->GetOpenFiles(0), 0);

    // The access time changes in memory; opening writes nothing.
    TDirectoryElement old = c.dm->Items().Item(1);
    old.LastAccessTime = 1;
    c.dm->WriteItem(1, old);
    int writes = disk.faults.writes;
    // FileOpen returns the item number, 1, and for a file without a password it clears the key it
    // was given.
    EXPECT_EQ(c.dm->FileOpen("\\A\\f.txt", "", key), 1);
    EXPECT_EQ(disk.faults.writes, writes);
    EXPECT_GT(FILETIME(c.dm->Items().Item(1).LastAccessTime), 1u);
    EXPECT_TRUE(c.dm->HasPendingAccessTimes());
    EXPECT_EQ(key, "");
    EXPECT_EQ(c.dm->FileOpen("a\\F.TXT", "", key), 1);
    // The open count is per item and rises with each open, whatever spelling named the file.
    EXPECT_EQ(c.dm->GetOpenFiles(1), 2);
    // Item numbers outside the list give -1, not 0.
    for (int bad : {-1, 2, 1000})
        EXPECT_EQ(c.dm->GetOpenFiles(bad), -1) << bad;

    // Written once, by the owner's flush, and kept on reopening.
    writes = disk.faults.writes;
    c.dm->WritePendingAccessTimes();
    c.dm->WritePendingAccessTimes();
    // The second flush finds nothing pending, so the pair costs exactly one write.
    EXPECT_EQ(disk.faults.writes - writes, 1);
    EXPECT_FALSE(c.dm->HasPendingAccessTimes());
    const uint64_t accessed = c.dm->Items().Item(1).LastAccessTime;
    c.reopen();
    EXPECT_EQ(FILETIME(c.dm->Items().Item(1).LastAccessTime), accessed);

    // A pending access time goes with the next write of its page: the
    // folder's record shares the page.
    old = c.dm->Items().Item(1);
    old.LastAccessTime = 1;
    c.dm->WriteItem(1, old);
    ASSERT_EQ(c.dm->FileOpen("\\A\\f.txt", "", key), 1);
    ASSERT_EQ(c.dm->FileOpen("\\A\\f.txt", "", key), 1);
    TDirectoryElement folder = c.dm->Items().Item(0);
    // Changing the folder's attributes rewrites page 4, which also holds item 1, so the pending
    // time of item 1 goes out with that write.
    folder.Attr |= 1;
    c.dm->WriteItem(0, folder);
    EXPECT_FALSE(c.dm->HasPendingAccessTimes());
    c.dm->FileClose(1);
    c.dm->FileClose(1);
    c.reopen();
    // The access time survived the reopen without an explicit flush, because it went out with the
    // folder's page.
    EXPECT_GT(FILETIME(c.dm->Items().Item(1).LastAccessTime), 1u);
    ASSERT_EQ(c.dm->FileOpen("a\\F.TXT", "", key), 1);
    ASSERT_EQ(c.dm->FileOpen("a\\F.TXT", "", key), 1);

    // A rename is refused while the file has any open count: two opens need two closes before it
    // goes through.
    EXPECT_FALSE(c.dm->RenameFile("\\A\\f.txt", "\\A\\g.txt"));
    c.dm->FileClose(1);
    EXPECT_FALSE(c.dm->RenameFile("\\A\\f.txt", "\\A\\g.txt"));
    c.dm->FileClose(1);
    EXPECT_EQ(c.dm->GetOpenFiles(1), 0);
    EXPECT_TRUE(c.dm->RenameFile("\\A\\f.txt", "\\A\\g.txt"));

    // Deleting a record drops its open count.
    ASSERT_EQ(c.dm->FileOpen("\\A\\g.txt", "", key), 1);
    // The open count is dropped as soon as the record is marked deleted.
    deleteEntry(*c.dm, "\\A\\g.txt");
    EXPECT_EQ(c.dm->GetOpenFiles(1), 0);
    // The new file reuses item 1 and starts with no opens.
    EXPECT_EQ(c.dm->FileCreate("\\A\\h.txt", "", "", ""), 1);
    EXPECT_EQ(c.dm->GetOpenFiles(1), 0);

    // A read-only container counts the open but writes nothing.
    c.reopen(kOpenReadOnly);
    writes = disk.faults.writes;
    // The open is still counted in memory, but the write counter shows no write reaching the disk.
    EXPECT_EQ(c.dm->FileOpen("\\A\\h.txt", "", key), 1);
    EXPECT_EQ(c.dm->GetOpenFiles(1), 1);
    EXPECT_EQ(disk.faults.writes, writes);
}

// Test stand-ins for the protection code: the header holds the password,
// the answer and the question as plain text, and the data key is the
// password with a prefix.
struct ScopedPlainProtection {
    // Reads a text field of at most size bytes from offset at in the header, stopping at the first
    // zero byte.
    static std::string field(const TPasswordHeader& h, size_t at, size_t size)
    {
        const char* p = reinterpret_cast<const char*>(h.bytes + at);
        return std::string(p, strnlen(p, size));
    }
    ScopedPlainProtection()
    {
        TPageProtection p;
        // The header is zeroed first, so shorter texts end in zero bytes. The password goes at 0,
        // the answer at 32 and the question at 72, matching the offsets field reads back.
        p.CreatePasswordHeader = [](TPasswordHeader& h, const std::string& password, const std::string& question,
                                    const std::string& answer) {
            h = TPasswordHeader{};
            std::memcpy(h.bytes, password.data(), password.size());
            std::memcpy(h.bytes + 32, answer.data(), answer.size());
            std::memcpy(h.bytes + 72, question.data(), question.size());
        };
        p.CheckPassword = [](const TPasswordHeader& h, const std::string& password, std::string& key) {
            // The key is set even when the check fails, so callers must go by the return value.
            key = "key:" + password;
            return field(h, 0, 32) == password;
        };
        p.CheckAnswer = [](const TPasswordHeader& h, const std::string& answer, std::string& password) {
            // The output password is overwritten before the answer is checked, so a failed check
            // still writes to it.
            password = "garbage";
            if (field(h, 32, 32) != answer)
                return false;
            password = field(h, 0, 32);
            return true;
        };
        p.DecryptQuestion = [](const TPasswordHeader& h) { return field(h, 72, 100); };
        // Installs these hooks and keeps the set they replace; the destructor puts that set back,
        // so later tests see it again.
        previous = SetPageProtection(std::move(p));
    }
    ~ScopedPlainProtection() { SetPageProtection(std::move(previous)); }
    TPageProtection previous;
};

TEST(DIRManager, PerFilePasswordsGoThroughTheProtectionHooks)
{
    Container c;
    {
        ScopedPlainProtection protection;
        // A file with a password is made through CreatePasswordHeader; the plain file needs no
        // hook.
        ASSERT_EQ(c.dm->FileCreate("\\secret", "pw", "Pet?", "Rex"), 0);
        ASSERT_EQ(c.dm->FileCreate("\\plain", "", "", ""), 1);
        c.reopen();

        EXPECT_TRUE(c.dm->IsFileEncrypted("\\secret"));
        EXPECT_FALSE(c.dm->IsFileEncrypted("\\plain"));
        EXPECT_FALSE(c.dm->IsFileEncrypted("\\missing"));
        // The check compares bytes, so PW fails. A file without a password accepts any password,
        // while a missing name or the root accepts none.
        EXPECT_TRUE(c.dm->IsPasswordValid("\\secret", "pw"));
        EXPECT_FALSE(c.dm->IsPasswordValid("\\secret", "PW"));
        EXPECT_TRUE(c.dm->IsPasswordValid("\\plain", "anything"));
        EXPECT_FALSE(c.dm->IsPasswordValid("\\missing", ""));
        EXPECT_FALSE(c.dm->IsPasswordValid("\\", ""));
        EXPECT_EQ(c.dm->GetControlQuestion("\\secret"), "Pet?");
        EXPECT_EQ(c.dm->GetControlQuestion("\\plain"), "");

        std::string password = "unchanged";
        // After a wrong answer the caller's string stays unchanged, even though CheckAnswer wrote
        // into its own output first.
        EXPECT_FALSE(c.dm->RestorePasswordByControlAnswer("\\secret", "Tom", password));
        EXPECT_EQ(password, "unchanged");
        EXPECT_TRUE(c.dm->RestorePasswordByControlAnswer("\\secret", "Rex", password));
        EXPECT_EQ(password, "pw");
        EXPECT_FALSE(c.dm->RestorePasswordByControlAnswer("\\missing", "Rex", password));

        std::string key;
        // The right password opens item 0 and hands back the key that CheckPassword built.
        EXPECT_EQ(c.dm->FileOpen("\\secret", "pw", key), 0);
        EXPECT_EQ(key, "key:pw");

        // A header set by name reaches the disk; the flag keeps its value.
        TPasswordHeader header;
        ASSERT_TRUE(c.dm->GetPasswordHeader("\\secret", header));
        EXPECT_FALSE(c.dm->GetPasswordHeader("\\missing", header));
        header = TPasswordHeader{};
        std::memcpy(header.bytes, "new", 3);
        // The new header holds "new" at the password offset, so after reopening that is the
        // password that passes.
        c.dm->SetPasswordHeader("\\secret", header);
        c.reopen();
        // The encrypted flag set at creation is left as it was by SetPasswordHeader.
        EXPECT_TRUE(c.dm->IsFileEncrypted("\\secret"));
        EXPECT_TRUE(c.dm->IsPasswordValid("\\secret", "new"));
    }

    // Without the protection code nothing passes and nothing is made with a password.
    TPageProtection installed = SetPageProtection({});
    EXPECT_FALSE(c.dm->IsPasswordValid("\\secret", "new"));
    std::string password;
    EXPECT_FALSE(c.dm->RestorePasswordByControlAnswer("\\secret", "Rex", password));
    EXPECT_EQ(c.dm->GetControlQuestion("\\secret"), "");
    EXPECT_TRUE(c.dm->IsPasswordValid("\\plain", "x"));
    EXPECT_THROW(c.dm->FileCreate("\\other", "pw", "", ""), Exception);
    EXPECT_EQ(c.dm->FindByName("\\other"), kNameNotFound);
    SetPageProtection(std::move(installed));
}

TEST(DIRManager, AFullDiskFailsTheCreateWithMinus17)
{
    test::ScopedFaultyDisk disk;
    Container c;
    // Seven records, A and b to g, fill page 4.
    c.build({"A\\", "b", "c", "d", "e", "f", "g"});
    TIntegerArray others;  // the rest of the first extent goes to another owner
    // Takes pages 5 to 8, so a second directory page would need the file to grow.
    ASSERT_TRUE(c.fsm->GetPages(4, 5, false, others));
    disk.faults.refuseGrowth = true;
    EXPECT_EQ(c.dm->FileCreate("\\h", "", "", ""), -1);
    // The failure is reported as kDirCannotGrow, and the checks below show the directory still has
    // one page and seven items.
    EXPECT_EQ(c.dm->LastError, kDirCannotGrow);
    EXPECT_FALSE(c.dm->CreateDir("\\H"));
    EXPECT_EQ(c.dm->LastError, kDirCannotGrow);
    EXPECT_EQ(pages(*c.dm), std::vector<int32_t>({4}));
    EXPECT_EQ(c.pfm->Header.DIRItemCount, 7);
    EXPECT_EQ(c.pfm->Header.DIRPageCount, 1);

    // The next operation starts with a clean result code.
    EXPECT_EQ(c.dm->FindByName("\\b"), 1);
    // A refused create of an existing folder is not an error, so LastError is 0 again.
    EXPECT_FALSE(c.dm->CreateDir("\\A"));
    EXPECT_EQ(c.dm->LastError, 0);
    deleteEntry(*c.dm, "\\c");  // a reused record needs no new page
    // \h takes item 2, the record freed by \c.
    EXPECT_EQ(c.dm->FileCreate("\\h", "", "", ""), 2);
    EXPECT_EQ(c.dm->LastError, 0);

    disk.heal();
    c.reopen();
    EXPECT_EQ(tree(*c.dm), Tree({"0 \\A\\", "1 \\b", "2 \\h", "3 \\d", "4 \\e", "5 \\f", "6 \\g"}));
    EXPECT_EQ(c.dm->FileCreate("\\i", "", "", ""), 7);
    // After healing, item 7 needs a second page, which lands at 9, past the pages taken by the
    // other owner.
    EXPECT_EQ(pages(*c.dm), std::vector<int32_t>({4, 9}));
}

TEST(DIRManager, AFailedWriteLeavesWhatWasCommitted)
{
    struct Op {
        const char* what;
        std::function<bool(Container&)> run;
        bool oneRecord;  // commits in one step (else record by record)
    };
    // The script fills page 4 with A, f1, B, C, D, E2 and f2, and starts page 5 with f3. After
    // another owner takes pages 6 to 8, the last step's seventh file needs a third page, which
    // lands at 9.
    const std::vector<Op> script = {
        {"file", [](Container& c) { return c.dm->FileCreate("\\A\\f1", "", "", "") >= 0; }, true},
        {"folders", [](Container& c) { return c.dm->ForceDirectories("\\B\\C\\D\\E2"); }, false},
        {"fill page", [](Container& c) { return c.dm->FileCreate("\\f2", "", "", "") >= 0; }, true},
        {"second page", [](Container& c) { return c.dm->FileCreate("\\B\\f3", "", "", "") >= 0; }, true},
        {"move", [](Container& c) { return c.dm->RenameFile("\\A\\f1", "\\B\\C\\f1"); }, true},
        {"remove", [](Container& c) { return c.dm->RemoveDir("\\B\\C\\D\\E2"); }, true},
        {"reuse", [](Container& c) { return c.dm->CreateDir("\\E"); }, true},
        {"open", [](Container& c) { std::string k; return c.dm->FileOpen("\\f2", "", k) >= 0; }, true},
        // Another owner takes the rest of the first extent: the next
        // directory page makes the container grow.
        {"other owner", [](Container& c) { TIntegerArray p; return c.fsm->GetPages(3, 6, false, p) && p[0] == 6; }, true},
        {"third page", [](Container& c) {
             for (int i = 0; i < 7; ++i)
                 if (c.dm->FileCreate("\\g" + std::to_string(i), "", "", "") < 0)
                     return false;
             return true;
         }, false},
    };

    // A clean run tells how many writes the script makes.
    int total = 0;
    Tree final;
    {
        test::ScopedFaultyDisk disk;
        Container c;
        ASSERT_TRUE(c.dm->CreateDir("\\A"));
        const int start = disk.faults.writes;
        for (const Op& op : script)
            ASSERT_TRUE(op.run(c)) << op.what;
        total = disk.faults.writes - start;
        final = tree(*c.dm);
        ASSERT_EQ(pages(*c.dm), std::vector<int32_t>({4, 5, 9}));
    }

    // Each later run lets fewer writes through than the script needs, so every step of the script
    // is in turn the one that fails.
    for (int n = 0; n < total; ++n) {
        SCOPED_TRACE("writes allowed: " + std::to_string(n));
        test::ScopedFaultyDisk disk;
        Container c;
        ASSERT_TRUE(c.dm->CreateDir("\\A"));
        // Allows n write calls, so the script stops at the first operation that needs one more.
        disk.faults.writeCalls = n;
        Tree before;
        const Op* failed = nullptr;
        for (const Op& op : script) {
            before = tree(*c.dm);
            bool ok = false;
            // An operation may fail by returning false or by throwing; either way the script ends
            // at that step.
            try {
                ok = op.run(c);
            } catch (const Exception&) {
            }
            if (!ok) {
                failed = &op;
                break;
            }
        }
        ASSERT_NE(failed, nullptr);
        SCOPED_TRACE(failed->what);
        const Tree live = tree(*c.dm);
        // A one-step operation that fails must leave the in-memory tree as it was.
        // Record-by-record operations may keep the records already made.
        if (failed->oneRecord) {
            EXPECT_EQ(live, before);
        }

        // What is on disk now, opened as it would be after a crash.
        disk.heal();
        {
            // A new container opened on a copy of the file loads only what reached the disk. Its
            // tree must equal the live one, and every directory page must be marked as used.
            Container copy(test::readFileBytes(c.path));
            EXPECT_EQ(tree(*copy.dm), live);
            for (int32_t page : pages(*copy.dm))
                EXPECT_FALSE(copy.fsm->IsPageFree(page)) << page;
        }

        // The open container goes on from what it holds in memory, and that
        // is what the disk then holds too.
        ASSERT_GE(c.dm->FileCreate("\\after", "", "", ""), 0);
        ASSERT_TRUE(c.dm->CreateDir("\\after2"));
        const Tree grown = tree(*c.dm);
        c.reopen();
        EXPECT_EQ(tree(*c.dm), grown);
    }
}

TEST(DIRManager, DamagedChainsAreRefusedWhenLoading)
{
    struct Case {
        const char* what;
        int32_t link;  // NextPageNo of the first directory page
        bool otherType;
    };
    // Page 4 is made to link to map page 2, header page 0, a page past the file's end, itself, or
    // page 6 rewritten as file data. Each of these must be refused when loading.
    const Case cases[] = {
        {"a map page", 2, false},
        {"the header page", 0, false},
        {"beyond the container", 5000, false},
        {"itself", 4, false},
        {"a data page", 6, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        Container c;
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(c.dm->CreateDir("F" + std::to_string(i)));
        ASSERT_EQ(pages(*c.dm), std::vector<int32_t>({4, 5}));
        TFFPage page{};
        ASSERT_TRUE(c.pfm->ReadPage(page, 4, 0, "", false));
        page.NextPageNo = tc.link;
        // Only the link of the first directory page changes; everything else on it is written back
        // as read.
        ASSERT_TRUE(c.pfm->WritePage(page, 4, 0, ""));
        if (tc.otherType) {
            TIntegerArray taken;
            // Page 6 is taken for another owner and written as file data, so the link points at a
            // page that is in use but of the wrong type.
            ASSERT_TRUE(c.fsm->GetPages(1, tc.link, false, taken));
            ASSERT_EQ(taken[0], tc.link);
            c.pfm->AllocPageBuffer(page);
            page.PageType = ptFileData;
            ASSERT_TRUE(c.pfm->WritePage(page, tc.link, -1, ""));
            c.pfm->FreePageBuffer(page);
        }
        // The damage shows only when the directory loads, so opening must throw with a message
        // that names the bad link.
        c.close();
        try {
            c.open(kOpenReadWrite);
            ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TDIRManager.Load - can not load page, pageNo = " + std::to_string(tc.link));
        }
    }
}

// Only a brief of each record stays in memory; the whole record comes from
// its directory page. Whatever was changed, renamed, deleted, reused or
// opened in the session, every record reads back as last written, before
// and after reopening, and every name leads to its record. The directory
// spans more pages than are kept at hand, and other owners' pages lie
// between its pages.
TEST(DIRManager, WholeRecordsReadFromTheirPagesFollowEveryChange)
{
    Container c;
    std::vector<TDirectoryElement> model;
    TIntegerArray other;
    // 84 records: a folder at every fourth item, and every third of the others placed in \E0.
    // Every sixth item, another owner takes five pages, so the directory pages are scattered.
    for (int i = 0; i < 84; ++i) {
        if (i % 6 == 0) {
            ASSERT_TRUE(c.fsm->GetPages(5, 100000, false, other));
        }
        const std::string name = "E" + std::to_string(i);
        if (i % 4 == 0) {
            ASSERT_TRUE(c.dm->CreateDir(name));
        } else {
            ASSERT_EQ(c.dm->FileCreate(i % 3 ? name : "\\E0\\" + name, "", "", ""), i);
        }
        // model holds each record as last written, for a byte-for-byte comparison.
        model.push_back(c.dm->Items().Item(i));
    }
    // A file whose folder has a higher item number than its own.
    ASSERT_TRUE(c.dm->CreateDir("Late"));
    model.push_back(c.dm->Items().Item(84));
    // \E1 is deleted and its item 1 is reused by \Late\kid, whose folder is item 84.
    deleteEntry(*c.dm, "\\E1");
    ASSERT_EQ(c.dm->FileCreate("\\Late\\kid", "", "", ""), 1);
    model[1] = c.dm->Items().Item(1);
    ASSERT_GT(c.dm->DIRPages().Count(), 9);
    // Compares the whole record with the model byte for byte, and the brief fields with the whole
    // record. A live record must also be found again by its full path.
    auto same = [&](int i) {
        const TDirectoryElement r = c.dm->Items().Item(i);
        EXPECT_EQ(std::memcmp(&r, &model[size_t(i)], sizeof r), 0) << "item " << i;
        TDirectoryElement brief;
        c.dm->ReadBrief(i, brief);
        EXPECT_EQ(int64_t(brief.Size), int64_t(r.Size)) << i;
        EXPECT_EQ(brief.FirstMapPageNo, r.FirstMapPageNo) << i;
        EXPECT_EQ(brief.Attr, r.Attr) << i;
        EXPECT_EQ(brief.ParentItemNo, r.ParentItemNo) << i;
        if (!IsDeleted(r)) {
            EXPECT_EQ(c.dm->FindByName(c.dm->GetFullFilePath(i)), i) << c.dm->GetFullFilePath(i);
        }
    };

    // A fixed seed makes any failing step repeat.
    std::mt19937 rng(11);
    std::string key;
    for (int step = 0; step < 400; ++step) {
        const int k = int(rng() % model.size());
        TDirectoryElement r = model[size_t(k)];
        const bool file = !IsFolder(r) && !IsDeleted(r);
        switch (rng() % 4) {
        case 0: // fields of the record change
            r.Size = int64_t(rng() % 100000);
            r.FirstMapPageNo = int32_t(rng() % 5000);
            r.LastWriteTime = rng();
            r.LastAccessTime = 1;
            // Folders keep only the directory attribute so they stay folders; files get either the
            // archive attribute or none.
            r.Attr = IsFolder(r) ? faDirectory : int32_t(rng() % 2) * faArchive;
            c.dm->WriteItem(k, r);
            model[size_t(k)] = r;
            break;
        case 1: // renamed in its folder
            if (IsDeleted(r))
                break;
            // The new name is relative, so it resolves against the current folder, the root, as in
            // RenameAndMove. Only the stored name is checked, and the model takes the record as it
            // then stands.
            ASSERT_TRUE(c.dm->RenameFile(c.dm->GetFullFilePath(k), "R" + std::to_string(step))) << k;
            EXPECT_EQ(std::string(GetFileName(c.dm->Items().Item(k))), "R" + std::to_string(step));
            model[size_t(k)] = c.dm->Items().Item(k);
            break;
        case 2: // opened for reading: the access time waits in memory
            if (!file)
                break;
            // On odd steps the access time is first set back to 1, so the open must raise it to at
            // least 2.
            if (step % 2) {
                r.LastAccessTime = 1;
                c.dm->WriteItem(k, r);
            }
            ASSERT_EQ(c.dm->FileOpen(c.dm->GetFullFilePath(k), "", key), k);
            c.dm->FileClose(k);
            EXPECT_GE(FILETIME(c.dm->Items().Item(k).LastAccessTime), std::max<FILETIME>(FILETIME(r.LastAccessTime), 2));
            model[size_t(k)].LastAccessTime = c.dm->Items().Item(k).LastAccessTime;
            break;
        case 3: // a file deleted, and its record taken by the next new file
            if (!file)
                break;
            deleteEntry(*c.dm, c.dm->GetFullFilePath(k));
            EXPECT_EQ(c.dm->FindByName(c.dm->GetFullFilePath(k)) >= 0, false);
            // Each earlier deletion was reused at once, so k is the only free record and the new
            // file must take it. Lookup ignores case, so n finds N.
            ASSERT_EQ(c.dm->FileCreate("\\N" + std::to_string(step), "", "", ""), k);
            model[size_t(k)] = c.dm->Items().Item(k);
            EXPECT_EQ(c.dm->FindByName("n" + std::to_string(step)), k);
            break;
        }
        same(k);
        same(int(rng() % model.size()));
    }
    ASSERT_EQ(c.dm->Items().ItemCount(), int(model.size()));
    // Pending access times are written first, so the reloaded records can be compared with the
    // model that already holds them.
    c.dm->WritePendingAccessTimes();
    c.reopen();
    for (int i = 0; i < int(model.size()); ++i)
        same(i);
    // Every folder lists exactly the records that name it as their folder.
    for (int folder = -1; folder < int(model.size()); ++folder) {
        if (folder >= 0 && (!IsFolder(model[size_t(folder)]) || IsDeleted(model[size_t(folder)])))
            continue;
        std::vector<int> expected, listed;
        for (int i = 0; i < int(model.size()); ++i)
            if (!IsDeleted(model[size_t(i)]) && model[size_t(i)].ParentItemNo == folder)
                expected.push_back(i);
        const std::string path = folder < 0 ? "" : c.dm->GetFullFilePath(folder);
        TSearchRec sr;
        for (int found = c.dm->FindFirst(path + "\\*.*", faAnyFile, sr); found == 0; found = c.dm->FindNext(sr))
            listed.push_back(c.dm->FindByName(path + "\\" + sr.Name));
        c.dm->FindClose(sr);
        EXPECT_EQ(listed, expected) << c.dm->GetFullFilePath(folder);
    }
}

} // namespace
} // namespace kavro
