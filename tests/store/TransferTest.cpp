// Import from and export to disk folders.
#include "store/SingleFileSystem.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/DiskFiles.h"
#include "store/SFSFileStreams.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/FaultyDisk.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {
namespace {

namespace fs = std::filesystem;
using test::bytePattern;
using test::Sfs;
using test::TempDir;

void put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Creating the parent folders first lets a test name a file deep in folders that don't exist
    // yet, as with "pics/sub/c.jpg" or "in/d/inside".
    fs::create_directories(fs::path(path).parent_path());
    test::writeFileBytes(path, bytes);
}

std::vector<uint8_t> load(TSingleFileSystem& sfs, const std::string& name)
{
    // The file is opened for reading with no password. A file stored with a password would not
    // read here.
    TSFSFileStream s(&sfs, name, fmOpenRead, "", "", "", sfsNone);
    // The buffer is sized from the stream's own length, so one ReadBuffer call fetches the whole
    // file.
    std::vector<uint8_t> out(static_cast<size_t>(s.GetSize()));
    s.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

void store(TSingleFileSystem& sfs, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // fmCreate makes the file or replaces an existing one of that name, and the stream closes when
    // it leaves scope.
    TSFSFileStream s(&sfs, name, fmCreate, "", "", "", sfsNone);
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// Every path below a folder, relative, sorted.
std::vector<std::string> tree(const std::string& root)
{
    std::vector<std::string> out;
    // A folder gets a trailing "/", so empty folders still appear and a folder is never confused
    // with a file of the same name. is_directory follows links, so a link to a folder is listed
    // with "/" but not entered. Sorting removes any dependence on the order the iterator walks in.
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

bool problemNamed(const TSingleFileSystem& sfs, const std::string& tail)
{
    // Matching is on the end of the name only, because reported names carry a path before the
    // entry, as in "site/sub/" or "\site\a/b".
    for (const auto& p : sfs.TransferProblems)
        if (p.Name.size() >= tail.size() && p.Name.compare(p.Name.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

void setMtime(const std::string& path, time_t when)
{
    // Both times carry half a second, so the export check must allow for fractions being dropped
    // or rounded. lutimes sets the time of a link itself rather than its target.
    const struct timeval times[2] = {{when, 500000}, {when, 500000}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

TEST(Transfer, OddNamesTreeRoundTripsThroughAContainer)
{
    // A fixed zone with daylight-saving rules makes the local time of every test time known,
    // whatever the machine's own zone is.
    test::ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    TempDir work;
    const std::string src = work.file("site tree");
    const std::string longName(255, 'L');  // the longest name the disk takes
    // The loop adds d1 to d9 after d0, giving ten nested folders with bottom.bin inside the last.
    std::string deep = "d0";
    for (int i = 1; i < 10; ++i)
        deep += "/d" + std::to_string(i);
    struct File {
        std::string path;
        size_t size;
    };
    // The sizes 4063, 4064 and 4065 sit one below, at and one above the same figure, and 1048577
    // is one byte over 1 MiB. The UTF-8 name is checked further down in single-byte form.
    const File files[] = {
        {"with space.txt", 10},   {"a.b.c", 1},         {"noext", 0},          {".hidden", 4063},
        {"caf\xC3\xA9 \xC3\xB1o\xC3\xAB.txt", 4064},    {longName, 4065},      {deep + "/bottom.bin", 1048577},
        {"sub/readonly.txt", 33}, {"sub/x/y.z", 7},
    };
    // Each file gets its own pattern seed, so contents swapped between files would make the diff
    // fail.
    int n = 0;
    for (const File& f : files)
        put(DiskJoin(src, f.path), bytePattern(f.size, uint8_t(++n)));
    // A folder with nothing in it must survive both directions; the tree comparison sees it
    // through its trailing "/".
    fs::create_directories(src + "/empty folder");
    // Each file's time is 3601 seconds after the previous one, so every file has a different time.
    time_t when = 1300000000;
    for (const File& f : files)
        setMtime(DiskJoin(src, f.path), when += 3601);
    ::chmod((src + "/sub/readonly.txt").c_str(), 0444);

    const std::string container = work.file("site.qrz");
    {
        // The container is closed at the end of this block, before CheckContainer reads the file.
        TSingleFileSystem sfs(container, fmCreate, "", "", "", sfsNone);
        std::vector<double> progress;
        sfs.OnProgress = [&](TSingleFileSystem&, double p, bool&) { progress.push_back(p); };
        // 9 files and 13 folders: empty folder, sub, sub/x, d0 to d9.
        EXPECT_EQ(sfs.ImportFolder(src, "\\Website1", true, omAlways, false), 22);
        // The count covers the entries below "site tree", not "site tree" itself, even though that
        // folder is created under \Website1.
        EXPECT_TRUE(sfs.TransferProblems.empty());
        EXPECT_FALSE(sfs.TransferFailed);
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        // Importing leaves the current directory where it was.
        EXPECT_EQ(sfs.GetCurrentDir(), "\\");
        // A leading dot becomes faHidden, and the 0444 mode from chmod becomes faReadOnly, each on
        // top of faArchive.
        EXPECT_EQ(sfs.FileGetAttr("\\Website1\\site tree\\.hidden"), faArchive | faHidden);
        EXPECT_EQ(sfs.FileGetAttr("\\Website1\\site tree\\sub\\readonly.txt"), faArchive | faReadOnly);
        // Each two-byte UTF-8 sequence in the disk name becomes one byte in the container name.
        EXPECT_TRUE(sfs.FileExists("\\Website1\\site tree\\caf\xE9 \xF1o\xEB.txt"));
    }
    const test::ContainerReport report = test::CheckContainer(container);
    // Once closed, the container must pass the page-map check with no leaked pages.
    EXPECT_TRUE(report.ok() && report.leaked.empty()) << report.text();

    TSingleFileSystem sfs(container, 0x12, "", "", "", sfsNone);
    const std::string out = work.file("out");
    std::set<std::string> names;
    sfs.OnFileProgress = [&](TSingleFileSystem&, double, const std::string& name) { names.insert(name); };
    // Export counts files only, so it gives 9 here where import counted 22 entries including
    // folders.
    EXPECT_EQ(sfs.ExportFolder("\\Website1\\site tree", out, true, omAlways), 9);
    EXPECT_TRUE(sfs.TransferProblems.empty());
    EXPECT_EQ(names.size(), 9u);
    // File-progress names are relative to the exported folder and use "/".
    EXPECT_EQ(names.count("sub/readonly.txt"), 1u);
    // diff -r returns 0 only when every file matches byte for byte and no entry exists on one side
    // only.
    EXPECT_EQ(std::system(("diff -r '" + src + "' '" + out + "/site tree'").c_str()), 0);
    EXPECT_EQ(tree(src), tree(out + "/site tree"));
    for (const File& f : files) {
        struct stat a {}, b {};
        ASSERT_EQ(::stat(DiskJoin(src, f.path).c_str(), &a), 0);
        ASSERT_EQ(::stat(DiskJoin(out + "/site tree", f.path).c_str(), &b), 0);
        // Two seconds of slack covers the half-second fraction set by setMtime.
        EXPECT_LE(std::abs(double(a.st_mtime - b.st_mtime)), 2.0) << f.path;
        // Only the owner-write bit is compared: a read-only file in the container must come back
        // without it.
        EXPECT_EQ(a.st_mode & S_IWUSR, b.st_mode & S_IWUSR) << f.path;
    }
}

TEST(Transfer, ImportAndExportCountAsTheyList)
{
    TempDir work;
    put(work.file("pics/a.jpg"), {1});
    put(work.file("pics/b.jpg"), {2});
    put(work.file("pics/sub/c.jpg"), {3});
    Sfs c;
    // Four entries are counted: a.jpg, b.jpg, sub and c.jpg. The imported "pics" folder itself is
    // not counted.
    EXPECT_EQ(c.sfs->ImportFolder(work.file("pics"), "\\Website1", true, omAlways, false), 4);
    EXPECT_EQ(load(*c.sfs, "\\Website1\\pics\\sub\\c.jpg"), std::vector<uint8_t>{3});
    // Without subfolders only the files of the folder itself.
    EXPECT_EQ(c.sfs->ImportFiles(work.file("pics/*.jpg"), "\\flat", faAnyFile, false, omAlways, false), 2);

    const std::string out = work.file("out");
    EXPECT_EQ(c.sfs->ExportFolder("\\Website1\\pics", out, true, omAlways), 3);
    EXPECT_EQ(tree(out), (std::vector<std::string>{"pics/", "pics/a.jpg", "pics/b.jpg", "pics/sub/", "pics/sub/c.jpg"}));
    // ExportFiles writes the matched files straight into the target, with no "pics" folder around
    // them.
    EXPECT_EQ(c.sfs->ExportFiles("\\Website1\\pics\\*.jpg", work.file("flat"), faAnyFile, false, omAlways), 2);
    EXPECT_EQ(tree(work.file("flat")), (std::vector<std::string>{"a.jpg", "b.jpg"}));

    // omNever keeps what is there and still counts it.
    put(out + "/pics/a.jpg", {9});
    // a.jpg is kept as it is on disk, yet the count is still 3.
    EXPECT_EQ(c.sfs->ExportFolder("\\Website1\\pics", out, true, omNever), 3);
    EXPECT_EQ(test::readFileBytes(out + "/pics/a.jpg"), std::vector<uint8_t>{9});

    // omPrompt asks, with the disk name first, and skips unless told.
    std::vector<std::string> asked;
    c.sfs->OnOverwritePrompt = [&](TSingleFileSystem&, const std::string& existing, const std::string& incoming,
                                   bool& overwrite) {
        asked.push_back(existing + " <- " + incoming);
        // Only b.jpg gets overwrite set. a.jpg and sub/c.jpg, already on disk from the first
        // export, are asked about and skipped.
        overwrite = existing.find("b.jpg") != std::string::npos;
    };
    put(out + "/pics/b.jpg", {9});
    EXPECT_EQ(c.sfs->ExportFolder("\\Website1\\pics", out, true, omPrompt), 3);
    EXPECT_EQ(test::readFileBytes(out + "/pics/a.jpg"), std::vector<uint8_t>{9});
    EXPECT_EQ(test::readFileBytes(out + "/pics/b.jpg"), std::vector<uint8_t>{2});
    EXPECT_EQ(asked.size(), 3u);
    // For export, the name already there is the disk name relative to the target, and the incoming
    // one is the container path.
    EXPECT_EQ(asked[0], "a.jpg <- \\Website1\\pics\\a.jpg");

    // Import the other way: the container name first.
    asked.clear();
    put(work.file("pics/a.jpg"), {7});
    EXPECT_EQ(c.sfs->ImportFolder(work.file("pics"), "\\Website1", true, omPrompt, false), 4);
    EXPECT_EQ(asked.size(), 3u);
    // For import the order reverses: the container's relative name first, then the full disk path.
    EXPECT_EQ(asked[0], "a.jpg <- " + work.file("pics/a.jpg"));
    // a.jpg keeps its old byte because the handler refused to overwrite it.
    EXPECT_EQ(load(*c.sfs, "\\Website1\\pics\\a.jpg"), std::vector<uint8_t>{1});

    // The progress observer can stop a transfer after the entry in hand.
    c.sfs->OnProgress = [](TSingleFileSystem&, double p, bool& cancel) { cancel = p > 0; };
    EXPECT_EQ(c.sfs->ImportFolder(work.file("pics"), "\\again", true, omAlways, false), 1);
    EXPECT_EQ(c.sfs->ExportFolder("\\Website1\\pics", work.file("stopped"), true, omAlways), 3);
    // Only the first file reached the disk before the cancel took effect.
    EXPECT_EQ(tree(work.file("stopped")), (std::vector<std::string>{"pics/", "pics/a.jpg"}));
}

TEST(Transfer, MissingSourcesTransferNothing)
{
    TempDir work;
    Sfs c;
    c.sfs->CreateDir("\\keep");
    // The current directory is set first so the check below can see whether a failed import
    // changes it.
    c.sfs->SetCurrentDir("\\keep");
    EXPECT_EQ(c.sfs->ImportFiles(work.file("none/*.*"), "\\Website1", faAnyFile, true, omAlways, false), 0);
    EXPECT_EQ(c.sfs->GetCurrentDir(), "\\keep");
    EXPECT_EQ(c.sfs->ImportFolder(work.file("none"), "\\Website1", true, omAlways, false), 0);
    EXPECT_EQ(c.sfs->ExportFolder("\\none", work.file("out"), true, omAlways), 0);
    EXPECT_EQ(c.sfs->ExportFiles("\\none\\*.*", work.file("out"), faAnyFile, true, omAlways), 0);
}

// Names that cannot cross, and names that would lead outside the target,
// are left out and reported; everything else arrives.
TEST(Transfer, HostileDiskNamesStayOutOfTheContainer)
{
    TempDir work;
    const std::string src = work.file("in");
    // On disk this is one name containing backslashes. In the container those would read as steps
    // up out of the target.
    put(src + "/..\\..\\x", {1});
    put(src + "/good", {2});
    put(src + "/Twin.txt", {3});
    // These two names differ only in case. The container keeps TWIN.TXT and reports Twin.txt, so
    // it treats them as the same name.
    put(src + "/TWIN.TXT", {4});
    // "*" is a wildcard character and is refused as part of a name.
    put(src + "/star*", {5});
    put(src + "/euro\xE2\x82\xAC", {6});    // converts: the euro sign has a Windows-1252 byte
    put(src + "/arrow\xE2\x86\x92", {7});   // no Windows-1252 form
    put(src + std::string("/bad\xFF"), {8});  // not UTF-8
    // secret lies behind "folder link" and must not be imported through it.
    put(work.file("outside/secret"), {9});
    ::symlink("/", (src + "/root link").c_str());
    ::symlink(work.file("outside").c_str(), (src + "/folder link").c_str());
    ::mkfifo((src + "/pipe").c_str(), 0600);

    Sfs c;
    // Three files arrive: good, TWIN.TXT and the converted euro name. Links, the pipe and every
    // refused name are left out.
    EXPECT_EQ(c.sfs->ImportFolder(src, "\\", true, omAlways, false), 3);
    std::vector<std::string> names;
    TSearchRec rec;
    for (int r = c.sfs->FindFirst("\\in\\*.*", faAnyFile, rec); r == 0; r = c.sfs->FindNext(rec))
        names.push_back(rec.Name);
    c.sfs->FindClose(rec);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TWIN.TXT", "euro\x80", "good"}));
    EXPECT_FALSE(c.sfs->FileExists("\\x"));
    for (const char* tail : {"x", "Twin.txt", "star*", "arrow\xE2\x86\x92", "bad\xFF", "root link", "folder link",
                             "pipe"})
        EXPECT_TRUE(problemNamed(*c.sfs, tail)) << tail;
    // There is exactly one problem for each of the eight refused entries, with no duplicates.
    EXPECT_EQ(c.sfs->TransferProblems.size(), 8u);
}

TEST(Transfer, HostileContainerNamesStayInsideTheTarget)
{
    TempDir work;
    Sfs c;
    c.sfs->ForceDirectories("\\site\\sub");
    store(*c.sfs, "\\site\\ok", {1});
    store(*c.sfs, "\\site\\sub\\inner", {2});
    // Records as a damaged or hostile container may hold them.
    for (const char* bad : {"..", "a/b", "..\\..\\evil", "."}) {
        store(*c.sfs, "\\site\\placeholder", {3});
        const int item = c.sfs->Directory().FindByName("\\site\\placeholder");
        TDirectoryElement rec;
        c.sfs->Directory().ReadItem(item, rec);
        SetFileName(bad, rec);
        // After four passes, \site holds records named "..", "a/b", "..\..\evil" and ".", beside
        // ok and sub.
        c.sfs->Directory().WriteItem(item, rec);
    }
    const std::string out = work.file("out");
    // A link in the target where a folder of the container goes.
    fs::create_directories(out + "/site");
    fs::create_directories(work.file("elsewhere"));
    ::symlink(work.file("elsewhere").c_str(), (out + "/site/sub").c_str());

    EXPECT_EQ(c.sfs->ExportFolder("\\site", out, true, omAlways), 2);
    // The whole work folder is compared, so any file written outside out/site would show up.
    // elsewhere stays empty, proving that inner was not written through the link.
    EXPECT_EQ(tree(work.path()), (std::vector<std::string>{"elsewhere/", "out/", "out/site/", "out/site/ok",
                                                           "out/site/sub/"}));
    // The link is reported under its target-relative path with a trailing "/", and "a/b" under its
    // container path.
    EXPECT_TRUE(problemNamed(*c.sfs, "site/sub/"));
    EXPECT_TRUE(problemNamed(*c.sfs, "\\site\\a/b"));
}

TEST(Transfer, NameClashesBetweenFilesAndFoldersAreSkipped)
{
    TempDir work;
    const std::string src = work.file("in");
    put(src + "/x", {1});              // a folder x waits in the container
    put(src + "/d/inside", {2});       // a file d waits in the container
    put(src + "/fine", {3});
    Sfs c;
    c.sfs->ForceDirectories("\\in\\x");
    store(*c.sfs, "\\in\\d", {9});
    // An empty destination imports "in" at the container root, beside the existing \in folder.
    EXPECT_EQ(c.sfs->ImportFolder(src, "", true, omAlways, false), 4);
    EXPECT_TRUE(problemNamed(*c.sfs, "in/x"));
    EXPECT_TRUE(problemNamed(*c.sfs, "in/d/"));
    // Clashes are reported as problems but do not count as a failed transfer.
    EXPECT_FALSE(c.sfs->TransferFailed);
    // The file d in the container keeps its contents, and the disk folder d is not merged into it.
    EXPECT_EQ(load(*c.sfs, "\\in\\d"), std::vector<uint8_t>{9});
    EXPECT_EQ(load(*c.sfs, "\\in\\fine"), std::vector<uint8_t>{3});

    // And on the way out: a folder on disk where a file goes.
    const std::string out = work.file("out");
    // A folder on disk stands where the file "fine" would be written.
    fs::create_directories(out + "/in/fine");
    EXPECT_EQ(c.sfs->ExportFolder("\\in", out, true, omAlways), 2);
    EXPECT_TRUE(fs::is_directory(out + "/in/fine"));
    EXPECT_EQ(test::readFileBytes(out + "/in/d"), std::vector<uint8_t>{9});
    EXPECT_TRUE(problemNamed(*c.sfs, "in/fine"));
}

// A transfer that fails says so, and a file it was to replace stays whole.
TEST(Transfer, FailuresKeepWhatWasThereAndAreReported)
{
    test::ScopedProtection protection;
    TempDir work;
    Sfs c;
    c.sfs->ForceDirectories("\\site");
    {
        // The file is stored under a password, and the export below gives none, so reading it
        // fails.
        TSFSFileStream s(c.sfs.get(), "\\site\\locked", fmCreate, "pw", "", "", sfsNone);
        s.WriteBuffer("secret", 6);
    }
    const std::string out = work.file("out");
    put(out + "/site/locked", {1, 2, 3});
    // This failure is thrown as an exception rather than only being reported as a problem.
    EXPECT_THROW(c.sfs->ExportFolder("\\site", out, true, omAlways), Exception);
    EXPECT_TRUE(c.sfs->TransferFailed);
    // The disk file that was to be replaced keeps its old bytes.
    EXPECT_EQ(test::readFileBytes(out + "/site/locked"), (std::vector<uint8_t>{1, 2, 3}));
    // No temporary file is left beside it.
    EXPECT_EQ(tree(out), (std::vector<std::string>{"site/", "site/locked"}));

    // Import into a container that cannot grow: the old file stays.
    test::ScopedFaultyDisk disk;
    Sfs full;
    full.sfs->ForceDirectories("\\in");
    store(*full.sfs, "\\in\\doc", {4, 5});
    // Only the file contents on disk are new. \in\doc already exists in the container with two
    // bytes.
    put(work.file("in/doc"), bytePattern(300000, 1));
    put(work.file("in/later"), {6});
    // Growth is refused only now, so the setup writes above still succeeded.
    disk.faults.refuseGrowth = true;
    EXPECT_EQ(full.sfs->ImportFolder(work.file("in"), "", true, omAlways, false), 1);
    EXPECT_TRUE(full.sfs->TransferFailed);
    // The failure also cancels the rest of the transfer, which is why \in\later never arrives.
    EXPECT_TRUE(full.sfs->Cancelled);
    // Healing the disk lets the checks below read the container normally.
    disk.heal();
    EXPECT_EQ(load(*full.sfs, "\\in\\doc"), (std::vector<uint8_t>{4, 5}));
    EXPECT_FALSE(full.sfs->FileExists("\\in\\later"));
    TSearchRec rec;
    // No entry starting with "~" is left behind in \in.
    EXPECT_EQ(full.sfs->FindFirst("\\in\\~*", faAnyFile, rec), kSearchNoMoreFiles);
    // Dropping the handle closes the container before the checker reads the file.
    full.sfs.reset();
    const test::ContainerReport report = test::CheckContainer(full.path);
    EXPECT_TRUE(report.ok() && report.leaked.empty()) << report.text();
}

TEST(Transfer, ImportAsksForAPasswordPerFile)
{
    test::ScopedProtection protection;
    TempDir work;
    put(work.file("in/a"), {1});
    put(work.file("in/b"), {2});
    Sfs c;
    // Only names ending in "a" get a password. For b the handler leaves both password and skip
    // untouched.
    c.sfs->OnPassword = [](TSingleFileSystem&, const std::string& name, std::string& password, bool& skip) {
        if (name.back() == 'a') {
            password = "pw";
            skip = false;
        }
    };
    // The final true makes import ask for a password per file. b is still imported, just without
    // encryption.
    EXPECT_EQ(c.sfs->ImportFolder(work.file("in"), "", true, omAlways, true), 2);
    EXPECT_TRUE(c.sfs->IsFileEncrypted("\\in\\a"));
    EXPECT_FALSE(c.sfs->IsFileEncrypted("\\in\\b"));
}

TEST(Transfer, SelfExtractingCopyIsTheStubAndTheContainer)
{
    TempDir work;
    Sfs c;
    store(*c.sfs, "\\doc", {1, 2, 3});
    // The container is closed first, so MakeSFX reads the complete file.
    c.sfs.reset();
    test::writeFileBytes(work.file("stub"), {'M', 'Z', 0, 0});
    MakeSFX(c.path, work.file("stub"), work.file("out.bin"));
    const auto bytes = test::readFileBytes(work.file("out.bin"));
    ASSERT_GT(bytes.size(), 4u);
    // The output begins with the four stub bytes, followed directly by the container's own leading
    // bytes.
    EXPECT_EQ(std::memcmp(bytes.data(), "MZ\0\0AAMVHFSS", 12), 0);
    EXPECT_TRUE(IsSFSFile(work.file("out.bin")));
    // The combined file opens as a container again, even with the stub in front.
    TSingleFileSystem sfx(work.file("out.bin"), 0, "", "", "", sfsNone);
    EXPECT_EQ(load(sfx, "\\doc"), (std::vector<uint8_t>{1, 2, 3}));

    struct Case {
        std::string sfs, stub, message;
    };
    // Each case must throw with exactly its message: a blank stub name, a missing stub, or a
    // missing container. ADD_FAILURE fires if MakeSFX returns normally.
    for (const Case& k : {Case{c.path, "", "MakeSFX - SFXStub file name is blank"},
                          Case{c.path, work.file("nostub"), "MakeSFX - Cannot open file " + work.file("nostub")},
                          Case{work.file("none"), work.file("stub"), "MakeSFX - Cannot open file " + work.file("none")}}) {
        try {
            MakeSFX(k.sfs, k.stub, work.file("x"));
            ADD_FAILURE() << k.message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
    }
}

} // namespace
} // namespace kavro
