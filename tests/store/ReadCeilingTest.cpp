// Reads with a ceiling: a stored file from elsewhere that names (or holds)
// more than what it is read as may take is refused, quickly and without the
// memory it names, whatever codec packed it.
#include "store/IFileManager.h"

#include "base/Stream.h"
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"
#include "tests/support/CompressionBomb.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <string>

namespace kavro {
namespace {

using test::TempDir;

QString Q(const std::string& s) { return QString::fromStdString(s); }

using test::PeakMemory;
using test::ResetPeakMemory;
using test::ResidentMemory;

constexpr int64_t kBombSize = 320 * readceiling::kMB;  // above every ceiling, the largest included
// Memory a refused read may take beyond what the process held before it.
constexpr int64_t kMemoryAllowance = 32 * readceiling::kMB;

class ReadCeiling : public ::testing::Test {
protected:
    TempDir dir;
    std::string site = dir.file("site.qrz");
    TIFileManager fm;

    void SetUp() override { ASSERT_EQ(fm.SetWorkingSFS(Q(site)).Status, fmsDone); }

    // Stores Bytes as they are (the container packs nothing itself): a
    // stored file in the compressed form is read as one all the same.
    void Put(const QString& name, const std::vector<uint8_t>& bytes)
    {
        TMemoryStream stream(bytes);
        ASSERT_EQ(fm.Save(stream, name).Status, fmsDone);
    }
};

TEST_F(ReadCeiling, ABombOfEveryCodecIsRefusedWithoutTakingWhatItNames)
{
    for (TSFSCompressionLevel level : test::kPackingLevels) {
        SCOPED_TRACE("level " + std::to_string(int(level)));
        Put("\\Themes\\TH1\\TH1.xml", test::CompressionBomb(level, kBombSize));
        TMemoryStream stream(std::vector<uint8_t>{'o', 'l', 'd'});

        ResetPeakMemory();
        const int64_t before = ResidentMemory();
        const TIFileMessage named = fm.Load(stream, "\\Themes\\TH1\\TH1.xml", readceiling::kThemeDocument);
        const TIFileMessage unnamed = fm.Load(stream, "\\Themes\\TH1\\TH1.xml");
        const int64_t peak = PeakMemory();

        EXPECT_EQ(named.Status, fmsFailed);
        EXPECT_EQ(named.Text, QStringLiteral("\"\\Themes\\TH1\\TH1.xml\" is too large for a theme document: it "
                                             "holds more than 1 MB."));
        // Without a ceiling of its own a read takes the file layer's.
        EXPECT_EQ(unnamed.Status, fmsFailed);
        EXPECT_TRUE(unnamed.Text.contains(QStringLiteral("too large for a stored file"))) << unnamed.Text.toStdString();
        EXPECT_EQ(stream.GetSize(), 3);
        EXPECT_LT(peak - before, kMemoryAllowance);
        // A refusal is no damage: the container is not repaired away.
        EXPECT_TRUE(fm.FileExists("\\Themes\\TH1\\TH1.xml"));
    }
}

// A ceiling is the most a file may hold: one at exactly the ceiling loads
// whole, block by block; one byte more is refused. On disk as in a container.
TEST_F(ReadCeiling, AFileAtTheCeilingLoadsAndOneByteMoreIsRefused)
{
    std::vector<uint8_t> document(size_t(SFSBlockSize(zlibFastest)) * 2 + 1000);
    for (size_t i = 0; i < document.size(); ++i)
        document[i] = uint8_t(i * 7 + i / 5000);
    {
        TSFSFileStream file(fm.Container(), "\\packed.xml", fmCreate, "", "", "", zlibFastest);
        file.WriteBuffer(document.data(), int64_t(document.size()));
    }
    test::writeFileBytes(dir.file("plain.xml"), document);
    const int64_t size = int64_t(document.size());
    const TReadCeiling exact{size, "page document"};
    const TReadCeiling under{size - 1, "page document"};

    TIFileManager disk;
    disk.SetWorkingDir(Q(dir.path()));
    struct Case {
        const char* what;
        TIFileManager& layer;
        QString path;
    } const cases[] = {{"container", fm, "\\packed.xml"}, {"disk", disk, "plain.xml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream;
        ASSERT_EQ(c.layer.Load(stream, c.path, exact).Status, fmsDone);
        EXPECT_EQ(stream.Bytes(), document);
        TMemoryStream refused;
        const TIFileMessage m = c.layer.Load(refused, c.path, under);
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_TRUE(m.Text.endsWith(QStringLiteral("is too large for a page document: it holds more than ") +
                                    QString::number(size - 1) + QStringLiteral(" bytes.")))
            << m.Text.toStdString();
        EXPECT_EQ(refused.GetSize(), 0);
    }
}

// An export writes no file out of a container that holds more than the file
// layer's ceiling: the bomb is left out, named, and the rest arrives.
TEST_F(ReadCeiling, AnExportLeavesOutAFileAboveTheCeilingAndSaysWhich)
{
    Put("\\TH1\\TH1.jpg", test::CompressionBomb(bzipFastest, kBombSize));
    const std::vector<uint8_t> document{'<', 'T', '/', '>'};
    Put("\\TH1\\TH1.xml", document);
    fm.SetReadCeiling(readceiling::kPicture);

    const QString target = Q(dir.file("out"));
    ResetPeakMemory();
    const int64_t before = ResidentMemory();
    const TIFileMessage m = fm.ExportFolder("\\TH1", target);
    EXPECT_LT(PeakMemory() - before, kMemoryAllowance);

    EXPECT_EQ(m.Status, fmsFailed);
    EXPECT_TRUE(m.Text.contains(QStringLiteral("TH1.jpg: is too large for a picture: it holds more than 64 MB")))
        << m.Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/TH1/TH1.jpg")));
    EXPECT_EQ(test::readFileBytes(dir.file("out/TH1/TH1.xml")), document);

    const TIFileMessage one = fm.ExportFile("\\TH1\\TH1.jpg", Q(dir.file("one")));
    EXPECT_EQ(one.Status, fmsFailed);
    EXPECT_TRUE(QDir(Q(dir.file("one"))).isEmpty());
}

} // namespace
} // namespace kavro
