/*
 * Tests the container's file and folder operations: copying, moving, deleting single files, whole
 * folders and masked sets, the emptiness check, and the password prompt on a file that has its own
 * password. Each test starts a fresh container through Sfs. It fills the container with store,
 * which writes through a TSFSFileStream, and reads files back whole with load the same way. list
 * gathers the names FindFirst and FindNext report for a mask. The only state shared across a test
 * is the password hooks that ScopedProtection installs and later restores.
 */
#include "store/SingleFileSystem.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/SFSFileStreams.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kavro {
namespace {

using test::bytePattern;
using test::Sfs;

// The stream is a local, so the file is closed and its size recorded when the function returns.
void store(TSingleFileSystem& sfs, const std::string& name, const std::vector<uint8_t>& bytes)
{
    TSFSFileStream s(&sfs, name, fmCreate, "", "", "", sfsNone);
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

std::vector<uint8_t> load(TSingleFileSystem& sfs, const std::string& name)
{
    TSFSFileStream s(&sfs, name, fmOpenRead, "", "", "", sfsNone);
    // Sizes the buffer from the stream's reported size, so an empty file gives an empty vector.
    std::vector<uint8_t> out(static_cast<size_t>(s.GetSize()));
    s.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

std::vector<std::string> list(TSingleFileSystem& sfs, const std::string& mask)
{
    std::vector<std::string> names;
    TSearchRec rec;
    // FindFirst and FindNext return 0 while a match is found; the loop stops at the first nonzero
    // result.
    for (int r = sfs.FindFirst(mask, faAnyFile, rec); r == 0; r = sfs.FindNext(rec))
        names.push_back(rec.Name);
    // Called even when FindFirst found nothing.
    sfs.FindClose(rec);
    return names;
}

TEST(SingleFileSystemFolders, CopyFileCopiesContentsAttributesAndReportsProgress)
{
    Sfs c;
    const auto data = bytePattern(250000, 4);
    store(*c.sfs, "src", data);
    c.sfs->FileSetAttr("src", faArchive | faHidden);
    store(*c.sfs, "old", {1, 2, 3});
    std::vector<double> seen;
    // Collects every percentage the copy reports, in order.
    c.sfs->OnFileProgress = [&](TSingleFileSystem&, double p, const std::string&) { seen.push_back(p); };
    ASSERT_TRUE(c.sfs->ForceDirectories("\\a\\b"));
    EXPECT_TRUE(c.sfs->CopyFile("src", "\\a\\b\\copy", ""));
    EXPECT_EQ(load(*c.sfs, "\\a\\b\\copy"), data);
    EXPECT_EQ(c.sfs->FileGetAttr("\\a\\b\\copy"), faArchive | faHidden);
    // With 250000 bytes, the expected sequence is 0, then 40.96 and 81.92 after each 102400-byte
    // step, then 100 twice at the end.
    EXPECT_EQ(seen, (std::vector<double>{0, 102400 * 100.0 / 250000, 204800 * 100.0 / 250000, 100, 100}));
    // An existing closed target is overwritten with the source's contents.
    EXPECT_TRUE(c.sfs->CopyFile("src", "old", ""));
    EXPECT_EQ(load(*c.sfs, "old"), data);

    store(*c.sfs, "empty", {});
    // Copying an empty file over a filled one leaves the target empty, not unchanged.
    EXPECT_TRUE(c.sfs->CopyFile("empty", "old", ""));
    EXPECT_TRUE(load(*c.sfs, "old").empty());
}

// A copy that cannot be made changes nothing: not the source, not the target.
TEST(SingleFileSystemFolders, CopyFileRefusals)
{
    struct Case {
        const char* source;
        const char* target;
    };
    // Refused cases: the same name, the same name in another case, a path whose .. leads back to
    // the source, an existing folder as target, a folder as source, a missing source, a target in
    // a missing folder, and the root.
    const Case cases[] = {
        {"doc", "doc"},       {"doc", "DOC"},     {"doc", "\\Dir\\..\\doc"}, {"doc", "dir"},
        {"dir", "copy"},      {"missing", "copy"}, {"doc", "nowhere\\copy"}, {"doc", "\\"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.source) + " -> " + k.target);
        // A new container for each case, so one refusal cannot hide a change left by another.
        Sfs c;
        store(*c.sfs, "doc", {7, 8, 9});
        ASSERT_TRUE(c.sfs->CreateDir("dir"));
        store(*c.sfs, "dir\\inside", {1});
        EXPECT_FALSE(c.sfs->CopyFile(k.source, k.target, ""));
        EXPECT_FALSE(c.sfs->MoveFile(k.source, k.target, ""));
        EXPECT_EQ(load(*c.sfs, "doc"), (std::vector<uint8_t>{7, 8, 9}));
        // The test expects names in the order they were created, and no copy left behind.
        EXPECT_EQ(list(*c.sfs, "\\*.*"), (std::vector<std::string>{"doc", "dir"}));
        EXPECT_EQ(list(*c.sfs, "\\dir\\*.*"), (std::vector<std::string>{"inside"}));
    }
}

TEST(SingleFileSystemFolders, MoveFileDeletesTheSourceOnlyAfterACopy)
{
    Sfs c;
    store(*c.sfs, "doc", {5});
    EXPECT_TRUE(c.sfs->MoveFile("doc", "moved", ""));
    EXPECT_FALSE(c.sfs->FileExists("doc"));
    EXPECT_EQ(load(*c.sfs, "moved"), std::vector<uint8_t>{5});
    // An open target cannot be replaced: the copy fails, the source stays.
    store(*c.sfs, "doc", {6});
    // Mode 2 keeps "moved" open as a handle while the move is tried.
    const int h = c.sfs->FileOpen("moved", 2, "", "", "");
    EXPECT_FALSE(c.sfs->MoveFile("doc", "moved", ""));
    EXPECT_TRUE(c.sfs->FileExists("doc"));
    c.sfs->FileClose(h);
}

TEST(SingleFileSystemFolders, DeleteFileGivesPagesBackAndRefusesFoldersAndOpenFiles)
{
    Sfs c;
    // 100 full data pages, enough for DiskFree to show their return.
    store(*c.sfs, "big", bytePattern(100 * 4064, 1));
    ASSERT_TRUE(c.sfs->CreateDir("dir"));
    store(*c.sfs, "dir\\inside", {1});
    const int64_t freeBefore = c.sfs->DiskFree();
    const int h = c.sfs->FileOpen("big", 0, "", "", "");
    // An open handle blocks the delete.
    EXPECT_FALSE(c.sfs->DeleteFile("big"));
    c.sfs->FileClose(h);
    EXPECT_FALSE(c.sfs->DeleteFile("dir"));
    EXPECT_FALSE(c.sfs->DeleteFile("missing"));
    EXPECT_TRUE(c.sfs->FileExists("dir\\inside"));
    // The name matches case-insensitively.
    EXPECT_TRUE(c.sfs->DeleteFile("BIG"));
    EXPECT_GT(c.sfs->DiskFree(), freeBefore);
    c.reopen();
    EXPECT_FALSE(c.sfs->FileExists("big"));
    TDirectoryElement rec;
    // Slot 0 still holds the deleted file's record, marked deleted and emptied, rather than being
    // removed from the directory.
    c.sfs->Directory().ReadItem(0, rec);
    EXPECT_TRUE(IsDeleted(rec));
    EXPECT_EQ(rec.FirstMapPageNo, -1);
    EXPECT_EQ(int64_t(rec.Size), 0);
}

TEST(SingleFileSystemFolders, DeleteFilesAndDeleteFolderCountTheFiles)
{
    Sfs c;
    for (const char* f : {"\\w\\a.xml", "\\w\\b.txt", "\\w\\p\\c.xml", "\\w\\p\\q\\d.xml", "\\other"}) {
        const std::string path = f;
        // For "\\other" the parent part is empty, and the ForceDirectories result is not checked.
        c.sfs->ForceDirectories(path.substr(0, path.rfind('\\')));
        store(*c.sfs, f, {1});
    }
    c.sfs->CreateDir("\\w\\empty");
    c.sfs->CreateDir("\\lonely");
    // An empty folder is removed and counts no files; a missing one also gives 0.
    EXPECT_EQ(c.sfs->DeleteFolder("\\lonely"), 0);
    EXPECT_FALSE(c.sfs->DirectoryExists("\\lonely"));
    EXPECT_EQ(c.sfs->DeleteFolder("\\missing"), 0);

    try {
        // The final false is passed with faAnyFile over the whole mask; the walk throws when it
        // reaches \w\p, which still holds files.
        c.sfs->DeleteFiles("\\w\\*.*", faAnyFile, false);
        FAIL() << "a folder with content was removed";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSingleFileSystem.DeleteFiles - could not delete directory '\\w\\p'");
    }
    // The walk deleted the files it met before that folder.
    EXPECT_FALSE(c.sfs->FileExists("\\w\\a.xml"));
    EXPECT_TRUE(c.sfs->FileExists("\\w\\p\\c.xml"));

    c.sfs->SetCurrentDir("\\w\\p\\q");
    // The expected 2 matches c.xml and d.xml, so b.txt, met before \w\p, must also have gone in
    // the earlier walk.
    EXPECT_EQ(c.sfs->DeleteFolder("\\w"), 2);
    EXPECT_FALSE(c.sfs->DirectoryExists("\\w"));
    EXPECT_TRUE(c.sfs->FileExists("\\other"));
    // The current folder went with the tree: the root takes its place.
    EXPECT_EQ(c.sfs->GetCurrentDir(), "\\");
}

TEST(SingleFileSystemFolders, IsFolderEmptyKeepsTheCurrentFolder)
{
    Sfs c;
    c.sfs->ForceDirectories("\\a\\b");
    c.sfs->CreateDir("\\c");
    c.sfs->SetCurrentDir("\\c");
    EXPECT_FALSE(c.sfs->IsFolderEmpty("\\a"));
    EXPECT_TRUE(c.sfs->IsFolderEmpty("\\a\\b"));
    // A folder that does not exist counts as empty.
    EXPECT_TRUE(c.sfs->IsFolderEmpty("\\nothing"));
    EXPECT_EQ(c.sfs->GetCurrentDir(), "\\c");
}

TEST(SingleFileSystemFolders, OpeningAFileWithItsOwnPasswordAsksTheObserver)
{
    test::ScopedProtection protection;
    Sfs c;
    // The file gets its own password, question and answer, separate from the container.
    ASSERT_GE(c.sfs->FileCreate("secret", "pw", "Pet?", "Rex"), 0);
    // With no OnPassword handler set, a wrong password is refused at once.
    EXPECT_EQ(c.sfs->FileOpen("secret", 0, "wrong", "", ""), sfsPasswordRefused);

    std::vector<std::string> offered{"no", "still no", "pw"};
    size_t asked = 0;
    c.sfs->OnPassword = [&](TSingleFileSystem&, const std::string& name, std::string& password, bool& skip) {
        EXPECT_EQ(name, "secret");
        // Offers the next candidate each time it is asked; the third is right, so exactly three
        // calls are expected.
        password = offered[asked++];
        skip = false;
    };
    EXPECT_GE(c.sfs->FileOpen("secret", 0, "wrong", "", ""), 0);
    EXPECT_EQ(asked, 3u);

    // A handler that leaves the flag set has one turn.
    asked = 0;
    // This handler never writes skip, and the test expects a single call followed by refusal.
    c.sfs->OnPassword = [&](TSingleFileSystem&, const std::string&, std::string& password, bool&) {
        ++asked;
        password = "nope";
    };
    EXPECT_EQ(c.sfs->FileOpen("secret", 0, "wrong", "", ""), sfsPasswordRefused);
    EXPECT_EQ(asked, 1u);
}

} // namespace
} // namespace kavro
