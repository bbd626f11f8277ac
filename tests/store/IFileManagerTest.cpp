#include "store/IFileManager.h"

#include "base/Stream.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/FaultyDisk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TMemoryStream Doc(const std::string& s) { return TMemoryStream(Bytes(s)); }

std::string Text(const TMemoryStream& m) { return std::string(m.Bytes().begin(), m.Bytes().end()); }

void Touch(const std::string& path, const std::string& content = "x")
{
    fs::create_directories(fs::path(path).parent_path());
    test::writeFileBytes(path, Bytes(content));
}

// ---- No store ----

TEST(IFileManagerNoStore, EveryOperationReportsNothingAndTouchesNothing)
{
    TIFileManager fm;
    ASSERT_EQ(fm.WorkingDir(), QStringLiteral("-"));
    TMemoryStream doc = Doc("abc");
    struct Case {
        const char* what;
        std::function<TIFileMessage()> run;
    };
    const Case cases[] = {
        {"Save", [&] { return fm.Save(doc, "kavro-nostore.xml"); }},
        {"Load", [&] { return fm.Load(doc, "kavro-nostore.xml"); }},
        {"ExportFile", [&] { return fm.ExportFile("a", "kavro-nostore/a"); }},
        {"ExportFolder", [&] { return fm.ExportFolder("a", "kavro-nostore"); }},
        {"ImportFile", [&] { return fm.ImportFile("a", "a"); }},
        {"ImportFolder", [&] { return fm.ImportFolder("a", "a"); }},
        {"Rename", [&] { return fm.Rename("a", "b"); }},
        {"CreateDir", [&] { return fm.CreateDir("kavro-nostore"); }},
        {"CopyFile", [&] { return fm.CopyFile("a", "b"); }},
        {"CopyDir", [&] { return fm.CopyDir("a", "b"); }},
        {"ReserveFile", [&] { return fm.ReserveFile("kavro-nostore", ".x", 9); }},
        {"ReserveDir", [&] { return fm.ReserveDir("kavro-nostore", 9); }},
    };
    for (const Case& c : cases) {
        TIFileMessage m = c.run();
        EXPECT_EQ(m.Status, fmsNone) << c.what;
        EXPECT_TRUE(m.Text.isEmpty()) << c.what;
    }
    EXPECT_EQ(Text(doc), "abc");
    EXPECT_FALSE(fm.FileExists("kavro-nostore.xml"));
    EXPECT_FALSE(fm.DirExists("."));
    EXPECT_EQ(fm.DeleteFile("kavro-nostore.xml").Status, fmsNone);
    EXPECT_EQ(fm.DeleteDir(".", true).Status, fmsNone);
    TIFileSearchRec rec;
    EXPECT_NE(fm.FindFirst("*.*", 63, rec), 0);
    EXPECT_FALSE(fs::exists("kavro-nostore.xml"));
    EXPECT_FALSE(fs::exists("kavro-nostore"));
}

TEST(IFileManagerNoStore, AContainerThatCannotBeOpenedLeavesNoStore)
{
    TempDir dir;
    // A file that is no container, and a container in a folder that is not there.
    Touch(dir.file("junk.qrz"), std::string(5000, 'j'));
    for (std::string name : {dir.file("junk.qrz"), dir.file("missing/site.qrz")}) {
        TIFileManager fm;
        fm.SetWorkingDir(Q(dir.path()));
        TIFileMessage m = fm.SetWorkingSFS(Q(name));
        EXPECT_EQ(m.Status, fmsFailed) << name;
        EXPECT_FALSE(m.Text.isEmpty()) << name;
        EXPECT_EQ(fm.Container(), nullptr);
        EXPECT_EQ(fm.GetWorkingSFS(), QString());
        EXPECT_EQ(fm.WorkingDir(), QStringLiteral("-"));
        // Writes meant for the container go nowhere, least of all to the disk.
        TMemoryStream doc = Doc("abc");
        EXPECT_EQ(fm.Save(doc, "stray.xml").Status, fmsNone);
        EXPECT_EQ(fm.ReserveDir("stray", 9).Status, fmsNone);
        EXPECT_FALSE(fs::exists("stray.xml"));
    }
    EXPECT_EQ(test::readFileBytes(dir.file("junk.qrz")), Bytes(std::string(5000, 'j')));
}

// A program stopped while it makes a new container (here its second write,
// the container's header after the part's, never reaches the disk) leaves
// no half-made file under the container's name: the next open makes it
// afresh, and nothing else is left in the folder.
TEST(IFileManagerNoStore, AContainerWhoseMakingStoppedIsMadeAgain)
{
    TempDir dir;
    const std::string site = dir.file("site.qrz");
    for (int writes : {0, 1}) {
        SCOPED_TRACE(std::to_string(writes) + " writes reached the disk");
        {
            test::ScopedFaultyDisk disk;
            disk.faults.writeCalls = writes;
            TIFileManager fm;
            EXPECT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsFailed);
        }
        EXPECT_FALSE(fs::exists(site));
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }

    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    TMemoryStream doc = Doc("<page/>");
    EXPECT_EQ(fm.Save(doc, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"site.qrz"});
}

// ---- Working folder ----

class IFileManagerDisk : public ::testing::Test {
protected:
    void SetUp() override { fm.SetWorkingDir(Q(dir.path())); }
    std::string root() const { return dir.path() + "/"; }

    TempDir dir;
    TIFileManager fm;
};

TEST_F(IFileManagerDisk, WorkingDirGetsItsSeparator)
{
    EXPECT_EQ(fm.WorkingDir(), Q(dir.path() + "/"));
    fm.SetWorkingDir(Q(dir.path() + "\\"));
    EXPECT_EQ(fm.WorkingDir(), Q(dir.path() + "\\"));
    fm.SetWorkingDir("");
    EXPECT_EQ(fm.WorkingDir(), QString());
    // "-" cannot be set: it becomes a folder name.
    fm.SetWorkingDir("-");
    EXPECT_EQ(fm.WorkingDir(), QStringLiteral("-/"));
}

TEST_F(IFileManagerDisk, SaveAndLoadDocuments)
{
    TMemoryStream doc = Doc("<page/>");
    doc.SetPosition(3);
    TIFileMessage saved = fm.Save(doc, "\\Website1\\P7\\P7.xml");
    EXPECT_EQ(saved.Status, fmsDone);
    EXPECT_TRUE(saved.Text.isEmpty());
    EXPECT_EQ(test::readFileBytes(root() + "Website1/P7/P7.xml"), Bytes("<page/>"));

    TMemoryStream second = Doc("<p/>");
    EXPECT_EQ(fm.Save(second, "\\Website1\\P7\\P7.xml").Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(root() + "Website1/P7/P7.xml"), Bytes("<p/>"));

    // On disk as in a container a load says whether it found the file; a
    // missing file leaves the stream alone.
    TMemoryStream loaded = Doc("old");
    EXPECT_EQ(fm.Load(loaded, "\\Website1\\P7\\P8.xml").Status, fmsNotFound);
    EXPECT_EQ(Text(loaded), "old");
    TIFileMessage m = fm.Load(loaded, "\\Website1\\P7\\P7.xml");
    EXPECT_EQ(m.Status, fmsDone);
    EXPECT_EQ(Text(loaded), "<p/>");
    EXPECT_EQ(loaded.GetPosition(), 0);
    EXPECT_TRUE(fm.FileExists("Website1/P7/P7.xml"));
    EXPECT_FALSE(fm.FileExists("Website1\\P7"));
    EXPECT_TRUE(fm.DirExists("Website1\\P7"));
}

TEST_F(IFileManagerDisk, SaveOverAFolderFailsAndKeepsIt)
{
    fs::create_directories(root() + "taken/inner");
    TMemoryStream doc = Doc("x");
    EXPECT_EQ(fm.Save(doc, "taken").Status, fmsFailed);
    EXPECT_TRUE(fs::is_directory(root() + "taken/inner"));

    // A save that fails takes back the folders it made, and only those.
    EXPECT_EQ(fm.Save(doc, "made/for/").Status, fmsFailed);
    EXPECT_EQ(fm.Save(doc, "taken/inner/made/").Status, fmsFailed);
    EXPECT_FALSE(fs::exists(root() + "made"));
    EXPECT_FALSE(fs::exists(root() + "taken/inner/made"));
    EXPECT_TRUE(fs::is_directory(root() + "taken/inner"));
}

TEST_F(IFileManagerDisk, EmptyWorkingDirUsesPathsAsGiven)
{
    Touch(dir.file("pics/photo.jpg"), "JPEG");
    fm.SetWorkingDir("");
    TMemoryStream picture;
    EXPECT_EQ(fm.Load(picture, Q(dir.file("pics/photo.jpg"))).Status, fmsDone);
    EXPECT_EQ(Text(picture), "JPEG");
    // They are the system's own paths: a backslash is part of a name.
    Touch(dir.file("pics/a\\b.jpg"), "AB");
    EXPECT_EQ(fm.Load(picture, Q(dir.file("pics/a\\b.jpg"))).Status, fmsDone);
    EXPECT_EQ(Text(picture), "AB");
    EXPECT_EQ(fm.CopyDir(Q(dir.file("pics")), Q(dir.file("copy"))).Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(dir.file("copy/a\\b.jpg")), Bytes("AB"));
}

TEST_F(IFileManagerDisk, RenameCreateAndCopyStatusesAndTexts)
{
    Touch(root() + "a.xml", "A");
    Touch(root() + "b.xml", "B");
    const QString r = Q(root());
    struct Case {
        const char* what;
        std::function<TIFileMessage()> run;
        uint8_t status;
        QString text;
    };
    const Case cases[] = {
        {"rename missing", [&] { return fm.Rename("none.xml", "c.xml"); }, fmsFailed,
         "Failed to loacte " + r + "none.xml"},
        {"rename onto existing", [&] { return fm.Rename("a.xml", "b.xml"); }, fmsFailed,
         "Failed to rename W" + r + "a.xml to " + r + "b.xml"},
        {"rename", [&] { return fm.Rename("a.xml", "c.xml"); }, fmsDone, r + "a.xml is renamed to " + r + "c.xml"},
        {"create folder", [&] { return fm.CreateDir("x\\y\\z"); }, fmsDone, "Created a directory, " + r + "x/y/z"},
        {"create over a file", [&] { return fm.CreateDir("b.xml\\sub"); }, fmsFailed,
         "Failed to create a directory, " + r + "b.xml/sub"},
        {"copy missing file", [&] { return fm.CopyFile("none.xml", "d.xml"); }, fmsFailed,
         "Failed to locate none.xml"},
        {"copy file", [&] { return fm.CopyFile("c.xml", "deep\\d.xml"); }, fmsDone, ""},
        {"copy missing folder", [&] { return fm.CopyDir("nowhere", "w"); }, fmsFailed,
         "Failed to locate nowhere\\"},
        {"copy folder", [&] { return fm.CopyDir("x", "x2"); }, fmsDone, ""},
        {"copy folder into itself", [&] { return fm.CopyDir("x", "x\\y\\x"); }, fmsFailed,
         "\"x\\y\\x\" lies inside the folder it copies"},
    };
    for (const Case& c : cases) {
        TIFileMessage m = c.run();
        EXPECT_EQ(m.Status, c.status) << c.what;
        EXPECT_EQ(m.Text, c.text) << c.what;
    }
    EXPECT_EQ(test::readFileBytes(root() + "c.xml"), Bytes("A"));
    EXPECT_EQ(test::readFileBytes(root() + "b.xml"), Bytes("B"));
    EXPECT_EQ(test::readFileBytes(root() + "deep/d.xml"), Bytes("A"));
    EXPECT_TRUE(fs::is_directory(root() + "x2/y/z"));
    EXPECT_FALSE(fs::exists(root() + "x/y/x"));
}

TEST_F(IFileManagerDisk, CopiesOverwriteAndKeepTimeAndReadOnlyBit)
{
    Touch(root() + "src/a.txt", "new");
    Touch(root() + "src/sub/b.txt", "bee");
    Touch(root() + "dst/a.txt", "old contents");
    fs::last_write_time(root() + "src/a.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::permissions(root() + "src/sub/b.txt", fs::perms::owner_write, fs::perm_options::remove);

    EXPECT_EQ(fm.CopyDir("src", "dst").Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(root() + "dst/a.txt"), Bytes("new"));
    EXPECT_EQ(test::readFileBytes(root() + "dst/sub/b.txt"), Bytes("bee"));
    EXPECT_EQ(fs::last_write_time(root() + "dst/a.txt"), fs::last_write_time(root() + "src/a.txt"));
    EXPECT_EQ(fs::status(root() + "dst/sub/b.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(IFileManagerDisk, DeleteFilesAndFolders)
{
    Touch(root() + "site/P1/P1.xml");
    Touch(root() + "site/P1/C2/C2.xml");
    fs::create_directories(root() + "site/empty");
    Touch(root() + "site/.hidden");

    EXPECT_EQ(fm.DeleteFile("site/P1").Status, fmsNotFound);
    EXPECT_EQ(fm.DeleteFile("site\\P1\\P1.xml").Status, fmsDone);
    EXPECT_EQ(fm.DeleteFile("site\\P1\\P1.xml").Status, fmsNotFound);
    EXPECT_EQ(fm.DeleteDir("site\\none", true).Status, fmsNotFound);
    EXPECT_EQ(fm.DeleteDir("site\\empty", false).Status, fmsDone);
    // On disk the contents go whatever the flag says.
    EXPECT_EQ(fm.DeleteDir("site", false).Status, fmsDone);
    EXPECT_FALSE(fs::exists(root() + "site"));
}

TEST_F(IFileManagerDisk, DeleteDirRemovesLinksNotWhatTheyPointAt)
{
    TempDir outside;
    Touch(outside.file("keep/precious.txt"), "mine");
    Touch(root() + "site/a.txt");
    fs::create_directory_symlink(outside.file("keep"), root() + "site/link");

    EXPECT_EQ(fm.DeleteDir("site\\link", true).Status, fmsNotFound);
    EXPECT_EQ(fm.DeleteDir("site", true).Status, fmsDone);
    EXPECT_FALSE(fs::exists(root() + "site"));
    EXPECT_EQ(test::readFileBytes(outside.file("keep/precious.txt")), Bytes("mine"));
}

TEST_F(IFileManagerDisk, ExportCopiesTheFolderContentsIntoTheTarget)
{
    Touch(root() + "Website1/Themes/TH1/TH1.xml", "theme");
    Touch(root() + "Website1/Themes/list.txt", "list");
    TempDir out;
    TIFileMessage m = fm.ExportFolder("Website1\\Themes", Q(out.file("site")));
    EXPECT_EQ(m.Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(out.file("site/TH1/TH1.xml")), Bytes("theme"));
    EXPECT_EQ(test::readFileBytes(out.file("site/list.txt")), Bytes("list"));
    EXPECT_FALSE(fs::exists(out.file("site/Themes")));

    EXPECT_EQ(fm.ExportFile("Website1\\Themes\\list.txt", Q(out.file("one/copy.txt"))).Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(out.file("one/copy.txt")), Bytes("list"));
}

// On disk a backslash found in a name is a character of that name, and a
// store path may not climb out of the working folder: neither a crafted
// name inside the folder nor a crafted path reaches the file beside it.
TEST(IFileManagerDiskBounds, NothingOutsideTheWorkingFolderIsReached)
{
    TempDir top;
    const std::string work = top.file("work") + "/";
    const std::string victim = top.file("victim.txt");
    Touch(victim, "mine");
    Touch(work + "trap/..\\..\\victim.txt", "bait");
    Touch(work + "trap/a\\b.txt", "ab");
    TIFileManager fm;
    fm.SetWorkingDir(Q(top.file("work")));

    // Names with backslashes travel whole through copies and exports.
    EXPECT_EQ(fm.CopyDir("trap", "copy").Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(work + "copy/a\\b.txt"), Bytes("ab"));
    EXPECT_EQ(test::readFileBytes(work + "copy/..\\..\\victim.txt"), Bytes("bait"));
    TempDir out;
    (void)fm.ExportFolder("trap", Q(out.file("site")));
    EXPECT_EQ(test::readFileBytes(out.file("site/a\\b.txt")), Bytes("ab"));
    EXPECT_FALSE(fs::exists(out.file("site/a")));

    TMemoryStream doc = Doc("evil");
    TMemoryStream loaded = Doc("untouched");
    const QString climbs[] = {"..\\victim.txt", "trap\\..\\..\\victim.txt", "/../victim.txt", "..\\work\\..\\victim.txt"};
    for (const QString& path : climbs) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(fm.Save(doc, path).Status, fmsFailed);
        (void)fm.Load(loaded, path);
        EXPECT_FALSE(fm.FileExists(path));
        EXPECT_NE(fm.DeleteFile(path).Status, fmsDone);
        EXPECT_NE(fm.Rename(path, "moved.txt").Status, fmsDone);
        (void)fm.CopyFile(path, "stolen.txt");
        EXPECT_NE(fm.CreateDir(path + "\\made").Status, fmsDone);
    }
    EXPECT_NE(fm.DeleteDir("..", true).Status, fmsDone);
    EXPECT_EQ(Text(loaded), "untouched");
    EXPECT_FALSE(fs::exists(work + "stolen.txt"));
    EXPECT_FALSE(fs::exists(work + "moved.txt"));
    EXPECT_FALSE(fs::exists(top.file("victim.txt\\made")));
    // A path that climbs and comes back in stays inside and is allowed.
    EXPECT_EQ(fm.Save(doc, "trap\\..\\inside.txt").Status, fmsDone);
    EXPECT_EQ(test::readFileBytes(work + "inside.txt"), Bytes("evil"));

    EXPECT_EQ(fm.DeleteDir("trap", true).Status, fmsDone);
    EXPECT_FALSE(fs::exists(work + "trap"));
    EXPECT_EQ(test::readFileBytes(victim), Bytes("mine"));
    EXPECT_EQ(std::distance(fs::directory_iterator(top.path()), fs::directory_iterator()), 2);
}

// A container's file name is the system's own: a backslash in it is part of
// the name, so the container made is the one named, never another one.
TEST(IFileManagerDiskBounds, AContainerNameIsTakenAsItIs)
{
    TempDir top;
    const std::string base = top.file("c") + "/";
    fs::create_directories(base + "odd");
    fs::create_directories(base + "sub");
    for (const std::string name : {"odd\\name.qrz", "sub\\..\\..\\escape.qrz"}) {
        SCOPED_TRACE(name);
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(Q(base + name)).Status, fmsDone);
        TMemoryStream doc = Doc("<site/>");
        EXPECT_EQ(fm.Save(doc, "\\index.xml").Status, fmsDone);
        EXPECT_TRUE(fs::is_regular_file(base + name));
    }
    EXPECT_TRUE(fs::is_empty(base + "odd"));
    EXPECT_TRUE(fs::is_empty(base + "sub"));
    EXPECT_FALSE(fs::exists(top.file("escape.qrz")));
}

// ---- Search ----

TEST_F(IFileManagerDisk, SearchMatchesMasksAndAttributes)
{
    Touch(root() + "F/P1/P1.xml");
    Touch(root() + "F/p2.XML");
    Touch(root() + "F/notes");
    Touch(root() + "F/.secret.xml");
    fs::create_directories(root() + "F/P10");
    fs::create_directories(root() + "F/Q1");

    struct Case {
        QString mask;
        int32_t attr;
        QStringList names;
    };
    const Case cases[] = {
        {"F\\*.*", 63, {".secret.xml", "notes", "P1", "P10", "p2.XML", "Q1"}},
        {"F\\*", 0, {"notes", "p2.XML"}},
        {"F\\*.xml", 2, {".secret.xml", "p2.XML"}},
        {"F\\p?", 16, {"P1"}},
        {"F\\P1*", 16, {"P1", "P10"}},
        {"F\\", 16, {"notes", "P1", "P10", "p2.XML", "Q1"}},
        {"F\\none*", 63, {}},
        {"G\\*.*", 63, {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        TIFileSearchRec rec;
        for (int r = fm.FindFirst(c.mask, c.attr, rec); r == 0; r = fm.FindNext(rec))
            found << rec.Name;
        fm.FindClose(rec);
        found.sort(Qt::CaseInsensitive);
        QStringList expected = c.names;
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(found, expected) << c.mask.toStdString();
    }

    TIFileSearchRec rec;
    ASSERT_EQ(fm.FindFirst("F\\P1", 16, rec), 0);
    EXPECT_EQ(rec.Attr & 16, 16);
    ASSERT_EQ(fm.FindFirst("F\\notes", 0, rec), 0);
    EXPECT_EQ(int64_t(rec.Size), 1);
    EXPECT_NE(rec.Time, 0);
    fm.FindClose(rec);

    QStringList folders{"stale"};
    fm.FindFolders("F\\*.*", "\\Website1\\", folders);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"\\Website1\\P1", "\\Website1\\P10", "\\Website1\\Q1"}));
    fm.FindFolders("G\\*.*", "x", folders);
    EXPECT_TRUE(folders.isEmpty());
}

// ---- Fresh names ----

// A generator that always gives the same value and counts its draws.
struct FixedSource {
    uint32_t value;
    std::shared_ptr<int> draws = std::make_shared<int>(0);
    uint32_t operator()() const { return ++*draws, value; }
};

TEST_F(IFileManagerDisk, ReservationsFailAfterTwentyRedrawsWhenEveryDrawIsZero)
{
    FixedSource zero{0};
    fm.SetRandomSource(zero);
    TIFileMessage file = fm.ReserveFile("\\T\\banner", ".jpg", 0);
    EXPECT_EQ(file.Status, fmsDone);
    EXPECT_EQ(file.Text, QStringLiteral("0"));
    EXPECT_TRUE(fs::is_regular_file(root() + "T/banner0.jpg"));
    EXPECT_EQ(fs::file_size(root() + "T/banner0.jpg"), 0u);

    *zero.draws = 0;
    file = fm.ReserveFile("\\T\\banner", ".jpg", 0);
    EXPECT_EQ(file.Status, fmsFailed);
    EXPECT_TRUE(file.Text.isEmpty());
    // 22 numbers, the last not tried: five from the range 0, which take
    // nothing from the generator, then 17 from the widened ranges.
    EXPECT_EQ(*zero.draws, 17);

    EXPECT_EQ(fm.ReserveDir("\\W\\P", 0).Text, QStringLiteral("0"));
    *zero.draws = 0;
    TIFileMessage folder = fm.ReserveDir("\\W\\P", 0);
    EXPECT_EQ(folder.Status, fmsFailed);
    EXPECT_TRUE(folder.Text.isEmpty());
    EXPECT_EQ(*zero.draws, 17);
    EXPECT_EQ(std::distance(fs::directory_iterator(root() + "W"), fs::directory_iterator()), 1);
}

TEST_F(IFileManagerDisk, RangesWidenAfterFiveDrawsAndWrapAsSignedThirtyTwoBits)
{
    // 2147483647 mod 2000000000 = 147483647. The sixth draw's range,
    // 2000000000 * 10 + 9, wraps to -1474836471 (2147483647 mod 1474836471 =
    // 672647176); the seventh's to -1863462813 (remainder 284020834).
    struct Case {
        std::vector<std::string> taken;
        std::string number;
        int draws;
    };
    const Case cases[] = {
        {{}, "147483647", 1},
        {{"147483647"}, "672647176", 6},
        {{"147483647", "672647176"}, "284020834", 7},
    };
    for (const Case& c : cases) {
        TempDir d;
        fm.SetWorkingDir(Q(d.path()));
        for (const std::string& n : c.taken)
            Touch(d.file("n" + n + ".x"));
        FixedSource top{0x7FFFFFFF};
        fm.SetRandomSource(top);
        TIFileMessage m = fm.ReserveFile("n", ".x", 2000000000);
        EXPECT_EQ(m.Status, fmsDone);
        EXPECT_EQ(m.Text.toStdString(), c.number);
        EXPECT_EQ(*top.draws, c.draws) << c.number;
        EXPECT_TRUE(fs::exists(d.file("n" + c.number + ".x")));
    }
}

TEST_F(IFileManagerDisk, ReserveDirCreatesParentsAndChecksTheFolder)
{
    TIFileMessage m = fm.ReserveDir("\\Website1\\P", 9999);
    ASSERT_EQ(m.Status, fmsDone);
    bool ok = false;
    int n = m.Text.toInt(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 9999);
    EXPECT_TRUE(fs::is_directory(root() + "Website1/P" + std::to_string(n)));

    // A folder that cannot be made is reported, not handed out.
    Touch(root() + "file");
    m = fm.ReserveDir("\\file\\P", 9);
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_EQ(m.Text, QStringLiteral("Failed to reserve a file"));
    m = fm.ReserveFile("\\file\\C", ".xml", 9);
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_EQ(m.Text, QStringLiteral("Failed to reserve a file"));
}

// ---- Container ----

class IFileManagerContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        site = dir.file("site.qrz");
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
        ASSERT_NE(fm.Container(), nullptr);
    }
    void Put(const QString& path, const std::string& content)
    {
        TMemoryStream doc = Doc(content);
        ASSERT_EQ(fm.Save(doc, path).Status, fmsDone) << path.toStdString();
    }
    std::string Get(const QString& path)
    {
        TMemoryStream doc;
        TIFileMessage m = fm.Load(doc, path);
        return m.Status == fmsDone ? Text(doc) : "<status " + std::to_string(m.Status) + ">";
    }

    TempDir dir;
    std::string site;
    TIFileManager fm;
};

TEST_F(IFileManagerContainer, OpensCreatesAndKeepsTheContainerExclusive)
{
    EXPECT_EQ(fm.GetWorkingSFS(), Q(site));
    EXPECT_EQ(fm.WorkingDir(), QString());
    Put("\\Website1\\P1\\P1.xml", "<page/>");

    // A second file layer cannot open the container while it is open here.
    TIFileManager other;
    EXPECT_EQ(other.SetWorkingSFS(Q(site)).Status, fmsFailed);
    EXPECT_EQ(other.WorkingDir(), QStringLiteral("-"));

    fm.SetWorkingDir(Q(dir.path()));
    EXPECT_EQ(fm.Container(), nullptr);
    EXPECT_EQ(fm.GetWorkingSFS(), QString());
    EXPECT_EQ(other.SetWorkingSFS(Q(site)).Status, fmsDone);
    TMemoryStream doc;
    EXPECT_EQ(other.Load(doc, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    EXPECT_EQ(Text(doc), "<page/>");
}

TEST_F(IFileManagerContainer, AContainerBegunEarlyIsTheFileOnDiskWhenTaken)
{
    Put("\\Website1\\P1\\P1.xml", "old");
    fm.SetWorkingDir(Q(dir.path()));
    const std::string newer = dir.file("newer.qrz");
    fs::copy_file(site, newer);
    {
        TIFileManager other;
        ASSERT_EQ(other.SetWorkingSFS(Q(newer)).Status, fmsDone);
        TMemoryStream doc = Doc("new");
        ASSERT_EQ(other.Save(doc, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    }

    // Taken: the container is open and kept from other file layers.
    TIFileManager::BeginOpening(Q(site));
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_EQ(Get("\\Website1\\P1\\P1.xml"), "old");
    TIFileManager other;
    EXPECT_EQ(other.SetWorkingSFS(Q(site)).Status, fmsFailed);
    fm.SetWorkingDir(Q(dir.path()));

    // Not taken: forgetting it lets the file go.
    TIFileManager::BeginOpening(Q(site));
    EXPECT_EQ(fm.SetWorkingSFS(Q(newer)).Status, fmsDone);
    TIFileManager::ForgetOpening();
    EXPECT_EQ(other.SetWorkingSFS(Q(site)).Status, fmsDone);
    other.SetWorkingDir(Q(dir.path()));
    fm.SetWorkingDir(Q(dir.path()));

    // Another file put in the name's place is the one opened.
    TIFileManager::BeginOpening(Q(site));
    fs::rename(newer, site);
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_EQ(Get("\\Website1\\P1\\P1.xml"), "new");
}

// The file layer's two questions tell a folder from a file: a caller that
// asks whether a folder is there must not be told yes for a document, nor
// whether a file is there for a folder.
TEST_F(IFileManagerContainer, DirExistsAndFileExistsTellAFolderFromAFile)
{
    Put("\\Website1\\P1\\C2\\C2.xml", "<control/>");
    struct Case {
        const char* path;
        bool folder;
        bool file;
    };
    const Case cases[] = {
        {"\\Website1\\P1\\C2", true, false},
        {"website1\\p1", true, false},
        {"\\Website1\\P1\\C2\\C2.xml", false, true},
        {"\\website1\\p1\\c2\\C2.XML", false, true},
        {"\\Website1\\P1\\C3", false, false},
        {"\\Website1\\P1\\C2\\C2.xml\\x", false, false},
        {"\\", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fm.DirExists(QString::fromLatin1(c.path)), c.folder);
        EXPECT_EQ(fm.FileExists(QString::fromLatin1(c.path)), c.file);
    }
}

TEST_F(IFileManagerContainer, SaveAndLoadDocuments)
{
    Put("\\Website1\\P1\\C2\\C2.xml", std::string(5000, 'a'));
    EXPECT_TRUE(fm.DirExists("\\Website1\\P1\\C2"));
    Put("\\Website1\\P1\\C2\\C2.xml", "short");
    Put("Profile.xml", "<profile/>");
    Put("\\Caf\u00e9.xml", "latin");
    EXPECT_EQ(Get("\\website1\\p1\\c2\\C2.XML"), "short");
    EXPECT_EQ(Get("\\Profile.xml"), "<profile/>");
    EXPECT_EQ(Get("\\CAF\u00c9.xml"), "latin");

    struct Case {
        const char* what;
        QString path;
        uint8_t status;
        const char* says;  // a part of the text
    };
    const Case cases[] = {
        {"missing file", "\\Website1\\P2.xml", fmsNotFound, ""},
        {"missing folder", "\\Nowhere\\P2.xml", fmsNotFound, ""},
        {"a folder", "\\Website1\\P1", fmsNotFound, ""},
        {"no 8-bit form", QString::fromUtf16(u"\\\u65e5\u672c.xml"), fmsFailed,
         "holds a character that a website file cannot keep"},
    };
    for (const Case& c : cases) {
        TMemoryStream doc = Doc("untouched");
        TIFileMessage m = fm.Load(doc, c.path);
        EXPECT_EQ(m.Status, c.status) << c.what;
        EXPECT_TRUE(m.Text.contains(QString::fromUtf8(c.says))) << c.what;
        EXPECT_EQ(Text(doc), "untouched") << c.what;
    }
    TMemoryStream doc = Doc("x");
    EXPECT_EQ(fm.Save(doc, QString::fromUtf16(u"\\\u65e5\u672c.xml")).Status, fmsFailed);

    // Everything is still there after the container was closed and opened.
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_EQ(Get("\\Website1\\P1\\C2\\C2.xml"), "short");
    EXPECT_EQ(Get("Caf\u00e9.xml"), "latin");
}

// A save that fails part-way (here the container cannot grow) leaves the old
// document as it was and nothing else behind; a document that did not exist
// does not appear, not even cut short. A save the container refuses outright
// leaves none of the folders it made for it.
TEST_F(IFileManagerContainer, AFailedSaveKeepsTheOldDocumentAndLeavesNothingBehind)
{
    const std::string old(300, 'o');
    Put("\\W\\P1.xml", old);
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    {
        test::ScopedFaultyDisk disk;
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
        disk.faults.refuseGrowth = true;
        TMemoryStream big = Doc(std::string(300000, 'n'));
        EXPECT_EQ(fm.Save(big, "\\W\\P1.xml").Status, fmsFailed);
        EXPECT_EQ(fm.Save(big, "\\W\\New\\Deep\\P2.xml").Status, fmsFailed);
        // The container is closed while its disk is there.
        disk.heal();
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    }

    for (const QString& bad : {QStringLiteral("\\Made\\For\\"), QStringLiteral("\\Made\\For\\.."),
                               QStringLiteral("\\W\\P1.xml\\Deep\\P3.xml")}) {
        TMemoryStream doc = Doc("x");
        EXPECT_EQ(fm.Save(doc, bad).Status, fmsFailed) << bad.toStdString();
    }

    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_EQ(Get("\\W\\P1.xml"), old);
    EXPECT_EQ(Get("\\W\\New\\Deep\\P2.xml"), "<status 3>");
    EXPECT_FALSE(fm.DirExists("\\W\\New"));
    EXPECT_FALSE(fm.DirExists("\\Made"));
    QStringList left;
    TIFileSearchRec rec;
    for (int found = fm.FindFirst("\\W\\*.*", 63, rec); found == 0; found = fm.FindNext(rec))
        left << rec.Name;
    fm.FindClose(rec);
    EXPECT_EQ(left, QStringList{"P1.xml"});

    // A save over a document keeps its attributes.
    fm.Container()->FileSetAttr("\\W\\P1.xml", 1 | 32);
    Put("\\W\\P1.xml", "new");
    EXPECT_EQ(fm.Container()->FileGetAttr("\\W\\P1.xml"), 1 | 32);
    EXPECT_EQ(Get("\\W\\P1.xml"), "new");
}

// A container whose last writes fail when it is closed (the access times of
// what was read, the pages a save gave back) says so when closed on purpose,
// and neither that close nor the silent one of a file layer going away harms
// memory or the file: every document reads back as it was saved, and the
// maps call no page of one free.
TEST_F(IFileManagerContainer, AContainerWhoseLastWritesFailClosesSafelyAndSaysSo)
{
    const std::string big(20000, 'b'), small(500, 's');
    for (const QString& name : {QStringLiteral("\\W\\A.xml"), QStringLiteral("\\W\\B.xml")})
        Put(name, big);
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    for (const bool onPurpose : {true, false}) {
        SCOPED_TRACE(onPurpose ? "closed on purpose" : "closed by the file layer's end");
        {
            test::ScopedFaultyDisk disk;
            TIFileManager layer;
            ASSERT_EQ(layer.SetWorkingSFS(Q(site)).Status, fmsDone);
            TMemoryStream doc = Doc(small);
            ASSERT_EQ(layer.Save(doc, "\\W\\A.xml").Status, fmsDone);  // gives pages back
            TMemoryStream read;
            ASSERT_EQ(layer.Load(read, "\\W\\B.xml").Status, fmsDone);  // an access time
            disk.faults.writeCalls = 0;
            if (onPurpose) {
                const TIFileMessage closed = layer.SetWorkingSFS("");
                EXPECT_EQ(closed.Status, fmsFailed);
                EXPECT_TRUE(closed.Text.startsWith(QLatin1Char('"') + Q(site) +
                                                   QStringLiteral("\" was closed without its last changes")))
                    << closed.Text.toStdString();
                EXPECT_EQ(layer.Container(), nullptr);
            }
        }
        const test::ContainerReport report = test::CheckContainer(site);
        EXPECT_TRUE(report.problems.empty()) << report.text();
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
        EXPECT_EQ(Get("\\W\\A.xml"), small);
        EXPECT_EQ(Get("\\W\\B.xml"), big);
        Put("\\W\\A.xml", big);
        ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    }
}

// A save costs its pages, the free-space maps and the record, each written
// once, the header when the container grows or the directory gains a
// record, and the wiping of the pages it lets go of. Counted as the disk
// sees them: write calls.
TEST_F(IFileManagerContainer, ASaveWritesTheMapsAndTheRecordOnce)
{
    auto path = [](int i) {
        // From 300 on, each document in a folder of its own.
        const std::string folder = i < 300 ? "P" + std::to_string(i / 50) : "C" + std::to_string(i);
        return Q("\\W\\" + folder + "\\C" + std::to_string(i) + ".xml");
    };
    for (int i = 0; i < 200; ++i)
        Put(path(i), std::string(size_t(1000 + i * 15), 'a'));
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    test::ScopedFaultyDisk disk;
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    struct Case {
        const char* what;
        int first, size;
        double most;  // write calls a save, on average
    } const cases[] = {
        // data page, map page, PFS page, GAM and SGAM pages now and then,
        // the directory page, and the old contents' pages wiped (neighbours
        // in one write)
        {"overwrite with one page", 0, 3000, 4.5},
        {"overwrite with two pages", 100, 6000, 5.5},
        // and the header, after the maps: a new record, the container growing
        {"new document", 200, 3000, 5.0},
        // and the folder's record, in the same header write
        {"new document in a new folder", 300, 3000, 5.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int start = disk.faults.writes;
        for (int i = c.first; i < c.first + 100; ++i)
            Put(path(i), std::string(size_t(c.size), char('b' + i % 20)));
        const double each = (disk.faults.writes - start) / 100.0;
        EXPECT_LE(each, c.most);
        RecordProperty(c.what, std::to_string(each));
    }

    // A load reads the document's map page and its data pages, the first
    // one once although its header is looked at first, and together with
    // the map page that it follows.
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    const int reads = disk.faults.reads, writes = disk.faults.writes;
    EXPECT_EQ(Get(path(7)), std::string(3000, char('b' + 7)));
    EXPECT_EQ(disk.faults.reads - reads, 1);
    EXPECT_EQ(Get(path(250)), std::string(3000, char('b' + 250 % 20)));
    EXPECT_EQ(Get(path(120)), std::string(6000, char('b' + 120 % 20)));
    EXPECT_EQ(disk.faults.reads - reads, 1 + 1 + 2);
    EXPECT_EQ(disk.faults.writes, writes);
    // Closed while its disk is there.
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
}

// Documents saved together: new ones in new folders and in old ones, in
// slots of deleted records and after the last, and old ones replaced, are
// written as one change, each directory page once, and read back as saved
// with no page left that nothing owns.
TEST_F(IFileManagerContainer, DocumentsSavedTogetherAreWrittenAsOneChange)
{
    for (int i = 0; i < 40; ++i)
        Put(Q("\\W\\Old" + std::to_string(i) + ".xml"), std::string(size_t(700 + i * 40), 'o'));
    for (int i = 0; i < 20; ++i)
        Put(Q("\\W\\Gone\\G" + std::to_string(i) + ".xml"), "gone");
    ASSERT_EQ(fm.DeleteDir("\\W\\Gone", true).Status, fmsDone);
    QList<QPair<QString, QByteArray>> docs;
    for (int i = 0; i < 40; i += 2)
        docs.append({Q("\\W\\Old" + std::to_string(i) + ".xml"), QByteArray(i == 10 ? 30000 : 300 + i * 90, 'r')});
    for (int k = 0; k < 30; ++k)
        docs.append({Q("\\W\\HTML\\" + std::to_string(k) + "\\index.html"), QByteArray(2000 + k * 50, char('a' + k % 26))});
    for (int i = 0; i < 10; ++i)
        docs.append({Q("\\W\\New" + std::to_string(i) + ".xml"), QByteArray(100 + i, 'n')});
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    {
        test::ScopedFaultyDisk disk;
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
        const int start = disk.faults.writes;
        const TIFileMessage m = fm.SaveAll(docs);
        ASSERT_EQ(m.Status, fmsDone) << m.Text.toStdString();
        // A document's pages take a write or two; the maps, the directory
        // and the header a few more for all of them together. Saved one by
        // one they take three or more each.
        EXPECT_LE(disk.faults.writes - start, docs.size() * 3 / 2) << disk.faults.writes - start;
        ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    }
    const test::ContainerReport report = test::CheckContainer(site);
    EXPECT_TRUE(report.ok() && report.leaked.empty()) << report.text();
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    for (const auto& [path, bytes] : docs)
        EXPECT_EQ(Get(path), bytes.toStdString()) << path.toStdString();
    for (int i = 1; i < 40; i += 2)
        EXPECT_EQ(Get(Q("\\W\\Old" + std::to_string(i) + ".xml")), std::string(size_t(700 + i * 40), 'o'));
    QStringList folders;
    fm.FindFolders("\\W\\HTML\\*", "", folders);
    EXPECT_EQ(folders.size(), 30);

    // A document that cannot be saved (a folder has its name) stops the
    // rest; those before it are saved, and the text names it and why.
    const TIFileMessage m = fm.SaveAll({{"\\W\\New0.xml", "first"}, {"\\W\\HTML", "x"}, {"\\W\\New1.xml", "after"}});
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_EQ(m.Text, "\\W\\HTML: a folder has that name");
    EXPECT_EQ(Get("\\W\\New0.xml"), "first");
    EXPECT_EQ(Get("\\W\\New1.xml"), std::string(101, 'n'));

    // A website file made read-only takes none of them.
    fs::permissions(site, fs::perms::owner_write, fs::perm_options::remove);
    const std::vector<uint8_t> before = test::readFileBytes(site);
    const TIFileMessage refused = fm.SaveAll({{"\\W\\New2.xml", "refused"}, {"\\W\\Fresh.xml", "refused"}});
    fs::permissions(site, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(refused.Status, fmsFailed);
    EXPECT_EQ(refused.Text, "\\W\\New2.xml: the file \"" + QFileInfo(Q(site)).fileName() + "\" is read-only");
    EXPECT_EQ(Get("\\W\\New2.xml"), std::string(102, 'n'));
    EXPECT_FALSE(fm.FileExists("\\W\\Fresh.xml"));
    EXPECT_EQ(test::readFileBytes(site), before);
}

// A container that packs new files by default gets documents packed, with
// their folders, and keeps them through closing.
TEST_F(IFileManagerContainer, AContainerThatPacksByDefaultStoresDocumentsPacked)
{
    fm.Container()->SetCompressionLevel(zlibNormal);
    const std::string text(20000, 'k');
    Put("\\W\\New\\D.xml", text);
    Put("\\W\\New\\D.xml", text + "2");
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_EQ(Get("\\W\\New\\D.xml"), text + "2");
    TSFSUserFileStream raw(fm.Container(), "\\W\\New\\D.xml", fmOpenRead, "", "", "");
    EXPECT_LT(raw.GetSize(), 2000);
    char magic[4] = {};
    raw.ReadBuffer(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "AACS");
}

// What a save leaves on the disk when it returns is whole on its own, as a
// kill right after it would find it: the folders made for a document, the
// document, and the records before them, whether a save fills a directory
// page, starts a new one or goes into a folder that exists.
TEST(IFileManagerCrash, TheFileOnDiskHoldsEverySaveWhenItReturns)
{
    TempDir dir;
    const std::string site = dir.file("site.qrz"), killed = dir.file("killed.qrz");
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    std::vector<std::pair<QString, std::string>> saved;
    for (int i = 0; i < 40; ++i) {
        // A folder a block, several blocks a page, and now and then a second
        // document in a block's folder.
        const std::string block = "C" + std::to_string(i / 2);
        const QString path = Q("\\W\\P" + std::to_string(i / 10) + "\\" + block + "\\" + block +
                               (i % 2 ? ".rvf" : ".xml"));
        const std::string text(size_t(300 + i * 97), char('a' + i % 26));
        TMemoryStream doc = Doc(text);
        ASSERT_EQ(fm.Save(doc, path).Status, fmsDone) << i;
        saved.emplace_back(path, text);

        fs::copy_file(site, killed, fs::copy_options::overwrite_existing);
        const test::ContainerReport report = test::CheckContainer(killed);
        ASSERT_TRUE(report.ok()) << "after save " << i << ":\n" << report.text();
        TIFileManager reader;
        ASSERT_EQ(reader.SetWorkingSFS(Q(killed)).Status, fmsDone);
        for (const auto& [name, bytes] : saved) {
            TMemoryStream back;
            ASSERT_EQ(reader.Load(back, name).Status, fmsDone) << name.toStdString() << " after save " << i;
            EXPECT_EQ(Text(back), bytes) << name.toStdString();
        }
    }
}

// The crash tests' website file holds twelve documents of known sizes
// ("\W\O<i>.xml", 500 + 700 i bytes) beside those a test saves: none of
// them may suffer from a cut save.
void ExpectBystanders(TIFileManager& fm)
{
    for (int i = 0; i < 12; ++i) {
        TMemoryStream other;
        ASSERT_EQ(fm.Load(other, Q("\\W\\O" + std::to_string(i) + ".xml")).Status, fmsDone);
        EXPECT_EQ(other.GetSize(), 500 + i * 700);
    }
}

// Opens the website file on a disk that takes `n` more writes and refuses
// every later one (n < 0: none), the write it cuts keeping its first
// `kept` bytes, as a kill leaves a write of several pages; runs `save`,
// then `after` while the disk still refuses, and closes the file as in a
// crash: what the file layer held in memory is lost, and the close may
// fail. The writes `save` made.
int SaveCut(const std::string& site, int n, int64_t kept, const std::function<void(TIFileManager&)>& save,
            const std::function<void(TIFileManager&, test::DiskFaults&)>& after = {})
{
    test::ScopedFaultyDisk disk;
    TIFileManager fm;
    EXPECT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    const int start = disk.faults.writes;
    disk.faults.writeCalls = n;
    disk.faults.cutWriteAfter = n < 0 ? 0 : kept;
    save(fm);
    const int writes = disk.faults.writes - start;
    if (after)
        after(fm, disk.faults);
    (void)fm.SetWorkingSFS("");
    return writes;
}

// A save cut off at any of its writes, every later write refused as in a
// crash, leaves the old document or the new one, and maps that never call a
// page in use free or give a page two owners; the container takes saves
// afterwards.
TEST(IFileManagerCrash, ASaveCutAtAnyWriteLeavesTheOldOrTheNewDocument)
{
    const std::string small(900, 'o'), grown(30000, 'g'), shrunk(100, 's');
    struct Case {
        const char* what;
        QString path;
        std::string before;  // "" for no document
        std::string after;
    } const cases[] = {
        {"overwrite", "\\W\\A.xml", small, std::string(2500, 'n')},
        {"grow past an extent", "\\W\\A.xml", small, grown},
        {"shrink", "\\W\\Big.xml", grown, shrunk},
        {"new document in a new folder", "\\W\\New\\N.xml", "", small},
    };
    // The write that is cut may lose all its pages, or keep its first one
    // (a kill stops a write of several pages after any whole page).
    for (const int64_t kept : {int64_t(0), int64_t(kDefaultPageSize)})
    for (const Case& c : cases) {
        // How many writes the save makes when nothing stops it.
        int total = 0;
        for (int n = -1; n < total; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", writes allowed " + std::to_string(n) + ", bytes of the next kept " +
                         std::to_string(kept));
            TempDir dir;
            const std::string site = dir.file("site.qrz");
            {
                TIFileManager fm;
                ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
                for (int i = 0; i < 12; ++i) {
                    TMemoryStream other = Doc(std::string(size_t(500 + i * 700), char('a' + i)));
                    ASSERT_EQ(fm.Save(other, Q("\\W\\O" + std::to_string(i) + ".xml")).Status, fmsDone);
                }
                TMemoryStream big = Doc(grown);
                ASSERT_EQ(fm.Save(big, "\\W\\Big.xml").Status, fmsDone);
                TMemoryStream before = Doc(c.before);
                if (!c.before.empty()) {
                    ASSERT_EQ(fm.Save(before, c.path).Status, fmsDone);
                }
            }
            const int writes = SaveCut(site, n, kept, [&](TIFileManager& fm) {
                TMemoryStream after = Doc(c.after);
                (void)fm.Save(after, c.path);
            });
            if (n < 0)
                total = writes;
            const test::ContainerReport report = test::CheckContainer(site);
            EXPECT_TRUE(report.ok()) << report.text();
            TIFileManager fm;
            ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
            TMemoryStream doc;
            const TIFileMessage m = fm.Load(doc, c.path);
            const std::string got = m.Status == fmsDone ? Text(doc) : std::string();
            EXPECT_TRUE(got == c.before || got == c.after) << got.size() << " bytes";
            ASSERT_NO_FATAL_FAILURE(ExpectBystanders(fm));
            TMemoryStream again = Doc(c.after);
            EXPECT_EQ(fm.Save(again, c.path).Status, fmsDone);
            EXPECT_EQ(fm.Load(doc, c.path).Status, fmsDone);
            EXPECT_EQ(Text(doc), c.after);
        }
        EXPECT_GT(total, 2) << c.what;
    }
}

// Loading into bytes answers as loading into a stream does, whatever the
// document: plain, packed, above the ceiling, a folder, missing.
TEST_F(IFileManagerContainer, LoadingIntoBytesAnswersAsLoadingIntoAStream)
{
    Put("\\W\\plain.xml", std::string(9000, 'p'));
    Put("\\W\\F\\x.xml", "x");
    fm.Container()->SetCompressionLevel(zlibNormal);
    Put("\\W\\packed.xml", std::string(20000, 'k'));
    fm.Container()->SetCompressionLevel(sfsNone);
    const TReadCeiling ceiling{10000, "test document"};
    for (const char* path : {"\\W\\plain.xml", "\\W\\packed.xml", "\\W\\F", "\\W\\none.xml"}) {
        for (const TReadCeiling& c : {readceiling::kAnyStoredFile, ceiling}) {
            TMemoryStream stream;
            const TIFileMessage fromStream = fm.Load(stream, path, c);
            QByteArray bytes("left");
            const TIFileMessage fromBytes = fm.Load(bytes, path, c);
            EXPECT_EQ(fromBytes.Status, fromStream.Status) << path;
            EXPECT_EQ(fromBytes.Text, fromStream.Text) << path;
            if (fromStream.Status == fmsDone)
                EXPECT_EQ(bytes.toStdString(), Text(stream)) << path;
            else
                EXPECT_EQ(bytes, "left") << path;
        }
    }
}

// Listing folders takes their names from memory: no directory page is
// read, however many folders there are.
TEST_F(IFileManagerContainer, ListingFoldersReadsNothing)
{
    for (int i = 0; i < 50; ++i)
        Put(Q("\\W\\P" + std::to_string(i) + "\\P" + std::to_string(i) + ".xml"), "page");
    Put("\\W\\Pfile.xml", "not a folder");
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
    test::ScopedFaultyDisk disk;
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    const int reads = disk.faults.reads;
    QStringList folders;
    fm.FindFolders("\\W\\P*", "x", folders);
    EXPECT_EQ(disk.faults.reads, reads);
    EXPECT_EQ(folders.size(), 50);
    EXPECT_EQ(folders.first(), "xP0");
    EXPECT_FALSE(folders.contains("xPfile.xml"));
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
}

// Documents saved together and cut off at any write, every later write
// refused as in a crash, are each old or new, with no record whose folder
// is missing and no page owned twice or owned and free; the file layer that
// saw the failure reads them so and takes saves afterwards.
TEST(IFileManagerCrash, DocumentsSavedTogetherAndCutAtAnyWriteAreEachOldOrNew)
{
    struct Saved {
        QString path;
        std::string before, after;  // "" for no document
    };
    const std::vector<Saved> docs = {
        {"\\W\\A.xml", std::string(900, 'a'), std::string(30000, 'A')},
        {"\\W\\F\\G\\N1.xml", "", std::string(2500, '1')},
        {"\\W\\F\\N2.xml", "", std::string(300, '2')},
        {"\\W\\B.xml", std::string(20000, 'b'), std::string(100, 'B')},
        {"\\W\\N3.xml", "", std::string(5000, '3')},
    };
    QList<QPair<QString, QByteArray>> batch;
    for (const Saved& d : docs)
        batch.append({d.path, QByteArray::fromStdString(d.after)});
    auto oldOrNew = [&](TIFileManager& fm) {
        for (const Saved& d : docs) {
            TMemoryStream got;
            const TIFileMessage m = fm.Load(got, d.path);
            const std::string text = m.Status == fmsDone ? Text(got) : std::string();
            EXPECT_TRUE(text == d.before || text == d.after) << d.path.toStdString() << ": " << text.size() << " bytes";
        }
        ExpectBystanders(fm);
    };
    for (const int64_t kept : {int64_t(0), int64_t(kDefaultPageSize)}) {
        int total = 0;
        for (int n = -1; n < total; ++n) {
            SCOPED_TRACE("writes allowed " + std::to_string(n) + ", bytes of the next kept " + std::to_string(kept));
            TempDir dir;
            const std::string site = dir.file("site.qrz");
            {
                TIFileManager fm;
                ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
                for (int i = 0; i < 12; ++i) {
                    TMemoryStream other = Doc(std::string(size_t(500 + i * 700), char('a' + i)));
                    ASSERT_EQ(fm.Save(other, Q("\\W\\O" + std::to_string(i) + ".xml")).Status, fmsDone);
                    // Deleted records, whose slots new ones take.
                    TMemoryStream gone = Doc("gone");
                    ASSERT_EQ(fm.Save(gone, Q("\\W\\Gone\\" + std::to_string(i) + ".xml")).Status, fmsDone);
                }
                ASSERT_EQ(fm.DeleteDir("\\W\\Gone", true).Status, fmsDone);
                for (const Saved& d : docs)
                    if (!d.before.empty()) {
                        TMemoryStream before = Doc(d.before);
                        ASSERT_EQ(fm.Save(before, d.path).Status, fmsDone);
                    }
            }
            TIFileMessage m;
            const int writes = SaveCut(
                site, n, kept, [&](TIFileManager& fm) { m = fm.SaveAll(batch); },
                [&](TIFileManager& fm, test::DiskFaults& faults) {
                    // The file layer that saw the failure holds what the
                    // disk holds; one that said all was saved holds every
                    // document new.
                    faults.writeCalls = 0;
                    oldOrNew(fm);
                    for (const Saved& d : docs) {
                        TMemoryStream got;
                        if (m.Status == fmsDone && fm.Load(got, d.path).Status == fmsDone) {
                            EXPECT_EQ(Text(got), d.after) << d.path.toStdString();
                        }
                    }
                });
            if (n < 0) {
                total = writes;
                EXPECT_EQ(m.Status, fmsDone);
            }
            const test::ContainerReport report = test::CheckContainer(site);
            EXPECT_TRUE(report.ok()) << report.text();
            TIFileManager fm;
            ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
            oldOrNew(fm);
            // No record is there without its folder.
            const TDIRArray& items = fm.Container()->Directory().Items();
            for (int i = 0; i < items.ItemCount(); ++i) {
                const TDirBrief brief = items.Brief(i);
                if (brief.Deleted || brief.ParentItemNo == kRootItemNo)
                    continue;
                const TDirBrief folder = items.Brief(brief.ParentItemNo);
                EXPECT_TRUE(!folder.Deleted && folder.IsDirectory) << items.GetFullFilePath(i);
            }
            TMemoryStream got;
            EXPECT_EQ(fm.SaveAll(batch).Status, fmsDone);
            for (const Saved& d : docs) {
                ASSERT_EQ(fm.Load(got, d.path).Status, fmsDone);
                EXPECT_EQ(Text(got), d.after);
            }
        }
        EXPECT_GT(total, 5);
    }
}

TEST_F(IFileManagerContainer, StatusesAndTextsOfNamesFoldersAndCopies)
{
    Put("\\W\\a.xml", "A");
    Put("\\W\\b.xml", "B");
    Put("\\W\\F\\c.xml", "C");
    struct Case {
        const char* what;
        std::function<TIFileMessage()> run;
        uint8_t status;
        QString text;
    };
    const Case cases[] = {
        {"rename", [&] { return fm.Rename("\\W\\a.xml", "\\W\\r.xml"); }, fmsDone, "\\W\\a.xml is renamed to \\W\\r.xml"},
        {"rename a folder", [&] { return fm.Rename("\\W\\F", "\\W\\G"); }, fmsDone, "\\W\\F is renamed to \\W\\G"},
        {"rename missing", [&] { return fm.Rename("\\W\\none", "\\W\\x"); }, fmsFailed, "Failed to locate \\W\\none"},
        {"rename onto another", [&] { return fm.Rename("\\W\\r.xml", "\\W\\b.xml"); }, fmsFailed,
         "Failed to rename SFS \\W\\r.xml to \\W\\b.xml"},
        {"create folders", [&] { return fm.CreateDir("\\X\\Y\\Z"); }, fmsDone, "Created a directory, \\X\\Y\\Z"},
        {"create under a file", [&] { return fm.CreateDir("\\W\\b.xml\\Z"); }, fmsFailed,
         "Failed to create a directory, \\W\\b.xml\\Z"},
        {"copy file", [&] { return fm.CopyFile("\\W\\b.xml", "\\New\\Deep\\b2.xml"); }, fmsDone, ""},
        {"copy missing file", [&] { return fm.CopyFile("\\W\\none", "\\W\\x"); }, fmsFailed, "Failed to locate \\W\\none"},
        {"copy folder", [&] { return fm.CopyDir("\\W", "\\W2"); }, fmsDone, ""},
        {"copy missing folder", [&] { return fm.CopyDir("\\V", "\\V2"); }, fmsFailed, "Failed to locate \\V\\"},
        {"copy folder into itself", [&] { return fm.CopyDir("\\W", "\\w\\G\\W"); }, fmsFailed,
         "\"\\w\\G\\W\" lies inside the folder it copies"},
    };
    for (const Case& c : cases) {
        TIFileMessage m = c.run();
        EXPECT_EQ(m.Status, c.status) << c.what;
        EXPECT_EQ(m.Text, c.text) << c.what;
    }
    EXPECT_EQ(Get("\\W\\r.xml"), "A");
    EXPECT_EQ(Get("\\W\\G\\c.xml"), "C");
    EXPECT_EQ(Get("\\New\\Deep\\b2.xml"), "B");
    EXPECT_EQ(Get("\\W2\\G\\c.xml"), "C");
    EXPECT_EQ(Get("\\W2\\r.xml"), "A");
    EXPECT_FALSE(fm.DirExists("\\W\\G\\W"));

    EXPECT_EQ(fm.DeleteFile("\\W\\none").Status, fmsNotFound);
    EXPECT_EQ(fm.DeleteFile("\\W2\\r.xml").Status, fmsDone);
    EXPECT_FALSE(fm.FileExists("\\W2\\r.xml"));
    EXPECT_EQ(fm.DeleteDir("\\X\\Y\\Z", true).Status, fmsDone);
    EXPECT_EQ(fm.DeleteDir("\\X\\Y\\Z", true).Status, fmsNotFound);
    // A folder that is not empty stays without the recursive flag.
    EXPECT_EQ(fm.DeleteDir("\\W2", false).Status, fmsFailed);
    EXPECT_EQ(fm.DeleteDir("\\W2", true).Status, fmsDone);
    EXPECT_FALSE(fm.DirExists("\\W2"));
    EXPECT_EQ(Get("\\W\\G\\c.xml"), "C");
}

// What the store throws comes out of the door once, as a failure that says
// why in the user's words, never as a result that says nothing; and a
// transfer that worked says so.
TEST_F(IFileManagerContainer, AFailureInsideTheStoreComesOutWithItsReason)
{
    TempDir disk;
    Touch(disk.file("blocker"), "a file where a folder is wanted");
    Touch(disk.file("one.txt"), "single");
    Put("\\W\\a.xml", "A");
    TIFileManager onDisk;
    onDisk.SetWorkingDir(Q(disk.path()));
    struct Case {
        const char* what;
        std::function<TIFileMessage()> run;
        uint8_t status;
        const char* says;  // a part of the text
    };
    const Case cases[] = {
        {"import of a file that is not there", [&] { return fm.ImportFile(Q(disk.file("none.txt")), "\\In\\x"); },
         fmsFailed, "none.txt"},
        {"import under a name a website file cannot keep",
         [&] { return fm.ImportFile(Q(disk.file("one.txt")), QString("\\In\\arrow") + QChar(0x2192)); }, fmsFailed,
         "holds a character that a website file cannot keep"},
        {"import", [&] { return fm.ImportFile(Q(disk.file("one.txt")), "\\In\\One.txt"); }, fmsDone, ""},
        {"rename to such a name", [&] { return fm.Rename("\\W\\a.xml", QString("\\W\\arrow") + QChar(0x2192)); },
         fmsFailed, "holds a character"},
        {"export from disk into a file", [&] { return onDisk.ExportFile("one.txt", Q(disk.file("blocker/one.txt"))); },
         fmsFailed, "blocker"},
        {"export of a folder from disk into a file",
         [&] { return onDisk.ExportFolder(".", Q(disk.file("blocker/all"))); }, fmsFailed, "blocker"},
        {"copy on disk into a file", [&] { return onDisk.CopyFile("one.txt", "blocker\\two.txt"); }, fmsFailed,
         "blocker"},
        {"copy on disk", [&] { return onDisk.CopyFile("one.txt", "two.txt"); }, fmsDone, ""},
    };
    for (const Case& c : cases) {
        const TIFileMessage m = c.run();
        EXPECT_EQ(m.Status, c.status) << c.what << ": " << m.Text.toStdString();
        EXPECT_TRUE(m.Text.contains(QString::fromUtf8(c.says))) << c.what << ": " << m.Text.toStdString();
    }
    EXPECT_EQ(Get("\\In\\One.txt"), "single");
    EXPECT_EQ(test::readFileBytes(disk.file("two.txt")), Bytes("single"));
}

TEST_F(IFileManagerContainer, ImportAndExportFolders)
{
    TempDir disk;
    Touch(disk.file("pics/a.jpg"), "jpeg a");
    Touch(disk.file("pics/sub/b.png"), "png b");

    TIFileMessage m = fm.ImportFolder(Q(disk.file("pics")), "\\Website1");
    EXPECT_EQ(m.Status, fmsDone);
    EXPECT_EQ(m.Text, QStringLiteral("Imported 3 files.")); // two files and one folder entry
    EXPECT_EQ(Get("\\Website1\\pics\\sub\\b.png"), "png b");

    m = fm.ImportFolder(Q(disk.file("none")), "\\Website1");
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_EQ(m.Text, "Failed to locate " + Q(disk.file("none/")));

    Touch(disk.file("one.txt"), "single");
    EXPECT_EQ(fm.ImportFile(Q(disk.file("one.txt")), "\\In\\One.txt").Status, fmsDone);
    EXPECT_EQ(Get("\\In\\One.txt"), "single");

    TempDir out;
    m = fm.ExportFolder("\\Website1\\pics", Q(out.file("site")));
    EXPECT_EQ(m.Status, fmsDone);
    EXPECT_EQ(m.Text, QStringLiteral("2 files were(was) exported successfully."));
    EXPECT_EQ(test::readFileBytes(out.file("site/pics/sub/b.png")), Bytes("png b"));
    EXPECT_EQ(test::readFileBytes(out.file("site/pics/a.jpg")), Bytes("jpeg a"));

    m = fm.ExportFile("\\In\\One.txt", Q(out.file("files")));
    EXPECT_EQ(m.Status, fmsDone);
    EXPECT_EQ(m.Text, QStringLiteral("1 files were(was) exported successfully."));
    EXPECT_EQ(test::readFileBytes(out.file("files/One.txt")), Bytes("single"));

    // An export that fails says so, and which entry stopped it.
    Touch(out.file("clash/pics"), "a file where the folder goes");
    m = fm.ExportFolder("\\Website1\\pics", Q(out.file("clash")));
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_FALSE(m.Text.contains(QStringLiteral("successfully"))) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.startsWith(QStringLiteral("Export failed: "))) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.contains(QStringLiteral("pics"))) << m.Text.toStdString();

    m = fm.ExportFile("\\In\\none.txt", Q(out.file("files")));
    EXPECT_EQ(m.Status, fmsSourceNotFound);
    EXPECT_EQ(m.Text, QStringLiteral("Source file \\In\\none.txt was not found."));
    m = fm.ExportFolder("\\Nothing", Q(out.file("site")));
    EXPECT_EQ(m.Status, fmsSourceNotFound);
    EXPECT_EQ(m.Text, QStringLiteral("Source folder \\Nothing was not found."));
}

TEST_F(IFileManagerContainer, SearchAndReservations)
{
    Put("\\Website1\\P3\\P3.xml", "p");
    Put("\\Website1\\Layout.xml", "l");
    ASSERT_EQ(fm.CreateDir("\\Website1\\TH1").Status, fmsDone);
    QStringList folders;
    fm.FindFolders("\\Website1\\*.*", "\\Website1\\", folders);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"\\Website1\\P3", "\\Website1\\TH1"}));

    TIFileMessage m = fm.ReserveDir("\\Website1\\P", 9999);
    ASSERT_EQ(m.Status, fmsDone);
    int n = m.Text.toInt();
    EXPECT_TRUE(n >= 0 && n < 9999);
    EXPECT_TRUE(fm.DirExists("\\Website1\\P" + m.Text));

    m = fm.ReserveFile("\\Themes\\TH7\\Banner", ".jpg", 999);
    ASSERT_EQ(m.Status, fmsDone);
    EXPECT_TRUE(fm.FileExists("\\Themes\\TH7\\Banner" + m.Text + ".jpg"));
    EXPECT_EQ(Get("\\Themes\\TH7\\Banner" + m.Text + ".jpg"), "");

    FixedSource zero{0};
    fm.SetRandomSource(zero);
    EXPECT_EQ(fm.ReserveDir("\\New\\C", 0).Text, QStringLiteral("0"));
    EXPECT_TRUE(fm.DirExists("\\New\\C0"));
    m = fm.ReserveDir("\\New\\C", 0);
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_TRUE(m.Text.isEmpty());
    EXPECT_EQ(fm.ReserveFile("\\New\\C", ".xml", 0).Text, QStringLiteral("0"));
    m = fm.ReserveFile("\\New\\C", ".xml", 0);
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_TRUE(m.Text.isEmpty());
}

// Records the repair road as the program's progress window would see it.
struct ScriptedRepair : TIRepairObserver {
    std::vector<std::string> calls;
    void RepairStarted() override { calls.push_back("started"); }
    bool RepairProgress(double percent) override
    {
        calls.push_back("progress " + std::to_string(int(percent)));
        return percent >= 50;
    }
    void RepairFinished() override { calls.push_back("finished"); }
};

TEST_F(IFileManagerContainer, OnlyDamageWhileReadingStartsARepair)
{
    const std::string marker(3000, 'Q');
    Put("\\W\\good.xml", "fine");
    Put("\\W\\bad.xml", marker);
    ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);

    // Flip one byte of the stored document inside its data page.
    std::vector<uint8_t> bytes = test::readFileBytes(site);
    auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    ASSERT_NE(at, bytes.end());
    at[100] ^= 0x01;
    test::writeFileBytes(site, bytes);

    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    ScriptedRepair observer;
    std::vector<bool> strictFlags;
    fm.SetRepairObserver(&observer);
    fm.SetRepairFunction([&](TSingleFileSystem& sfs, std::string&, bool strict) {
        strictFlags.push_back(strict);
        bool cancel = false;
        sfs.OnProgress(sfs, 0, cancel);
        EXPECT_FALSE(cancel);
        sfs.OnProgress(sfs, 50, cancel);
        EXPECT_TRUE(cancel);
        return false;
    });

    // Wrong use is no damage.
    TMemoryStream doc = Doc("untouched");
    EXPECT_EQ(fm.Load(doc, "\\W").Status, fmsNotFound);
    EXPECT_EQ(fm.Load(doc, QString::fromUtf16(u"\\\u65e5.xml")).Status, fmsFailed);
    EXPECT_EQ(Get("\\W\\good.xml"), "fine");
    EXPECT_TRUE(observer.calls.empty());

    TIFileMessage m = fm.Load(doc, "\\W\\bad.xml");
    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_EQ(Text(doc), "untouched");
    EXPECT_EQ(strictFlags, std::vector<bool>{false});
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"started", "progress 0", "progress 50", "finished"}));
    EXPECT_FALSE(fm.Container()->OnProgress);
}

// Every change through the file layer is listed since a mark, as store
// paths from the root; what the layer cannot vouch for is said so.
TEST_F(IFileManagerContainer, ChangesSinceAMarkAreListed)
{
    Put("\\W\\P1\\P1.xml", "one");
    const TChangeMark mark = fm.ChangeMark();
    QStringList changed;
    ASSERT_TRUE(fm.ChangedSince(mark, changed));
    EXPECT_TRUE(changed.isEmpty());

    // Reading changes nothing; every kind of writing does, also one that
    // fails, and a reservation names what it made.
    TMemoryStream doc;
    (void)fm.Load(doc, "\\W\\P1\\P1.xml");
    fm.FileExists("\\W\\P1\\P1.xml");
    Put("W/P2/P2.xml", "two");
    (void)fm.CopyFile("\\W\\P1\\P1.xml", "\\W\\P3\\P3.xml");
    (void)fm.Rename("\\W\\P3", "\\W\\P4");
    (void)fm.DeleteFile("\\W\\P2\\P2.xml");
    (void)fm.DeleteDir("\\W\\P9\\", true);
    (void)fm.CreateDir("\\W\\P5");
    fm.SetRandomSource([] { return 7u; });
    ASSERT_EQ(fm.ReserveDir("\\W\\P1\\C", 99).Text, "7");
    ASSERT_TRUE(fm.ChangedSince(mark, changed));
    EXPECT_EQ(changed, QStringList({"\\W\\P2\\P2.xml", "\\W\\P3\\P3.xml", "\\W\\P3", "\\W\\P4",
                                    "\\W\\P2\\P2.xml", "\\W\\P9", "\\W\\P5", "\\W\\P1\\C7"}));

    // A later mark sees only what came after it.
    const TChangeMark later = fm.ChangeMark();
    Put("\\W\\P1\\P1.xml", "again");
    ASSERT_TRUE(fm.ChangedSince(later, changed));
    EXPECT_EQ(changed, QStringList({"\\W\\P1\\P1.xml"}));

    // More changes than are kept, the container opened again, or a disk
    // folder (which others change too): nothing can be vouched for.
    for (uint64_t i = 0; i < TChangeJournal::Kept; ++i)
        (void)fm.DeleteFile("\\W\\none");
    EXPECT_FALSE(fm.ChangedSince(later, changed));
    const TChangeMark beforeReopening = fm.ChangeMark();
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_FALSE(fm.ChangedSince(beforeReopening, changed));
    EXPECT_TRUE(fm.ChangedSince(fm.ChangeMark(), changed));
    fm.SetWorkingDir(Q(dir.path()));
    EXPECT_FALSE(fm.ChangedSince(fm.ChangeMark(), changed));
}

// A compressed stored file whose blocks don't unpack (any codec) is reported
// as that and starts no repair: the container gave back what was stored. A
// plain document that merely begins with the compressed-file magic loads as
// it is.
TEST_F(IFileManagerContainer, CompressedFilesThatDontUnpackAreReportedNotRepaired)
{
    ScriptedRepair observer;
    fm.SetRepairObserver(&observer);
    int repairs = 0;
    fm.SetRepairFunction([&](TSingleFileSystem&, std::string&, bool) {
        ++repairs;
        return false;
    });
    const std::vector<uint8_t> text = [] {
        std::vector<uint8_t> t;
        for (int i = 0; i < 20000; ++i)
            t.push_back(uint8_t("kavro website "[i % 14]));
        return t;
    }();
    for (TSFSCompressionLevel level : {sfsNone, zlibNormal, bzipNormal, ppmNormal}) {
        SCOPED_TRACE(int(level));
        const std::string name = "\\packed" + std::to_string(int(level)) + ".xml";
        TSingleFileSystem& sfs = *fm.Container();
        if (level == sfsNone) {
            // The copy level in block form, as other software leaves it.
            TSFSCompressedFileHeader h{};
            std::memcpy(h.Magic, kCompressedMagic, 4);
            h.BlockSize = 1048576;
            h.Version = kCompressedVersion;
            { TSFSUserFileStream(&sfs, name, fmCreate, "", "", "").WriteBuffer(&h, sizeof h); }
            TSFSAdvancedFileStream s(&sfs, name, fmOpenReadWrite, "", "", "", sfsNone);
            s.WriteBuffer(text.data(), int64_t(text.size()));
        } else {
            TSFSFileStream s(&sfs, name, fmCreate, "", "", "", level);
            s.WriteBuffer(text.data(), int64_t(text.size()));
        }
        std::vector<uint8_t> stored;
        {
            TSFSUserFileStream raw(&sfs, name, fmOpenRead, "", "", "");
            stored.resize(size_t(raw.GetSize()));
            raw.ReadBuffer(stored.data(), int64_t(stored.size()));
        }
        ASSERT_GT(stored.size(), 160u);
        TMemoryStream whole;
        ASSERT_EQ(fm.Load(whole, Q(name)).Status, fmsDone);
        EXPECT_EQ(whole.Bytes(), text);

        // A byte of the packed data changed and stored back through the
        // container, so that its pages are sound.
        stored[128 + 16 + 20] ^= 0x5A;
        { TSFSUserFileStream(&sfs, name, fmCreate, "", "", "").WriteBuffer(stored.data(), int64_t(stored.size())); }
        TMemoryStream doc = Doc("untouched");
        const TIFileMessage m = fm.Load(doc, Q(name));
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_EQ(m.Text, "\"" + Q(name) + "\" is damaged: its packed data cannot be unpacked.");
        EXPECT_EQ(Text(doc), "untouched");
    }
    EXPECT_EQ(repairs, 0);
    EXPECT_TRUE(observer.calls.empty());

    std::string plain = "AACS is how this note starts, and it is no compressed file: ";
    plain += std::string(400, '.');
    Put("\\note.txt", plain);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Get("\\note.txt"), plain);
    EXPECT_EQ(repairs, 0);
}

// The repair road end to end: a byte flipped in a data page of one document
// makes its Load fail and the container is rebuilt while the observer
// watches; the other documents keep their contents, attributes and times.
// An observer that cancels leaves the container byte for byte as it was. A
// timer that loads the damaged document from inside the progress window's
// event processing starts no second repair.
TEST(IFileManagerRepair, DamagedDocumentRepairedWhileTheObserverWatches)
{
    struct Script : TIRepairObserver {
        TIFileManager* fm = nullptr;
        std::string site;
        int cancelAt = 0;  // progress call that answers cancel; 0: none
        int started = 0, finished = 0;
        std::vector<double> progress;
        std::vector<uint8_t> nestedStatus;
        std::vector<uint8_t> atStart;  // the container as the repair found it
        void RepairStarted() override
        {
            ++started;
            atStart = test::readFileBytes(site);
        }
        bool RepairProgress(double percent) override
        {
            progress.push_back(percent);
            // A load opens the file and so changes the container: only
            // where the result is not compared byte for byte.
            if (progress.size() == 2 && cancelAt == 0) {
                TMemoryStream doc;
                nestedStatus.push_back(fm->Load(doc, "\\Website1\\P2\\P2.xml").Status);
                // A save timer firing now must not change the file being copied.
                TMemoryStream late = Doc("<late/>");
                nestedStatus.push_back(fm->Save(late, "\\Website1\\P1\\P1.xml").Status);
                nestedStatus.push_back(fm->DeleteFile("\\Website1\\Website1.xml").Status);
            }
            return int(progress.size()) == cancelAt;
        }
        void RepairFinished() override { ++finished; }
        std::vector<TIRepairLoss> losses;
        QString kept;
        void RepairLosses(TIFileManager& files, const std::vector<TIRepairLoss>& lost, const QString& original) override
        {
            EXPECT_EQ(&files, fm);
            losses = lost;
            kept = original;
        }
    };
    const std::string marker(3 * 4064, 'M');
    const std::map<QString, std::string> docs{
        {"\\Website1\\Website1.xml", "<website/>"},
        {"\\Website1\\P1\\P1.xml", "<page number=\"1\"/>"},
        {"\\Website1\\P1\\C3\\C3.xml", "<control/>"},
        {"\\Website1\\P2\\P2.xml", marker},
        {"\\Themes\\TH1\\TH1.xml", std::string(4064, 't')},
    };
    const QString damaged = "\\Website1\\P2\\P2.xml";

    for (int cancelAt : {0, 1, 3}) {
        SCOPED_TRACE(cancelAt);
        TempDir dir;
        const std::string site = dir.file("site.qrz");
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
        uint64_t time = 131000000000000000ULL;
        for (const auto& [path, text] : docs) {
            TMemoryStream doc = Doc(text);
            ASSERT_EQ(fm.Save(doc, path).Status, fmsDone);
            TDIRManager& dirs = fm.Container()->Directory();
            const int item = dirs.FindByName(path.toStdString());
            TDirectoryElement r;
            dirs.ReadItem(item, r);
            r.Attr = faArchive | faReadOnly;
            r.CreationTime = time += 1000;
            r.LastWriteTime = time + 1;
            r.LastAccessTime = time + 2;
            dirs.WriteItem(item, r);
        }
        ASSERT_EQ(fm.SetWorkingSFS("").Status, fmsDone);
        std::vector<uint8_t> bytes = test::readFileBytes(site);
        auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.begin() + 3000);
        ASSERT_NE(at, bytes.end());
        at[100] ^= 0x01;
        test::writeFileBytes(site, bytes);
        ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);

        std::map<QString, TDirectoryElement> before;
        for (const auto& [path, text] : docs) {
            TDIRManager& dirs = fm.Container()->Directory();
            dirs.ReadItem(dirs.FindByName(path.toStdString()), before[path]);
        }
        Script script;
        script.fm = &fm;
        script.site = site;
        script.cancelAt = cancelAt;
        fm.SetRepairObserver(&script);

        // A cancelled repair leaves the load failed; a finished one reads
        // the document from the rebuilt container, where its damaged page
        // was kept as read, and names it.
        TMemoryStream doc = Doc("untouched");
        const TIFileMessage first = fm.Load(doc, damaged);
        if (cancelAt) {
            EXPECT_EQ(first.Status, fmsFailed);
            EXPECT_EQ(Text(doc), "untouched");
            EXPECT_TRUE(script.losses.empty());
        } else {
            EXPECT_EQ(first.Status, fmsDone);
            EXPECT_EQ(Text(doc).size(), marker.size());
            ASSERT_EQ(script.losses.size(), 1u);
            EXPECT_EQ(script.losses[0].Path, damaged);
            EXPECT_EQ(script.losses[0].Reason, "part of it was damaged; what could be read was kept");
        }
        EXPECT_EQ(script.started, 1);
        EXPECT_EQ(script.finished, 1);
        ASSERT_FALSE(script.progress.empty());
        EXPECT_EQ(script.progress.front(), 0);
        EXPECT_TRUE(std::is_sorted(script.progress.begin(), script.progress.end()));
        EXPECT_EQ(script.nestedStatus, std::vector<uint8_t>(cancelAt ? 0 : 3, fmsFailed));
        // A finished repair keeps the damaged original beside the website
        // file and says where; a cancelled one leaves nothing beside it.
        std::vector<std::string> onDisk;
        for (const auto& e : fs::directory_iterator(dir.path()))
            onDisk.push_back(e.path().filename().string());
        std::sort(onDisk.begin(), onDisk.end());
        if (cancelAt) {
            EXPECT_EQ(onDisk, std::vector<std::string>{"site.qrz"});
            EXPECT_TRUE(script.kept.isEmpty());
        } else {
            EXPECT_EQ(onDisk, (std::vector<std::string>{"site.qrz", "site.qrz.damaged"}));
            EXPECT_EQ(script.kept.toStdString(), site + ".damaged");
            EXPECT_EQ(test::readFileBytes(site + ".damaged"), script.atStart);
        }

        if (cancelAt) {
            EXPECT_EQ(int(script.progress.size()), cancelAt);
            EXPECT_LT(script.progress.back(), 100);
            (void)fm.SetWorkingSFS("");
            EXPECT_EQ(test::readFileBytes(site), script.atStart);
            continue;
        }
        EXPECT_EQ(script.progress.back(), 100);
        for (const auto& [path, text] : docs) {
            if (path == damaged)
                continue;
            SCOPED_TRACE(path.toStdString());
            TDIRManager& dirs = fm.Container()->Directory();
            TDirectoryElement now;
            dirs.ReadItem(dirs.FindByName(path.toStdString()), now);
            EXPECT_EQ(now.Attr, before[path].Attr);
            EXPECT_EQ(FILETIME(now.CreationTime), FILETIME(before[path].CreationTime));
            EXPECT_EQ(FILETIME(now.LastWriteTime), FILETIME(before[path].LastWriteTime));
            EXPECT_EQ(FILETIME(now.LastAccessTime), FILETIME(before[path].LastAccessTime));
            TMemoryStream loaded;
            EXPECT_EQ(fm.Load(loaded, path).Status, fmsDone);
            EXPECT_EQ(Text(loaded), text);
        }
        // The damaged page was kept as read: the document loads again, with
        // the one flipped byte.
        TMemoryStream again;
        EXPECT_EQ(fm.Load(again, damaged).Status, fmsDone);
        const std::string loaded = Text(again);
        ASSERT_EQ(loaded.size(), marker.size());
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), 'M' ^ 0x01), 1);
        // The repaired container is still this file layer's alone.
        TIFileManager other;
        EXPECT_EQ(other.SetWorkingSFS(Q(site)).Status, fmsFailed);
    }
}

// Without an observer of its own a file layer shows its repair through the
// one the installed factory makes, and frees it afterwards.
TEST(IFileManagerRepair, FactoryMakesTheObserverOfEachRepair)
{
    struct Counting : TIRepairObserver {
        std::vector<std::string>& calls;
        explicit Counting(std::vector<std::string>& c) : calls(c) {}
        ~Counting() override { calls.push_back("freed"); }
        void RepairStarted() override { calls.push_back("started"); }
        bool RepairProgress(double percent) override
        {
            if (percent == 100)
                calls.push_back("100");
            return false;
        }
        void RepairFinished() override { calls.push_back("finished"); }
    };
    std::vector<std::string> calls;
    TIFileManager::SetRepairObserverFactory([&] { return std::make_unique<Counting>(calls); });
    TempDir dir;
    const std::string site = dir.file("site.qrz");
    const std::string marker(2000, 'Z');
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    TMemoryStream doc = Doc(marker);
    ASSERT_EQ(fm.Save(doc, "\\a.xml").Status, fmsDone);
    (void)fm.SetWorkingSFS("");
    std::vector<uint8_t> bytes = test::readFileBytes(site);
    std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end())[7] ^= 0x01;
    test::writeFileBytes(site, bytes);
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    EXPECT_EQ(fm.Load(doc, "\\a.xml").Status, fmsDone);
    TIFileManager::SetRepairObserverFactory(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"started", "100", "finished", "freed"}));
}

// A listing in which a load finds damage and the container is rebuilt goes
// on over the rebuilt container: every page folder is given once, and a
// closed search of the old engine closes nothing of the new one.
TEST(IFileManagerRepair, AListingGoesOnAcrossARepair)
{
    TempDir dir;
    const std::string site = dir.file("site.qrz");
    const std::string marker(2000, 'Z');
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);
    for (int n = 1; n <= 6; ++n) {
        TMemoryStream doc = Doc(n == 2 ? marker : "<page/>");
        ASSERT_EQ(fm.Save(doc, Q("\\Website1\\P" + std::to_string(n) + "\\P" + std::to_string(n) + ".xml")).Status,
                  fmsDone);
    }
    (void)fm.SetWorkingSFS("");
    std::vector<uint8_t> bytes = test::readFileBytes(site);
    std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end())[7] ^= 0x01;
    test::writeFileBytes(site, bytes);
    ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone);

    std::vector<std::string> listed;
    TIFileSearchRec rec;
    for (int found = fm.FindFirst("\\Website1\\*", 16, rec); found == 0; found = fm.FindNext(rec)) {
        listed.push_back(rec.Name.toStdString());
        TMemoryStream doc;
        const QString page = "\\Website1\\" + rec.Name + "\\" + rec.Name + ".xml";
        EXPECT_EQ(fm.Load(doc, page).Status, fmsDone) << page.toStdString();
    }
    fm.FindClose(rec);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P6"}));
    EXPECT_TRUE(fs::exists(site + ".damaged"));

    // A search begun on the rebuilt container still works after the close.
    TIFileSearchRec again;
    EXPECT_EQ(fm.FindFirst("\\Website1\\P3", 16, again), 0);
    fm.FindClose(again);
}

} // namespace
} // namespace kavro
