// A container on a disk that really fills up (a small tmpfs; the tests skip
// unless they may mount one). Growing the container is what fails, and it is
// reported as the full disk it is: the code and the event. What was stored
// before stays whole, and a document whose save failed keeps its old
// contents.
#include "base/Stream.h"
#include "store/IFileManager.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/ScratchVolume.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::bytePattern;

TEST(DiskFull, GrowingTheContainerFailsAsAFullDiskAndKeepsWhatWasStored)
{
    test::ScratchVolume volume("384k");
    NEED_SCRATCH_VOLUME(volume);
    const std::string path = volume.file("site.qrz");
    std::vector<std::vector<uint8_t>> stored;
    {
        TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
        int fired = 0;
        sfs.OnDiskFull = [&](TSingleFileSystem&) { ++fired; };
        bool full = false;
        for (int i = 0; i < 100 && !full; ++i) {
            const auto data = bytePattern(30000, uint8_t(i));
            const int h = sfs.FileOpen("f" + std::to_string(i), fmCreate, "", "", "");
            if (h < 0) {
                // The directory itself could not grow.
                EXPECT_EQ(sfs.LastError, sfsDiskFull);
                full = true;
                break;
            }
            const int64_t written = sfs.FileWrite(h, data.data(), int64_t(data.size()));
            const int error = sfs.LastError;
            sfs.FileClose(h);
            if (written == int64_t(data.size())) {
                stored.push_back(data);
                continue;
            }
            full = true;
            EXPECT_EQ(written, 0);
            EXPECT_EQ(error, sfsDiskFull);
        }
        ASSERT_TRUE(full) << "the volume never filled up";
        EXPECT_GE(fired, 1);
        ASSERT_FALSE(stored.empty());
    }

    const test::ContainerReport report = test::CheckContainer(path);
    EXPECT_TRUE(report.ok()) << report.text();
    TSingleFileSystem sfs(path, 0x12, "", "", "", sfsNone);
    for (size_t i = 0; i < stored.size(); ++i) {
        const int h = sfs.FileOpen("f" + std::to_string(i), fmOpenRead, "", "", "");
        ASSERT_GE(h, 0);
        std::vector<uint8_t> back(stored[i].size() + 1);
        EXPECT_EQ(sfs.FileRead(h, back.data(), int64_t(back.size())), int64_t(stored[i].size()));
        back.pop_back();
        EXPECT_EQ(back, stored[i]) << "f" << i;
        sfs.FileClose(h);
    }
}

// A user's disk fills while they edit: a page of 300 KB saved over with
// 3 MB, and a new page of 3 MB, on a disk that has room for neither. The
// saves fail, the old page loads whole, and neither new one lands under its
// name, not even cut short.
TEST(DiskFull, AFailedSaveLeavesTheOldDocumentWhole)
{
    test::ScratchVolume volume("1m");
    NEED_SCRATCH_VOLUME(volume);
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(volume.file("site.qrz"))).Status, fmsDone);
    int fired = 0;
    fm.Container()->OnDiskFull = [&](TSingleFileSystem&) { ++fired; };

    const auto old = bytePattern(300000, 1);
    TMemoryStream first(old);
    ASSERT_EQ(fm.Save(first, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    TMemoryStream big(bytePattern(3000000, 2));
    for (const char* path : {"\\Website1\\P1\\P1.xml", "\\Website1\\P2\\P2.xml"}) {
        const TIFileMessage m = fm.Save(big, path);
        EXPECT_EQ(m.Status, fmsFailed) << path;
        EXPECT_EQ(m.Text, "the disk is full") << path;
    }
    EXPECT_GE(fired, 2);

    // Closed and opened again, as the next start would.
    ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(volume.file("site.qrz"))).Status, fmsDone);
    TMemoryStream back;
    ASSERT_EQ(fm.Load(back, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    EXPECT_EQ(back.Bytes(), old);
    EXPECT_EQ(fm.Load(back, "\\Website1\\P2\\P2.xml").Status, fmsNotFound);
    EXPECT_FALSE(fm.DirExists("\\Website1\\P2"));
    QStringList left;
    TIFileSearchRec rec;
    for (int found = fm.FindFirst("\\Website1\\P1\\*.*", 63, rec); found == 0; found = fm.FindNext(rec))
        left << rec.Name;
    fm.FindClose(rec);
    EXPECT_EQ(left, QStringList{"P1.xml"});

    // Once there is room again the same save goes through.
    TMemoryStream small(bytePattern(1000, 3));
    EXPECT_EQ(fm.Save(small, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    ASSERT_EQ(fm.Load(back, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    EXPECT_EQ(back.Bytes(), bytePattern(1000, 3));
}

} // namespace
} // namespace kavro
