// A program killed while it copies a theme into a website leaves no half
// theme under a theme's name, and the next open of the website removes what
// the killed copy left.
#include "AppFixture.h"

#include "model/ThemeImport.h"
#include "model/ThemeSummary.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/ThemePackages.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

namespace kavro {
namespace {

constexpr char kKillFolder[] = "KAVRO_THEME_WEAR_KILL_FOLDER";
constexpr int kPictures = 8;

QByteArray pictureBytes(int i)
{
    QByteArray bytes(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(quint32(i + 1));
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// A built-in theme 3 of eight pictures, each with its original, large
// enough that copying it takes a while.
void makeSource(const QString& file)
{
    TIFileManager source;
    ASSERT_EQ(source.SetWorkingSFS(file).Status, fmsDone);
    const QString folder = "\\ClipartThemes\\TH3\\";
    test::SaveBytes(source, folder + "TH3.xml", test::ThemeDocument("Hills", "Kavro", 1, "Hills", kPictures));
    test::SaveBytes(source, folder + "TH3.jpg", test::BannerJpeg());
    for (int i = 1; i <= kPictures; ++i) {
        test::SaveBytes(source, folder + QString("pic%1.png").arg(i), pictureBytes(i));
        test::SaveBytes(source, folder + QString("OrigPics\\pic%1.png").arg(i), pictureBytes(i + kPictures));
    }
}

QStringList themeFolders(TIFileManager& site)
{
    QStringList folders;
    site.FindFolders("\\Website1\\Themes\\*", "", folders);
    return folders;
}

// Run by AKilledWearLeavesNoHalfTheme in a process of its own: copies the
// theme into the website once, then waits to be killed.
TEST(ThemeWearTest, ChildOfTheKillRoad)
{
    const QString folder = qEnvironmentVariable(kKillFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only inside AKilledWearLeavesNoHalfTheme";
    TIFileManager source, site;
    ASSERT_EQ(source.SetWorkingSFS(folder + "/source.qrm").Status, fmsDone);
    ASSERT_EQ(site.SetWorkingSFS(folder + "/sites/Club.qrz").Status, fmsDone);
    QFile(folder + "/wearing").open(QIODevice::WriteOnly);
    QString why;
    ASSERT_NE(ImportTheme(&source, "\\ClipartThemes\\TH3", site, "1", &why), "-1") << why.toStdString();
    site.SetWorkingSFS(QString());
    QFile(folder + "/worn").open(QIODevice::WriteOnly);
    for (;;)
        QThread::sleep(1);
}

TEST(ThemeWearTest, AKilledWearLeavesNoHalfTheme)
{
    test::PrivateUser user;
    makeClub(user);
    const QString folder = user.Path("");
    makeSource(folder + "source.qrm");
    int killedMidWear = 0;
    for (int kill = 0; kill < 8; ++kill) {
        QFile::remove(folder + "wearing");
        QFile::remove(folder + "worn");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kKillFolder, folder);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ThemeWearTest.ChildOfTheKillRoad"});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(processUntil([&] { return QFile::exists(folder + "wearing"); }, 60000));
        // Somewhere in the copy, a different place each time.
        QTest::qWait(3 + kill * 29 % 90);
        ASSERT_EQ(child.state(), QProcess::Running) << "the child stopped";
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        if (!QFile::exists(folder + "worn"))
            ++killedMidWear;
    }
    // The kills did land while themes were being copied.
    EXPECT_GT(killedMidWear, 0);

    // The next open, as the program opens a website.
    {
        TestForm form;
        form.Start();
        ASSERT_EQ(form.Page().WebsiteID, "1");
        form.close();
    }
    TIFileManager source, site;
    ASSERT_EQ(source.SetWorkingSFS(folder + "source.qrm").Status, fmsDone);
    ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
    // Every theme is whole: the website's own theme 1 and each copy of
    // theme 3 that finished.
    for (const QString& name : themeFolders(site)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(name.startsWith("TH"));
        const QString number = name.mid(2);
        const QString theme = "\\Website1\\Themes\\" + name + "\\";
        const QByteArray document = test::LoadBytes(site, theme + name + ".xml");
        ASSERT_FALSE(document.isEmpty());
        EXPECT_TRUE(site.FileExists(theme + name + ".jpg"));
        if (number == "1")
            continue;
        EXPECT_EQ(ReadThemeSummary(document).Texts.Name, "Hills");
        for (int i = 1; i <= kPictures; ++i) {
            EXPECT_TRUE(test::LoadBytes(site, theme + QString("pic%1.png").arg(i)) == pictureBytes(i)) << i;
            EXPECT_TRUE(test::LoadBytes(site, theme + QString("OrigPics\\pic%1.png").arg(i)) == pictureBytes(i + kPictures))
                << i;
        }
    }
}

} // namespace
} // namespace kavro
