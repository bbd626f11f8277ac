// A program killed while it exports a theme leaves no package cut short
// under a package's name, and the next export takes the plain name and
// removes what the killed one left.
#include "AppFixture.h"

#include "editor/ThemePackage.h"
#include "model/ThemeSummary.h"
#include "store/IFileManager.h"
#include "tests/support/ChildTest.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/ThemePackages.h"
#include "themes/ThemeCards.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

namespace kavro {
namespace {

constexpr char kKillFolder[] = "KAVRO_THEME_EXPORT_KILL_FOLDER";
constexpr int kPictures = 8;

// Pictures large enough that writing a package takes a while.
QByteArray pictureBytes(int i)
{
    QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(quint32(i + 1));
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

QString themeFolder() { return QStringLiteral("\\Website1\\Themes\\TH3"); }

void makeWebsite(const QString& file)
{
    TIFileManager site;
    ASSERT_EQ(site.SetWorkingSFS(file).Status, fmsDone);
    test::SaveBytes(site, themeFolder() + "\\TH3.xml", test::ThemeDocument("Hills", "Kavro", 1, "Hills", kPictures));
    test::SaveBytes(site, themeFolder() + "\\TH3.jpg", test::BannerJpeg());
    for (int i = 1; i <= kPictures; ++i) {
        test::SaveBytes(site, themeFolder() + QString("\\pic%1.png").arg(i), pictureBytes(i));
        test::SaveBytes(site, themeFolder() + QString("\\OrigPics\\pic%1.png").arg(i), pictureBytes(i + kPictures));
    }
    (void)site.SetWorkingSFS(QString());
}

// A package under its final name holds the whole theme.
void expectWhole(const QString& file)
{
    TThemePackage package;
    QString why;
    ASSERT_TRUE(package.Open(file, &why)) << file.toStdString() << ": " << why.toStdString();
    EXPECT_EQ(package.ThemeNumber(), "3");
    for (int i = 1; i <= kPictures; ++i) {
        EXPECT_EQ(test::LoadBytes(package.Files(), QString("\\TH3\\pic%1.png").arg(i)), pictureBytes(i)) << i;
        EXPECT_EQ(test::LoadBytes(package.Files(), QString("\\TH3\\OrigPics\\pic%1.png").arg(i)),
                  pictureBytes(i + kPictures))
            << i;
    }
    EXPECT_TRUE(ReadThemeSummary(test::LoadBytes(package.Files(), "\\TH3\\TH3.xml")).Texts.Name == "Hills");
}

// Run by AKilledExportLeavesNoPackageCutShort in a process of its own:
// exports the theme again and again, taking each whole package away, until
// it is killed.
TEST(ThemeExportKillTest, ChildOfTheKillRoad)
{
    const QString folder = qEnvironmentVariable(kKillFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only inside AKilledExportLeavesNoPackageCutShort";
    TIFileManager site;
    ASSERT_EQ(site.SetWorkingSFS(folder + "/site.qrz").Status, fmsDone);
    for (int round = 0;; ++round) {
        QString why;
        const QString package = ExportThemePackage(folder + "/out/", "Hills", site, "TH3", themeFolder(), &why);
        ASSERT_FALSE(package.isEmpty()) << why.toStdString();
        QFile::remove(package);
        if (round == 0) {
            QFile started(folder + "/exporting");
            started.open(QIODevice::WriteOnly);
        }
    }
}

TEST(ThemeExportKillTest, AKilledExportLeavesNoPackageCutShort)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString out = folder + "/out/";
    QDir().mkpath(out);
    makeWebsite(folder + "/site.qrz");

    int cutShort = 0;
    for (int kill = 0; kill < 10; ++kill) {
        QFile::remove(folder + "/exporting");
        QProcess child;
        ASSERT_TRUE(test::StartChildTest(child, "ThemeExportKillTest.ChildOfTheKillRoad", kKillFolder, folder));
        ASSERT_TRUE(processUntil([&] { return QFile::exists(folder + "/exporting"); }, 60000));
        // Somewhere in an export, a different place each time.
        QTest::qWait(7 + kill * 23 % 150);
        ASSERT_TRUE(test::KillChild(child)) << "the child stopped exporting before it was killed";

        for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden)) {
            if (name.endsWith(".qrt"))
                expectWhole(out + name);
            else
                ++cutShort;  // a package the kill cut short, under its temporary name
        }
        for (const QString& name : QDir(out).entryList({"*.qrt"}, QDir::Files))
            QFile::remove(out + name);
    }
    // The kills did land while packages were being written.
    EXPECT_GT(cutShort, 0);

    TIFileManager site;
    ASSERT_EQ(site.SetWorkingSFS(folder + "/site.qrz").Status, fmsDone);
    QString why;
    EXPECT_EQ(ExportThemePackage(out, "Hills", site, "TH3", themeFolder(), &why), out + "Hills.qrt") << why.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"Hills.qrt"});
    expectWhole(out + "Hills.qrt");
}

} // namespace
} // namespace kavro
