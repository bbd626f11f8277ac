// Pages a killed save leaves in use with no owner are given back when the
// container is next opened for writing, and only those: a child process
// saving through the file layer is killed at each write of its saves in
// turn, and after every kill an independent scan of the maps is made before
// and after the next open.
#include "store/OrphanPages.h"

#include "base/Stream.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FreeSpaceManager.h"
#include "store/IFileManager.h"
#include "store/ContainerFormat.h"
#include "store/PartFile.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace kavro {
namespace {

using Bytes = std::vector<uint8_t>;

// A part file that kills its process just before the write it was set to
// die at, as a power cut or kill -9 would between two writes.
int writesBeforeKill = -1;

class KillingPart : public TSFSDiskFile {
public:
    using TSFSDiskFile::TSFSDiskFile;
    int64_t Write(const void* buffer, int64_t count) override
    {
        if (writesBeforeKill == 0)
            ::kill(::getpid(), SIGKILL);
        if (writesBeforeKill > 0)
            --writesBeforeKill;
        return TSFSDiskFile::Write(buffer, count);
    }
};

Bytes document(int version, size_t size)
{
    Bytes bytes = test::bytePattern(size, uint8_t(version));
    bytes[0] = uint8_t('A' + version % 26);
    return bytes;
}

TMemoryStream streamOf(const Bytes& bytes) { return TMemoryStream(Bytes(bytes)); }

TEST(OrphanPages, KilledSavesAreGivenBackAtTheNextOpen)
{
    test::TempDir dir;
    const std::string site = dir.file("site.qrz");
    const QString name = QString::fromStdString(site);
    // Documents of one to three pages; the child replaces one and adds one.
    std::map<QString, Bytes> stored;
    {
        TIFileManager files;
        ASSERT_EQ(files.SetWorkingSFS(name).Status, fmsDone);
        for (int i = 0; i < 8; ++i) {
            const QString path = "\\W\\P" + QString::number(i) + ".xml";
            stored[path] = document(i, 2000 + 3000 * size_t(i % 3));
            TMemoryStream stream = streamOf(stored[path]);
            ASSERT_EQ(files.Save(stream, path).Status, fmsDone);
        }
    }
    const auto sizeAtStart = std::filesystem::file_size(site);

    int killsLeavingOrphans = 0;
    for (int killAt = 0; killAt < 24; ++killAt) {
        SCOPED_TRACE(killAt);
        const QString replaced = "\\W\\P" + QString::number(killAt % 8) + ".xml";
        const QString added = "\\W\\New" + QString::number(killAt) + ".xml";
        const Bytes newer = document(100 + killAt, 9000);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetSFSPartFactory([](const std::string& n, bool ro, bool ex, bool mem) -> std::unique_ptr<TSFSAbstractFile> {
                return mem ? DefaultSFSPart(n, ro, ex, mem) : std::make_unique<KillingPart>(n, ro, ex);
            });
            TIFileManager files;
            if (files.SetWorkingSFS(name).Status != fmsDone)
                ::_exit(3);
            writesBeforeKill = killAt;
            TMemoryStream one = streamOf(newer), two = streamOf(newer);
            const bool saved = files.Save(one, replaced).Status == fmsDone && files.Save(two, added).Status == fmsDone;
            ::_exit(saved ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status);
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << "status " << status;

        const test::ContainerReport left = test::CheckContainer(site);
        EXPECT_TRUE(left.ok()) << left.text();
        killsLeavingOrphans += !left.leaked.empty();
        {
            TIFileManager files;
            ASSERT_EQ(files.SetWorkingSFS(name).Status, fmsDone);
            // Each document holds its old bytes or, once its save went
            // through, its new ones.
            for (const QString& path : {replaced, added}) {
                TMemoryStream read;
                const uint8_t status = files.Load(read, path).Status;
                if (status == fmsDone && read.Bytes() == newer)
                    stored[path] = newer;
            }
            for (const auto& [path, bytes] : stored) {
                TMemoryStream read;
                EXPECT_EQ(files.Load(read, path).Status, fmsDone) << path.toStdString();
                EXPECT_EQ(read.Bytes(), bytes) << path.toStdString();
            }
        }
        const test::ContainerReport after = test::CheckContainer(site);
        EXPECT_TRUE(after.ok()) << after.text();
        EXPECT_TRUE(after.leaked.empty()) << after.text();
        if (!killed)
            break;  // every write of both saves went through
    }
    EXPECT_GT(killsLeavingOrphans, 0) << "no kill left pages in use that nobody owns";
    // The documents grew to 9,000 bytes (3 pages) and some were added; the
    // space of killed saves is not among it.
    const auto grownBy = int64_t(std::filesystem::file_size(site)) - int64_t(sizeAtStart);
    EXPECT_LT(grownBy, int64_t(40 * 4096)) << grownBy;
}

// Only what no one can read is freed: pages a record's map names beyond its
// size (a lying size, or a write cut short) stay, and so does everything
// when a chain cannot be read whole. A read-only open, or one shared with
// other writers, never looks.
// Pages freed at the end of a container cut the file short at once, while
// the maps that give them back wait for the next flush: a kill between
// leaves pages in use past the file's end, which are given back too.
TEST(OrphanPages, PagesInUsePastTheEndOfTheFileAreGivenBack)
{
    test::Sfs s;
    const Bytes kept = test::bytePattern(3 * 4064, 1), last = test::bytePattern(2 * 4064, 2);
    ASSERT_TRUE(s.sfs->WriteWholeFile("\\kept.bin", kept.data(), int64_t(kept.size())));
    ASSERT_TRUE(s.sfs->WriteWholeFile("\\last.bin", last.data(), int64_t(last.size())));
    TDIRManager& dirs = s.sfs->Directory();
    const int item = dirs.FindByName("\\last.bin");
    TDirectoryElement r;
    dirs.ReadItem(item, r);
    const int32_t firstPage = r.FirstMapPageNo;
    r.FirstMapPageNo = -1;
    r.Size = 0;
    dirs.WriteItem(item, r);
    s.sfs.reset();
    ASSERT_EQ(::truncate(s.path.c_str(), off_t(kPartHeaderSize) + off_t(firstPage) * 4096), 0);
    ASSERT_EQ(test::CheckContainer(s.path).leaked.size(), 3u) << "the map page and two data pages";

    s.reopen();
    std::vector<uint8_t> read;
    ASSERT_TRUE(s.sfs->ReadWholeFile("\\kept.bin", INT64_MAX, read));
    EXPECT_EQ(read, kept);
    s.sfs.reset();
    const test::ContainerReport report = test::CheckContainer(s.path);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_TRUE(report.leaked.empty()) << report.text();
}

TEST(OrphanPages, WhatIsNeverGivenBack)
{
    test::Sfs s;
    auto put = [&](const std::string& name, size_t size) {
        const int h = s.sfs->FileOpen(name, fmCreate, "", "", "");
        ASSERT_GE(h, 0);
        const Bytes data = test::bytePattern(size, 7);
        ASSERT_EQ(s.sfs->FileWrite(h, data.data(), int64_t(data.size())), int64_t(data.size()));
        s.sfs->FileClose(h);
    };
    put("\\kept.bin", 3 * 4064);
    put("\\orphan.bin", 2 * 4064);
    put("\\spare.bin", 100);
    auto setRecord = [&](const std::string& name, auto change) {
        TDIRManager& dirs = s.sfs->Directory();
        const int item = dirs.FindByName(name);
        TDirectoryElement r;
        dirs.ReadItem(item, r);
        change(r);
        dirs.WriteItem(item, r);
    };
    // The orphan: a record that lets go of its pages without giving them back.
    setRecord("\\orphan.bin", [](TDirectoryElement& r) {
        r.FirstMapPageNo = -1;
        r.Size = 0;
    });
    // A size that names less than the map holds.
    setRecord("\\kept.bin", [](TDirectoryElement& r) { r.Size = 10; });
    s.sfs.reset();
    const size_t leaked = test::CheckContainer(s.path).leaked.size();
    ASSERT_EQ(leaked, 2u + 2u + 1u) << "two data pages and the map page of the orphan, two beyond kept's size";

    for (uint16_t mode : {uint16_t(fmOpenRead), uint16_t(fmOpenReadWrite)}) {
        const auto before = test::readFileBytes(s.path);
        s.reopen(mode);
        s.sfs.reset();
        EXPECT_EQ(test::readFileBytes(s.path), before) << "mode " << mode;
    }
    s.reopen();
    s.sfs.reset();
    EXPECT_EQ(test::CheckContainer(s.path).leaked.size(), 2u) << "only the pages past kept's size are left";

    // A chain that cannot be read whole: nothing is freed.
    s.reopen();
    put("\\orphan2.bin", 4064);
    setRecord("\\orphan2.bin", [](TDirectoryElement& r) { r.FirstMapPageNo = -1; });
    setRecord("\\spare.bin", [](TDirectoryElement& r) { r.FirstMapPageNo = 2; });  // a free-space map page
    s.sfs.reset();
    const auto before = test::readFileBytes(s.path);
    s.reopen();
    s.sfs.reset();
    EXPECT_EQ(test::readFileBytes(s.path), before);
}

} // namespace
} // namespace kavro
