// What deleted and rewritten documents leave in a container file: their
// pages hold nothing of them once freed, and the file layer gives the
// space back when it closes a website.
#include "base/Stream.h"
#include "store/Compaction.h"
#include "store/FreeSpaceManager.h"
#include "store/IFileManager.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kavro {
namespace {

// A document that says something no other document says, as many times as
// fill the size.
QByteArray marked(const QByteArray& marker, int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += marker + " " + QByteArray::number(bytes.size()) + "\n";
    bytes.truncate(size);
    return bytes;
}

bool fileHolds(const std::string& path, const QByteArray& marker)
{
    const std::vector<uint8_t> bytes = test::readFileBytes(path);
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).contains(marker);
}

struct Website {
    test::TempDir dir;
    std::string path = dir.file("club.qrz");
    QString file = QString::fromStdString(path);
    TIFileManager files;
    Website() { EXPECT_EQ(files.SetWorkingSFS(file).Status, fmsDone); }
};

// Each way a document lets go of its pages leaves none of its bytes in the
// file: replaced by a shorter one, deleted, deleted with its folder, and
// replaced in a batch of saves.
TEST(FreedSpace, AFreedPageHoldsNothingOfItsDocument)
{
    const QByteArray secret = "my-old-password-4711";
    struct Case {
        const char* what;
        std::function<void(TIFileManager&)> letGo;
    };
    const Case cases[] = {
        {"rewritten shorter", [](TIFileManager& f) { test::SaveBytes(f, "\\Site\\ServerSettings.xml", "<empty/>"); }},
        {"deleted", [](TIFileManager& f) { EXPECT_TRUE(f.DeleteFile("\\Site\\ServerSettings.xml").Done()); }},
        {"deleted with its folder", [](TIFileManager& f) { EXPECT_TRUE(f.DeleteDir("\\Site", true).Done()); }},
        {"rewritten in a batch",
         [](TIFileManager& f) {
             EXPECT_EQ(f.SaveAll({{"\\Site\\ServerSettings.xml", "<empty/>"}, {"\\Site\\other.xml", "x"}}).Status,
                       fmsDone);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Website w;
        test::SaveBytes(w.files, "\\Site\\ServerSettings.xml", marked(secret, 9000));
        // A document after it, so that its pages are not the file's last.
        test::SaveBytes(w.files, "\\Other\\Page.xml", marked("page", 20000));
        ASSERT_TRUE(fileHolds(w.path, secret));
        c.letGo(w.files);
        EXPECT_FALSE(fileHolds(w.path, secret));
        EXPECT_EQ(test::LoadBytes(w.files, "\\Other\\Page.xml").size(), 20000);
    }
}

// A file of an older version freed pages without wiping them: its old
// documents lie in its free pages until they are wiped, which leaves every
// document as it was.
TEST(FreedSpace, WipingTheFreePagesTakesWhatAnOlderVersionLeft)
{
    const QByteArray secret = "my-old-password-4711";
    test::TempDir dir;
    const std::string path = dir.file("club.qrz");
    {
        TSingleFileSystem older(path, fmCreate, "", "", "", sfsNone);
        older.FreeSpace().SetZeroFreedPages(false);
        for (int save = 0; save < 4; ++save) {
            const QByteArray settings = marked(secret + QByteArray::number(save), 600);
            ASSERT_TRUE(older.WriteWholeFile("\\ServerSettings.xml", settings.data(), settings.size()));
            const QByteArray page = marked("page", 5000 + save);
            older.ForceDirectories("\\P" + std::to_string(save));
            ASSERT_TRUE(older.WriteWholeFile("\\P" + std::to_string(save) + "\\P.xml", page.data(), page.size()));
        }
        const QByteArray blank = "<ServerPassword></ServerPassword>";
        ASSERT_TRUE(older.WriteWholeFile("\\ServerSettings.xml", blank.data(), blank.size()));
    }
    ASSERT_TRUE(fileHolds(path, secret));
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(QString::fromStdString(path)).Status, fmsDone);
    EXPECT_EQ(files.ZeroFreePages().Status, fmsDone);
    EXPECT_FALSE(fileHolds(path, secret));
    for (int save = 0; save < 4; ++save)
        EXPECT_EQ(test::LoadBytes(files, QString("\\P%1\\P.xml").arg(save)), marked("page", 5000 + save));
    EXPECT_EQ(test::LoadBytes(files, "\\ServerSettings.xml"), "<ServerPassword></ServerPassword>");
    (void)files.SetWorkingSFS(QString());
    const test::ContainerReport report = test::CheckContainer(path);
    EXPECT_TRUE(report.ok()) << report.text();
}

int64_t sizeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// A website closed with much of its file free is packed once closed; one
// that is opened again at once opens whole, whether the packing was over
// or not; a file layer not asked to pack leaves its file as it is.
TEST(FreedSpace, ClosingAWebsiteGivesItsFreeSpaceBack)
{
    auto fill = [](TIFileManager& files) {
        for (int i = 0; i < 40; ++i)
            test::SaveBytes(files, QString("\\Website1\\P2\\pic%1.jpg").arg(i), marked("picture", 60000 + i));
        test::SaveBytes(files, "\\Website1\\P1\\P1.xml", marked("home", 3000));
        EXPECT_TRUE(files.DeleteDir("\\Website1\\P2", true).Done());
    };
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "packed on close" : "left as it is");
        Website w;
        w.files.SetCompactOnClose(compact);
        fill(w.files);
        const int64_t full = sizeOf(w.path);
        EXPECT_EQ(w.files.SetWorkingSFS(QString()).Status, fmsDone);
        TIFileManager::FinishCompactions();
        if (compact) {
            EXPECT_LT(sizeOf(w.path), full / 4);
        } else {
            EXPECT_EQ(sizeOf(w.path), full);
        }
        TIFileManager again;
        ASSERT_EQ(again.SetWorkingSFS(w.file).Status, fmsDone);
        EXPECT_EQ(test::LoadBytes(again, "\\Website1\\P1\\P1.xml"), marked("home", 3000));
    }

    // Opened again at once, from the same program.
    for (int round = 0; round < 5; ++round) {
        Website w;
        w.files.SetCompactOnClose(true);
        fill(w.files);
        test::SaveBytes(w.files, "\\Website1\\round.txt", QByteArray::number(round));
        (void)w.files.SetWorkingSFS(QString());
        ASSERT_EQ(w.files.SetWorkingSFS(w.file).Status, fmsDone) << round;
        EXPECT_EQ(test::LoadBytes(w.files, "\\Website1\\P1\\P1.xml"), marked("home", 3000));
        EXPECT_EQ(test::LoadBytes(w.files, "\\Website1\\round.txt"), QByteArray::number(round));
        (void)w.files.SetWorkingSFS(QString());
        TIFileManager::FinishCompactions();
    }
}

} // namespace
} // namespace kavro
