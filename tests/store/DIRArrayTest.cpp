/*
 * Tests TDIRArray, the in-memory directory table: resolving paths from a start folder, building
 * full paths, walking ancestors, listing with wildcards through FindFirst/FindNext/FindClose, and
 * keeping its name indexes right through deletion, renaming and reuse of records. The DirTable
 * fixture builds a nine-record tree whose enum values are the item numbers AppendItem hands out.
 * ScannedDirectory keeps a vector copy of every record and, after each change, compares the
 * table's counts, listings and lookups with a linear scan of that copy. A move is made as two
 * updates: mark the record deleted, then write it back live under its new name and parent. The
 * free functions for name comparison, wildcard matching and path splitting are checked at the end.
 */
#include "store/DIRArray.h"

#include "base/Exception.h"
#include "base/Win1252.h"
#include "tests/store/ZoneGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kavro {
namespace {

// A parent of -1 means the root. An attr of -1 gives faDirectory to folders and 0 to files.
// FirstMapPageNo -1 marks a record with no data pages.
TDirectoryElement makeRecord(std::string_view name, int parent, bool folder, int attr = -1)
{
    TDirectoryElement r;
    InitDirectoryElement(r);
    SetFileName(name, r);
    r.ParentItemNo = parent;
    r.IsDirectory = folder ? 1 : 0;
    r.Attr = attr >= 0 ? attr : (folder ? faDirectory : 0);
    r.FirstMapPageNo = -1;
    return r;
}

// Reads until FindNext returns nonzero and always closes the search. Sorting makes the result
// independent of table order. firstResult gets FindFirst's code, so the different kinds of empty
// result can be told apart.
std::vector<std::string> listAll(TDIRArray& dir, std::string_view path, int attr, int start, int* firstResult = nullptr)
{
    std::vector<std::string> names;
    TSearchRec sr;
    int rc = dir.FindFirst(path, attr, start, sr);
    if (firstResult)
        *firstResult = rc;
    while (rc == 0) {
        names.push_back(sr.Name);
        rc = dir.FindNext(sr);
    }
    dir.FindClose(sr);
    std::sort(names.begin(), names.end());
    return names;
}

// A small website: \Website1\P12\C1.xml, a folder x inside Website1, and
// some entries at the root.
class DirTable : public ::testing::Test {
protected:
    // The values follow the append order in SetUp, so each one is that record's item number. Ends
    // is 8 and the table holds 9 records.
    enum { Website1, P12, C1, Readme, B, X, Sablona, Hidden, Ends };

    void SetUp() override
    {
        dir.AppendItem(makeRecord("Website1", -1, true));
        dir.AppendItem(makeRecord("P12", Website1, true));
        dir.AppendItem(makeRecord("C1.xml", P12, false));
        dir.AppendItem(makeRecord("readme", -1, false));
        dir.AppendItem(makeRecord("b", -1, false));
        dir.AppendItem(makeRecord("x", Website1, true));
        dir.AppendItem(makeRecord("\x8A" "ablona", -1, true));
        dir.AppendItem(makeRecord("hidden.txt", -1, false, faHidden));
        dir.AppendItem(makeRecord("ends.", -1, false));
    }

    // Goes through UpdateItem, so the table updates its indexes rather than only the stored
    // record.
    void setDeleted(int itemNo, bool deleted)
    {
        TDirectoryElement r = dir.Item(itemNo);
        r.Deleted = deleted ? 1 : 0;
        dir.UpdateItem(r, itemNo);
    }

    // What a rename does: the record leaves the indexes, then comes back
    // under its new name and folder.
    void move(int itemNo, std::string_view newName, int newParent)
    {
        setDeleted(itemNo, true);
        TDirectoryElement r = dir.Item(itemNo);
        r.Deleted = 0;
        r.ParentItemNo = newParent;
        SetFileName(newName, r);
        dir.UpdateItem(r, itemNo);
    }

    TDIRArray dir{7, 70};
};

TEST_F(DirTable, ResolvesPaths)
{
    struct Case {
        const char* path;
        int start;
        int expected;
    };
    // An empty path resolves to the start folder itself, and a lone separator to the root, -1.
    // kNameNotInFolder means the name is live somewhere else, as "x" is under Website1;
    // kNameNotFound means it is nowhere. A doubled separator, or a start of 99 or -2, gives
    // kNameNotFound.
    const Case cases[] = {
        {"\\", P12, -1},
        {"/", P12, -1},
        {"", P12, P12},
        {"Website1\\P12\\C1.xml", -1, C1},
        {"/website1/p12/c1.XML", -1, C1},
        {"Website1\\P12\\", -1, P12},
        {"Website1\\..\\b", -1, B},
        {"..\\readme", -1, Readme},
        {"..\\..\\b", P12, B},
        {"C1.xml", P12, C1},
        // A leading separator starts at the root whatever the start folder.
        {"\\readme", P12, Readme},
        {"/Website1/x", C1 - 1, X},
        // Letters outside ASCII fold by the same table as everywhere else.
        {"\x9A" "ABLONA", -1, Sablona},
        // Not found: no such name anywhere, or not in that folder.
        {"nothing", -1, kNameNotFound},
        {"x", -1, kNameNotInFolder},
        {"readme", P12, kNameNotInFolder},
        {"\\\\Website1", -1, kNameNotFound},
        {"Website1\\\\P12", -1, kNameNotFound},
        {"readme", 99, kNameNotFound},
        {"readme", -2, kNameNotFound},
        // A file holds no entries, not even on the way to somewhere else.
        {"Website1\\P12\\C1.xml\\x", -1, kNameNotInFolder},
        {"Website1\\P12\\C1.xml\\..\\C1.xml", -1, kNameNotInFolder},
        {"x", C1, kNameNotInFolder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dir.FindFileByName(c.path, c.start), c.expected) << c.path << " from " << c.start;
}

TEST_F(DirTable, LongNamesAreCutTheSameWayWhenStoredAndLookedUp)
{
    // 300 characters. Both storing and looking up cut at kMaxFileNameLength, so the full name and
    // the cut name reach the same record.
    const std::string longName(300, 'n');
    const int item = dir.AppendItem(makeRecord(longName, Website1, false));
    EXPECT_EQ(GetFileName(dir.Item(item)), longName.substr(0, kMaxFileNameLength));
    EXPECT_EQ(dir.FindFileByName("\\Website1\\" + longName, -1), item);
    EXPECT_EQ(dir.FindFileByName("\\Website1\\" + longName.substr(0, kMaxFileNameLength), -1), item);

    std::string created;
    // The name FindParentFolder returns for creating is cut to the same length.
    EXPECT_EQ(dir.FindParentFolder("Website1\\" + longName, -1, created), Website1);
    EXPECT_EQ(created.size(), kMaxFileNameLength);

    // A damaged record without its terminating zero still reads as 259 characters.
    TDirectoryElement r = makeRecord("", -1, false);
    std::fill(std::begin(r.Name), std::end(r.Name), 'z');
    const int damaged = dir.AppendItem(r);
    EXPECT_EQ(GetFileName(dir.Item(damaged)).size(), kMaxFileNameLength);
    // Found by an upper-case probe, because lookups fold case.
    EXPECT_EQ(dir.FindFileByName(std::string(kMaxFileNameLength, 'Z'), -1), damaged);
}

TEST_F(DirTable, BuildsFullPathsAndSurvivesRingsOfParents)
{
    EXPECT_EQ(dir.GetFullFilePath(P12), "\\Website1\\P12");
    EXPECT_EQ(dir.GetFullFilePath(C1), "\\Website1\\P12\\C1.xml");
    EXPECT_EQ(dir.GetFullFilePath(Readme), "\\readme");
    // The root and an item number outside the table both give a lone separator.
    EXPECT_EQ(dir.GetFullFilePath(-1), "\\");
    EXPECT_EQ(dir.GetFullFilePath(99), "\\");

    // A damaged directory whose parents point at each other.
    const int a = dir.ItemCount();
    dir.AppendItem(makeRecord("ringA", a + 1, true));
    dir.AppendItem(makeRecord("ringB", a, true));
    const std::string ring = dir.GetFullFilePath(a);
    // The bound only shows that the walk through the ring ended, after about one pass over the
    // table, and that the path ends with the record's own name.
    EXPECT_LE(ring.size(), size_t(dir.ItemCount()) * 7);
    EXPECT_EQ(ring.substr(ring.size() - 6), "\\ringA");
    // A record that is its own parent gives just its name below the root.
    dir.AppendItem(makeRecord("self", a + 2, true));
    EXPECT_EQ(dir.GetFullFilePath(a + 2), "\\self");
}

TEST_F(DirTable, AncestorWalkStopsOnRings)
{
    EXPECT_TRUE(dir.IsSameOrAncestor(Website1, C1));
    // The root, -1, is an ancestor of every record, and every record counts as its own ancestor.
    EXPECT_TRUE(dir.IsSameOrAncestor(-1, C1));
    EXPECT_TRUE(dir.IsSameOrAncestor(P12, P12));
    EXPECT_FALSE(dir.IsSameOrAncestor(C1, Website1));
    EXPECT_FALSE(dir.IsSameOrAncestor(X, C1));
    const int a = dir.ItemCount();
    dir.AppendItem(makeRecord("ringA", a + 1, true));
    dir.AppendItem(makeRecord("ringB", a, true));
    // Inside the ring each record is the other's ancestor. Asking for one outside the ring must
    // still return.
    EXPECT_TRUE(dir.IsSameOrAncestor(a + 1, a));
    EXPECT_FALSE(dir.IsSameOrAncestor(Website1, a));
}

TEST_F(DirTable, FindsTheFolderOfANewEntry)
{
    struct Case {
        const char* path;
        int start;
        int folder;
        const char* name;
    };
    // The result is the folder the last component would go into, together with that component. A
    // trailing separator leaves an empty name, and a path through a file gives kNameNotInFolder.
    const Case cases[] = {
        {"new", P12, P12, "new"},
        {"\\new", P12, -1, "new"},
        {"/new", P12, -1, "new"},
        {"Website1\\P12\\new", -1, P12, "new"},
        {"..\\new", P12, Website1, "new"},
        {"Website1\\P12\\C1.xml\\new", -1, kNameNotInFolder, "new"},
        {"nothing\\new", -1, kNameNotFound, "new"},
        {"new", C1, kNameNotInFolder, "new"},
        {"new", 99, kNameNotFound, "new"},
        {"Website1\\", -1, Website1, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(dir.FindParentFolder(c.path, c.start, name), c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(DirNames, NewNamesRefuseWhatLookupsCannotReach)
{
    // "..." and a trailing dot are allowed. Empty, "." and "..", wildcards, either separator and
    // an embedded NUL are refused.
    for (const char* good : {"a", "C1.xml", "ends.", "...", "a b"})
        EXPECT_TRUE(IsValidNewName(good)) << good;
    for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a*"),
                            std::string("?"), std::string("a\\b"), std::string("a/b"), std::string("a\0b", 3)})
        EXPECT_FALSE(IsValidNewName(bad)) << bad;
}

TEST_F(DirTable, ListsFoldersWithPatternsAndAttributes)
{
    using Names = std::vector<std::string>;
    struct Case {
        const char* path;
        int attr;
        int start;
        Names expected;
    };
    // faAnyFile also lists folders and hidden entries. "*." matches only names ending in a dot. A
    // leading separator searches from the root whatever the start folder.
    const Case cases[] = {
        {"*.*", faAnyFile, -1, {"Website1", "b", "ends.", "hidden.txt", "readme", "\x8A" "ablona"}},
        // Without the folder and hidden bits those entries are skipped.
        {"*.*", 0, -1, {"b", "ends.", "readme"}},
        {"*.", faAnyFile, -1, {"ends."}},
        {"R?ADME", 0, -1, {"readme"}},
        // A search for folders finds a plain file of that name too.
        {"readme", faDirectory, -1, {"readme"}},
        {"\\Website1\\*.*", faAnyFile, P12, {"P12", "x"}},
        {"*", faAnyFile, P12, {"C1.xml"}},
        {"\\readme", 0, P12, {"readme"}},
        {"Website1\\P12\\c1.*", 0, -1, {"C1.xml"}},
        {"\x9A" "*", faDirectory, -1, {"\x8A" "ablona"}},
        {"a*.*", faAnyFile, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listAll(dir, c.path, c.attr, c.start), c.expected) << c.path;

    struct Failure {
        const char* path;
        int start;
        int code;
    };
    // An unknown folder in the path or an invalid start gives kNameNotFound. A pattern matching
    // nothing, a path naming a file, or a file as the start gives kSearchNoMoreFiles.
    for (Failure f : {Failure{"nothing\\*.*", -1, kNameNotFound}, Failure{"zzz*", -1, kSearchNoMoreFiles},
                      Failure{"readme\\*.*", -1, kSearchNoMoreFiles}, Failure{"*.*", C1, kSearchNoMoreFiles},
                      Failure{"*.*", 99, kNameNotFound}}) {
        int rc = 0;
        EXPECT_TRUE(listAll(dir, f.path, faAnyFile, f.start, &rc).empty()) << f.path;
        EXPECT_EQ(rc, f.code) << f.path;
    }
}

TEST_F(DirTable, ListingsLeaveOutDamagedNamesThatLeadBackUpTheTree)
{
    // Names the engine never writes: a walk that appended them to its path
    // would list Website1 again, or the root, for ever.
    for (const char* bad : {"", "..", "..\\..", "a/..", "..\\x"})
        dir.AppendItem(makeRecord(bad, Website1, true));
    dir.AppendItem(makeRecord("..", Website1, false));
    EXPECT_EQ(listAll(dir, "\\Website1\\*.*", faAnyFile, -1), (std::vector<std::string>{"P12", "x"}));
    // ".." is never resolved as a listed name, so listing it from Website1 gives nothing.
    EXPECT_EQ(listAll(dir, "\\Website1\\..", faAnyFile, -1), std::vector<std::string>{});
    // Odd names that lead nowhere above stay listed for the caller to judge.
    for (const char* odd : {"...", ".", "a/b", "..a"})
        dir.AppendItem(makeRecord(odd, Website1, true));
    EXPECT_EQ(listAll(dir, "\\Website1\\*.*", faAnyFile, -1),
              (std::vector<std::string>{".", "...", "..a", "P12", "a/b", "x"}));
}

TEST_F(DirTable, SearchSlotsAreReusedAndAFailedSearchHoldsNone)
{
    TSearchRec first, second, failed;
    ASSERT_EQ(dir.FindFirst("*.*", faAnyFile, -1, first), 0);
    ASSERT_EQ(dir.FindFirst("\\Website1\\*", faAnyFile, -1, second), 0);
    // Handles are slot numbers handed out from 0.
    EXPECT_EQ(first.FindHandle, 0);
    EXPECT_EQ(second.FindHandle, 1);

    // Callers do not close a search that found nothing: it must not keep its slot.
    EXPECT_EQ(dir.FindFirst("zzz", faAnyFile, -1, failed), kSearchNoMoreFiles);
    // A failed search reports the next slot number, 2, but does not keep it: FindNext on it gives
    // kSearchNoList, and the next failed search reports 2 again.
    EXPECT_EQ(failed.FindHandle, 2);
    EXPECT_EQ(dir.FindNext(failed), kSearchNoList);

    dir.FindClose(first);
    EXPECT_EQ(dir.FindNext(first), kSearchNoList);
    TSearchRec again;
    ASSERT_EQ(dir.FindFirst("b", 0, -1, again), 0);
    // Closing `first` freed slot 0, and the next search takes it.
    EXPECT_EQ(again.FindHandle, 0);
    EXPECT_EQ(dir.FindNext(again), kSearchNoMoreFiles);
    // An exhausted search keeps answering kSearchNoMoreFiles rather than kSearchNoList until it is
    // closed.
    EXPECT_EQ(dir.FindNext(again), kSearchNoMoreFiles);

    ASSERT_EQ(dir.FindFirst("zzz", faAnyFile, -1, failed), kSearchNoMoreFiles);
    EXPECT_EQ(failed.FindHandle, 2);

    TSearchRec stray;
    stray.FindHandle = 99;
    // A handle outside any slot gives kSearchNoMoreFiles, not kSearchNoList.
    EXPECT_EQ(dir.FindNext(stray), kSearchNoMoreFiles);
    dir.FindClose(stray);
}

TEST_F(DirTable, SearchRecordCarriesTheStoredFields)
{
    // A fixed zone five hours behind UTC with no summer time, so the local DOS time is
    // predictable: the stored hour 12 reads back as 7.
    test::ZoneGuard zone("EST5");

    TDirectoryElement r = makeRecord("big.bin", -1, false, faArchive);
    // 0x100000005 is 2^32 + 5. The search record reports 5, the low 32 bits, in both Size and the
    // find data.
    r.Size = 0x100000005LL;
    FILETIME written = 0;
    ASSERT_TRUE(FieldsToFileTime({2020, 6, 1, 12, 0, 10, 0}, written));
    r.LastWriteTime = written;
    r.CreationTime = 1111;
    r.LastAccessTime = 2222;
    const int item = dir.AppendItem(r);
    TSearchRec sr;
    ASSERT_EQ(dir.FindFirst("BIG.BIN", 0, -1, sr), 0);
    dir.FindClose(sr);

    EXPECT_EQ(sr.Name, "big.bin");
    EXPECT_EQ(sr.Attr, faArchive);
    EXPECT_EQ(sr.Size, 5);
    FILETIME localWrite = 0;
    ASSERT_TRUE(DosDateTimeToFileTime(uint32_t(sr.Time), localWrite));
    FILETIME expected = 0;
    ASSERT_TRUE(FieldsToFileTime({2020, 6, 1, 7, 0, 10, 0}, expected));
    EXPECT_EQ(localWrite, expected);
    EXPECT_EQ(sr.FindData.Attributes, faArchive);
    EXPECT_EQ(sr.FindData.LastWriteTime, written);
    EXPECT_EQ(sr.FindData.CreationTime, 1111u);
    EXPECT_EQ(sr.FindData.LastAccessTime, 2222u);
    EXPECT_EQ(sr.FindData.SizeHigh, 0u);
    EXPECT_EQ(sr.FindData.SizeLow, 5u);
    EXPECT_EQ(std::string(sr.FindData.FileName.data()), "big.bin");
    // Appended after the nine fixture records, so it is item 9.
    EXPECT_EQ(item, Ends + 1);
}

TEST_F(DirTable, DeletedFolderVanishesAtOnceAndItsChildrenStay)
{
    const int live = dir.IndexCount();
    // Only the folder's own record leaves the index. Its children keep their parent number and
    // stay live, yet paths through the folder no longer resolve.
    setDeleted(Website1, true);
    EXPECT_EQ(dir.IndexCount(), live - 1);
    EXPECT_EQ(dir.FindFileByName("Website1", -1), kNameNotFound);
    // Error codes lie below -1, since -1 is the root's item number.
    EXPECT_LT(dir.FindFileByName("Website1\\P12", -1), -1);
    EXPECT_EQ(listAll(dir, "W*", faAnyFile, -1), std::vector<std::string>{});
    EXPECT_EQ(dir.Item(P12).ParentItemNo, Website1);
    EXPECT_EQ(dir.Item(P12).Deleted, 0);
    EXPECT_EQ(dir.FirstDeletedItem(), Website1);

    // The record comes back as it was.
    setDeleted(Website1, false);
    EXPECT_EQ(dir.FindFileByName("Website1\\P12\\C1.xml", -1), C1);
    EXPECT_EQ(dir.FirstDeletedItem(), -1);
}

TEST_F(DirTable, MovedEntryIsFoundOnlyInItsNewPlace)
{
    move(P12, "Pages", -1);
    // C1 follows its folder to the new place, because full paths are built from parent numbers.
    EXPECT_EQ(dir.FindFileByName("\\Pages\\C1.xml", -1), C1);
    EXPECT_LT(dir.FindFileByName("\\Website1\\P12", -1), -1);
    EXPECT_EQ(dir.GetFullFilePath(C1), "\\Pages\\C1.xml");
    EXPECT_EQ(listAll(dir, "\\Website1\\*.*", faAnyFile, -1), std::vector<std::string>{"x"});

    move(Readme, "README", -1);
    EXPECT_EQ(dir.FindFileByName("readme", -1), Readme);
    // The case-insensitive lookup still finds the record, and the listing shows the new spelling.
    EXPECT_EQ(listAll(dir, "readme", 0, -1), std::vector<std::string>{"README"});
    EXPECT_EQ(dir.FirstDeletedItem(), -1);
}

TEST_F(DirTable, DeletedRecordsAreReusedLowestFirst)
{
    setDeleted(X, true);
    setDeleted(Readme, true);
    // Reports the lowest-numbered deleted record. Writing a live record over Readme moves the
    // answer on to X.
    EXPECT_EQ(dir.FirstDeletedItem(), Readme);
    dir.UpdateItem(makeRecord("fresh", -1, false), Readme);
    EXPECT_EQ(dir.FirstDeletedItem(), X);
    EXPECT_EQ(dir.FindFileByName("fresh", -1), Readme);
    EXPECT_LT(dir.FindFileByName("readme", -1), -1);

    // Records read from disk already deleted count as well.
    TDirectoryElement gone = makeRecord("gone", -1, false);
    gone.Deleted = 1;
    TDIRArray loaded(7, 70);
    loaded.AppendItem(makeRecord("kept", -1, false));
    loaded.AppendItem(gone);
    // A record appended already deleted stays out of the index but still counts as free for reuse.
    EXPECT_EQ(loaded.IndexCount(), 1);
    EXPECT_EQ(loaded.FirstDeletedItem(), 1);
    EXPECT_EQ(loaded.FindFileByName("gone", -1), kNameNotFound);
}

TEST_F(DirTable, DuplicateNamesInOneFolderStayReachableOneByOne)
{
    const int twin = dir.AppendItem(makeRecord("README", -1, false));
    const int found = dir.FindFileByName("readme", -1);
    // Names differing only in case in one folder: the lookup may return either one, and after that
    // one is deleted it returns the other.
    EXPECT_TRUE(found == Readme || found == twin);
    setDeleted(found, true);
    EXPECT_EQ(dir.FindFileByName("readme", -1), found == Readme ? twin : Readme);
    setDeleted(found == Readme ? twin : Readme, true);
    EXPECT_EQ(dir.FindFileByName("readme", -1), kNameNotFound);
}

TEST_F(DirTable, BadItemNumbersAndShrinkingRaise)
{
    TDirectoryElement r;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Item 9 is one past the last record. SetSize below ItemCount refuses and reports both
    // numbers.
    const Case cases[] = {
        {[&] { dir.ReadItem(-1, r); }, "TDIRArray.ReadItem - invalid itemNo = -1"},
        {[&] { dir.ReadItem(9, r); }, "TDIRArray.ReadItem - invalid itemNo = 9"},
        {[&] { dir.UpdateItem(r, 9); }, "TDIRArray.UpdateItem - invalid itemNo = 9"},
        {[&] { dir.SetSize(3); }, "TDIRArray.SetSize - newSize < itemCount error.  newSize = 3 itemCount = 9"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }

    TSearchRec open;
    ASSERT_EQ(dir.FindFirst("*.*", faAnyFile, -1, open), 0);
    // Shrinking to zero clears the records, both indexes and the deleted list, and a search left
    // open then reports no more files.
    dir.SetSize(0);
    EXPECT_EQ(dir.ItemCount(), 0);
    EXPECT_EQ(dir.IndexCount(), 0);
    EXPECT_EQ(dir.FindFileByName("readme", -1), kNameNotFound);
    EXPECT_EQ(dir.FindNext(open), kSearchNoMoreFiles);
    EXPECT_EQ(dir.FirstDeletedItem(), -1);
}

// The records as the directory holds them, checked against a plain scan:
// counts, listings, and for every probe name in every folder the lookup's
// answer, telling "not in this folder" from "nowhere".
class ScannedDirectory {
public:
    explicit ScannedDirectory(std::vector<std::string> probes) : probes_(std::move(probes)) {}

    // Item numbers in `dir` match indexes in `model`, because `add` and `load` append to both in
    // the same order.
    TDIRArray dir{7, 70};
    std::vector<TDirectoryElement> model;

    int add(const TDirectoryElement& r)
    {
        model.push_back(r);
        return dir.AppendItem(r);
    }
    // The whole model read in as opening a container reads it.
    void load()
    {
        dir.SetSize(0);
        dir.BeginLoading();
        for (const TDirectoryElement& r : model)
            dir.AppendItem(r);
        dir.EndLoading();
    }
    void update(int item, const TDirectoryElement& r)
    {
        model[size_t(item)] = r;
        dir.UpdateItem(r, item);
    }
    void setDeleted(int item, bool deleted)
    {
        TDirectoryElement r = model[size_t(item)];
        r.Deleted = deleted ? 1 : 0;
        update(item, r);
    }
    // As a rename does it: out of the indexes, then back in its new place.
    void move(int item, std::string_view name, int parent)
    {
        setDeleted(item, true);
        TDirectoryElement r = model[size_t(item)];
        r.Deleted = 0;
        r.ParentItemNo = parent;
        SetFileName(name, r);
        update(item, r);
    }

    std::vector<int> folders() const
    {
        // The root plus every live folder: the start folders that `check` lists and probes.
        std::vector<int> f = {-1};
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].IsDirectory && !model[i].Deleted)
                f.push_back(int(i));
        return f;
    }

    void check(const std::string& where)
    {
        SCOPED_TRACE(where);
        int live = 0, firstDeleted = -1;
        std::set<std::string> names;
        for (size_t i = 0; i < model.size(); ++i) {
            if (!model[i].Deleted) {
                ++live;
                // Upper-cased, so names differing only in case count as one entry of the name
                // index.
                names.insert(AnsiUpperCase(GetFileName(model[i])));
            } else if (firstDeleted < 0) {
                firstDeleted = int(i);
            }
        }
        ASSERT_EQ(dir.IndexCount(), live);
        ASSERT_EQ(dir.FirstDeletedItem(), firstDeleted);
        // Each name stands in the index of names once, however many folders
        // hold it.
        ASSERT_EQ(dir.NameCount(), int(names.size()));

        for (int folder : folders()) {
            std::vector<std::string> listed;
            for (size_t i = 0; i < model.size(); ++i)
                if (!model[i].Deleted && model[i].ParentItemNo == folder)
                    listed.push_back(GetFileName(model[i]).data());
            std::sort(listed.begin(), listed.end());
            ASSERT_EQ(listAll(dir, "*", faAnyFile, folder), listed) << "folder " << folder;

            for (const std::string& probe : probes_) {
                bool anywhere = false;
                std::set<int> here;
                for (size_t i = 0; i < model.size(); ++i) {
                    if (model[i].Deleted || !AnsiSameText(GetFileName(model[i]), probe))
                        continue;
                    anywhere = true;
                    if (model[i].ParentItemNo == folder)
                        here.insert(int(i));
                }
                const int got = dir.FindFileByName(probe, folder);
                // When several live records in the folder carry the probe name, any of them is an
                // acceptable answer.
                if (!here.empty())
                    ASSERT_TRUE(here.count(got)) << probe << " in " << folder << " gave " << got;
                else
                    ASSERT_EQ(got, anywhere ? kNameNotInFolder : kNameNotFound) << probe << " in " << folder;
            }
        }
    }

private:
    std::vector<std::string> probes_;
};

// Random appends, renames, moves and deletions, checked after each step
// against a plain scan of the records, from an empty directory and from one
// read in whole.
TEST(DirTableModel, IndexesAgreeWithAScanOfTheRecords)
{
    // Includes names differing only in case and a pair of non-ASCII letters, so the indexes must
    // fold both.
    const std::vector<std::string> names = {"a", "A", "b", "\x8A", "\x9A", "ab", "aB", "c.xml"};
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "after loading" : "from empty");
        // Fixed seed, so a failing step comes back the same on every run.
        std::mt19937 rng(20240611);
        auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
        ScannedDirectory d(names);
        if (loaded) {
            for (int i = 0; i < 40; ++i) {
                const auto f = d.folders();
                TDirectoryElement r = makeRecord(names[pick(names.size())], f[pick(f.size())], pick(2) == 0);
                // About one in five loaded records is already deleted, which exercises the deleted
                // list built during loading.
                r.Deleted = pick(5) == 0 ? 1 : 0;
                d.model.push_back(r);
            }
            d.load();
            d.check("loaded");
        }

        for (int step = 0; step < 600; ++step) {
            const auto f = d.folders();
            const int parent = f[pick(f.size())];
            const std::string& name = names[pick(names.size())];
            // Op 0 appends, 1 toggles deletion, and 2 or 3 rename and move. An empty model can
            // only append.
            const size_t op = d.model.empty() ? 0 : pick(4);
            if (op == 0) {
                d.add(makeRecord(name, parent, pick(2) == 0));
            } else {
                const int item = int(pick(d.model.size()));
                TDirectoryElement r = d.model[size_t(item)];
                if (op == 1) {
                    r.Deleted = r.Deleted ? 0 : 1;
                } else if (!d.dir.IsSameOrAncestor(item, parent)) {
                    r.ParentItemNo = parent;
                    SetFileName(name, r);
                }
                d.update(item, r);
            }
            d.check("step " + std::to_string(step));
        }
    }
}

// A website's shape: every page folder holds the same few names. Erasing,
// renaming and moving them, the first of a name or the last one left,
// keeps every lookup exact, whether the directory was read in whole or
// built entry by entry.
TEST(DirTableModel, NamesRepeatedInEveryFolderStayExact)
{
    constexpr int kPages = 60;
    enum Shared { OrigPics, C1, Page, kShared };
    const char* shared[kShared] = {"OrigPics", "C1.rvf", "Page.xml"};
    // The folder of page p, and its entry of shared name s.
    auto page = [](int p) { return 1 + p * (1 + kShared); };
    // Website1 is item 0, page p's folder is item 1 + 4p, and its three shared entries follow it.
    // For example, page(2) is 9 and at(2, Page) is 12.
    auto at = [&](int p, int s) { return page(p) + 1 + s; };

    struct Step {
        const char* what;
        std::function<void(ScannedDirectory&)> apply;
    };
    // Each case is a series of steps, and the whole directory is checked after every step.
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"the first of a name leaves, then the rest one by one",
         {{"erase the first", [&](ScannedDirectory& d) { d.setDeleted(at(0, OrigPics), true); }},
          {"erase all but the last",
           [&](ScannedDirectory& d) {
               for (int p = 1; p < kPages - 1; ++p)
                   d.setDeleted(at(p, OrigPics), true);
           }},
          {"erase the last", [&](ScannedDirectory& d) { d.setDeleted(at(kPages - 1, OrigPics), true); }},
          {"one comes back", [&](ScannedDirectory& d) { d.setDeleted(at(7, OrigPics), false); }}}},
        {"from the last to the first",
         {{"erase backwards",
           [&](ScannedDirectory& d) {
               for (int p = kPages - 1; p >= 0; --p)
                   d.setDeleted(at(p, C1), true);
           }}}},
        {"renames",
         {{"the first renamed", [&](ScannedDirectory& d) { d.move(at(0, Page), "Other.xml", page(0)); }},
          {"one renamed in letter case only", [&](ScannedDirectory& d) { d.move(at(5, Page), "PAGE.XML", page(5)); }},
          {"all others renamed away",
           [&](ScannedDirectory& d) {
               for (int p = 1; p < kPages; ++p)
                   if (p != 5)
                       d.move(at(p, Page), "Other.xml", page(p));
           }},
          {"the last renamed away", [&](ScannedDirectory& d) { d.move(at(5, Page), "Gone.xml", page(5)); }},
          {"and back", [&](ScannedDirectory& d) { d.move(at(5, Page), "page.xml", page(5)); }}}},
        {"moves between folders and reuse of records",
         {{"moved into another page", [&](ScannedDirectory& d) { d.move(at(3, OrigPics), "OrigPics", at(4, OrigPics)); }},
          {"moved back", [&](ScannedDirectory& d) { d.move(at(3, OrigPics), "OrigPics", page(3)); }},
          {"to the root", [&](ScannedDirectory& d) { d.move(at(4, C1), "C1.rvf", -1); }},
          {"a record reused for another name",
           [&](ScannedDirectory& d) {
               d.setDeleted(at(9, C1), true);
               // The slot is freed and then written over with a root folder of another name, as
               // reuse of a deleted record does.
               d.update(at(9, C1), makeRecord("OrigPics", -1, true));
           }},
          {"a new entry of a known name", [&](ScannedDirectory& d) { d.add(makeRecord("c1.RVF", 0, false)); }}}},
    };

    for (const bool loaded : {false, true}) {
        for (const auto& [name, steps] : cases) {
            SCOPED_TRACE(std::string(name) + (loaded ? ", read in whole" : ", built entry by entry"));
            ScannedDirectory d({"OrigPics", "origpics", "C1.rvf", "Page.xml", "Other.xml", "Gone.xml", "nothing"});
            auto put = [&](const TDirectoryElement& r) {
                if (loaded)
                    d.model.push_back(r);
                else
                    d.add(r);
            };
            put(makeRecord("Website1", -1, true));
            for (int p = 0; p < kPages; ++p) {
                put(makeRecord("P" + std::to_string(p), 0, true));
                for (int s = 0; s < kShared; ++s)
                    put(makeRecord(shared[s], page(p), s == OrigPics));
            }
            if (loaded)
                d.load();
            // Website1, the 60 page folders and the three shared names: 1 + 60 + 3 = 64 distinct
            // names.
            ASSERT_EQ(d.dir.NameCount(), 1 + kPages + kShared);
            d.check("at the start");
            for (const Step& step : steps) {
                step.apply(d);
                d.check(step.what);
            }
        }
    }
}

TEST(DirNames, ComparisonFoldsByTheOneTable)
{
    EXPECT_EQ(Q_AnsiPCompText("readme", "README"), 0);
    EXPECT_EQ(Q_AnsiPCompText("\x9A" "x", "\x8A" "X"), 0);
    EXPECT_EQ(Q_AnsiPCompText("\xFF", "\x9F"), 0);
    // Unlike the wildcard matcher further down, this comparison keeps these two apart.
    EXPECT_NE(Q_AnsiPCompText("[", "{"), 0);
    EXPECT_LT(Q_AnsiPCompText("a", "B"), 0);
    EXPECT_LT(Q_AnsiPCompText("ab", "abc"), 0);
    // A byte above 127 sorts after the ASCII letters.
    EXPECT_GT(Q_AnsiPCompText("\xE9", "Z"), 0);
}

TEST(DirNames, WildcardMatching)
{
    struct Case {
        const char* str;
        const char* pattern;
        bool ignoreCase;
        bool expected;
    };
    // "*.*" matches names without a dot, even an empty one, while "*." needs a trailing dot. Case
    // is folded only when ignoreCase is set.
    const Case cases[] = {
        {"readme", "*.*", true, true},
        {"", "*.*", true, true},
        {"readme", "*.", true, false},
        {"ends.", "*.", true, true},
        {"", "?", true, false},
        {"", "*", true, true},
        {"", "", true, true},
        {"a", "", true, false},
        {"abc", "a*.*", true, false},
        {"a.b", "a*.*", true, true},
        {"anything", "**.*", true, true},
        {"abcabd", "*ab?", true, true},
        {"abcabe", "*abd", true, false},
        {"P12.xml", "p??.XML", true, true},
        {"P12.xml", "p??.XML", false, false},
        // A pattern may end in one star after a full match, not in two.
        {"ab", "ab*", true, true},
        {"ab", "ab**", true, false},
        {"ab", "a**", true, true},
        // Folding by the table: letters whose cases lie 16 or more apart.
        {"\x9A", "\x8A", true, true},
        {"\xFF", "\x9F", true, true},
        {"\xE0", "\xC0", true, true},
        // The long-standing rule beside it: codes 32 apart whose AND is 0x41 or more.
        {"[", "{", true, true},
        {"\xD7", "\xF7", true, true},
        {"@", "`", true, false},
        {"1", "Q", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsStrMatchPattern(c.str, c.pattern, c.ignoreCase), c.expected)
            << '"' << c.str << "\" ~ \"" << c.pattern << '"';

    // Many stars against a long name that almost matches must still end.
    EXPECT_FALSE(IsStrMatchPattern(std::string(259, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", true));
}

TEST(DirNames, SplitsPathAndPattern)
{
    struct Case {
        const char* str;
        bool ok;
        const char* path;
        const char* pattern;
    };
    // One trailing separator is dropped, then the text is split at the last separator, and with no
    // separator left the call fails. For example, "a\\\\" becomes "a\\", giving path "a" and an
    // empty pattern, while "x\\" becomes "x" and fails.
    const Case cases[] = {
        {"\\a\\b\\*.txt", true, "\\a\\b", "*.txt"},
        {"\\dir\\", true, "", "dir"},
        {"\\x", true, "", "x"},
        {"a/b", true, "a", "b"},
        {"a\\\\", true, "a", ""},
        {"plain", false, "", ""},
        {"x\\", false, "", ""},
        {"\\", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string path, pattern;
        ASSERT_EQ(ExtractPathAndPattern(c.str, path, pattern), c.ok) << c.str;
        EXPECT_EQ(path, c.path) << c.str;
        EXPECT_EQ(pattern, c.pattern) << c.str;
    }
}

} // namespace
} // namespace kavro
