// Wearing a theme from a package: a large one is copied into the website
// behind a window that shows the copy's progress while the event loop keeps
// turning, and that Cancel stops; a program killed while it copies leaves
// no half theme under a theme's name, and the next open of the website
// removes what the killed copy left.
#include "AppFixture.h"
#include "ThemeCardsFixture.h"

#include "controls/FolderListView.h"
#include "controls/PictureControl.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/dialogs/ThemeCopyDialog.h"
#include "model/ThemeImport.h"
#include "model/ThemeSummary.h"
#include "store/Compaction.h"
#include "store/IFileManager.h"
#include "store/SingleFileSystem.h"
#include "tests/support/ChildTest.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/ThemePackages.h"
#include "themes/ManageThemeBrowser.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeCards.h"
#include "themes/ThemeService.h"
#include "ui_ThemeCopyDialog.h"

#include <QDir>
#include <QFutureWatcher>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QThread>

#include <memory>
#include <stdexcept>
#include <utility>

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

// A package of 128 MB in `packages`: eight pictures and their originals of
// 8 MB.
void writeLargePackage(const QString& packages)
{
    QDir().mkpath(packages);
    test::ThemeFiles files{{"TH3.xml", test::ThemeDocument("Hills", "Kavro", 1, "Hills", kPictures)},
                           {"TH3.jpg", test::BannerJpeg()}};
    for (int i = 1; i <= kPictures; ++i) {
        files.push_back({QString("pic%1.png").arg(i), pictureBytes(i).repeated(8)});
        files.push_back({QString("OrigPics\\pic%1.png").arg(i), pictureBytes(i + kPictures).repeated(8)});
    }
    ASSERT_TRUE(test::WritePackage(packages + "/Hills.qrt", "3", files));
}

// The copy window shows at once, however fast the machine copies.
struct ShowAtOnce {
    int was = std::exchange(TThemeCopyDialog::ShowAfterMs, 0);
    ~ShowAtOnce() { TThemeCopyDialog::ShowAfterMs = was; }
};

// The theme browser chooses the first package in `packages`.
void choosePackage(TestForm& form, const QString& packages)
{
    InstallThemeEditing(form).BrowserRunner = [packages](TThemeBrowser& browser) {
        browser.show();
        browser.Tabs()->setCurrentIndex(2);
        browser.FolderList()->SetFolder(packages);
        clickCard(browser.Grid(2), 0);
        browser.OkButton()->click();
        return browser.result() == QDialog::Accepted;
    };
}

TThemeCopyDialog* shownCopyWindow()
{
    auto* copying = qobject_cast<TThemeCopyDialog*>(QApplication::activeModalWidget());
    return copying && copying->isVisible() ? copying : nullptr;
}

// The club's website open in the window, whose theme browser chooses the
// large package, with the copy window shown at once.
struct LargePackageWear {
    test::PrivateUser user;
    ShowAtOnce atOnce;
    std::unique_ptr<TestForm> form;

    LargePackageWear()
    {
        makeClub(user);
        const QString packages = user.Path("packages");
        writeLargePackage(packages);
        form = std::make_unique<TestForm>();
        choosePackage(*form, packages);
        form->Start();
    }
};

TEST(ThemeWearTest, ALargePackageIsCopiedBehindAWindowThatCancelStops)
{
    LargePackageWear wear;
    TestForm& form = *wear.form;
    const QString before = form.Page().ThemeID;
    auto folders = [&] {
        QStringList list;
        form.IFileManagerWebsite().FindFolders("\\Website1\\Themes\\*", "", list);
        list.sort();
        return list;
    };
    const QStringList foldersBefore = folders();

    // Watches the copy window as the user sees it, and presses Cancel once
    // it shows when asked to.
    struct Seen {
        int ticks = 0;       // turns of the event loop while the window showed
        int mostDone = 0;    // the furthest the bar went
        int total = 0;
    } seen;
    bool cancel = true;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TThemeCopyDialog* copying = shownCopyWindow();
        if (!copying)
            return;
        ++seen.ticks;
        const QProgressBar* bar = copying->Form()->ProgressBar;
        seen.mostDone = std::max(seen.mostDone, bar->value());
        seen.total = bar->maximum();
        if (cancel && copying->Form()->ButtonCancel->isEnabled()) {
            EXPECT_EQ(copying->windowTitle(), "Choose Theme");
            copying->Form()->ButtonCancel->click();
            EXPECT_EQ(copying->Form()->LabelText->text(), "Stopping...");
        }
    });
    watch.start();

    // Cancel: the website keeps its theme, nothing of the copy stays, and
    // nothing is said.
    OpenThemeMenu(form, "TntButtonChooseTheme");
    EXPECT_GT(seen.ticks, 0);
    EXPECT_EQ(form.Page().ThemeID, before);
    EXPECT_EQ(folders(), foldersBefore);
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('|').toStdString();

    // Chosen again and left to finish: the bar goes through the files while
    // the window keeps answering, and the theme is worn whole.
    cancel = false;
    seen = {};
    OpenThemeMenu(form, "TntButtonChooseTheme");
    watch.stop();
    EXPECT_GT(seen.ticks, 1);
    EXPECT_EQ(seen.total, 2 + 2 * kPictures);
    EXPECT_GT(seen.mostDone, 0);
    const QString worn = form.Page().ThemeID;
    ASSERT_NE(worn, before);
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('|').toStdString();
    TIFileManager& site = form.IFileManagerWebsite();
    const QString theme = "\\Website1\\Themes\\TH" + worn + "\\";
    EXPECT_TRUE(test::LoadBytes(site, theme + "pic8.png") == pictureBytes(8).repeated(8));
    EXPECT_TRUE(test::LoadBytes(site, theme + "OrigPics\\pic8.png") == pictureBytes(8 + kPictures).repeated(8));
    EXPECT_EQ(folders().size(), foldersBefore.size() + 1);
    form.close();
}

// A large picture is made ready on a worker while the window goes on, so it
// can be ready while a theme is copied into the website on the copy's
// thread. Placing it writes into the website, of which the copy is the one
// writer while it runs: it is placed once the theme is worn.
TEST(ThemeWearTest, APictureReadyWhileAThemeIsCopiedIsPlacedAfterTheCopy)
{
    LargePackageWear wear;
    TestForm& form = *wear.form;
    auto pictures = [&] { return form.findChildren<TIPictureControl*>().size(); };
    const qsizetype before = pictures();
    const QString themeBefore = form.Page().ThemeID;
    // Over the size that is made ready on the window's thread.
    const QByteArray large = SaveJpeg(test::PhotographLike(1100, 1000), 90);

    // Once the copy shows, a large picture is asked for; the copy goes on
    // until the picture is ready and the window has turned over it a while.
    bool asked = false, readyDuringCopy = false, placedDuringCopy = false;
    int turnsAfterReady = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!shownCopyWindow())
            return;
        if (!asked) {
            asked = true;
            TMemoryStream stream(std::vector<uint8_t>(large.begin(), large.end()));
            form.InsertPictureFromStream(stream, ".jpg", nullptr, "large.jpg");
            return;
        }
        if (form.findChildren<QFutureWatcherBase*>().isEmpty())
            readyDuringCopy = true;
        if (readyDuringCopy)
            ++turnsAfterReady;
        placedDuringCopy = placedDuringCopy || pictures() > before;
    });
    watch.start();
    OpenThemeMenu(form, "TntButtonChooseTheme");
    watch.stop();
    ASSERT_TRUE(asked);
    if (!readyDuringCopy || turnsAfterReady < 2)
        GTEST_SKIP() << "the copy ended before the picture was ready: nothing to tell";
    EXPECT_FALSE(placedDuringCopy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures() > before; }, 10000)) << "the picture was never placed";
    EXPECT_NE(form.Page().ThemeID, themeBefore);
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('|').toStdString();
    form.close();
}

// A copy that throws on its thread has failed, and the window says why
// rather than end as if the copy had returned; a copy run after it that
// returns carries none of that failure.
TEST(ThemeWearTest, ACopyThatThrowsEndsWithWhatBrokeIt)
{
    TThemeCopyDialog dialog;
    dialog.Run([](const TThemeCopyProgress& progress, const std::function<bool()>&) {
        (void)progress(0, 2);
        throw std::runtime_error("the store's page 7 can't be read");
    });
    EXPECT_FALSE(dialog.Stopped());
    EXPECT_EQ(dialog.Failure(), "the copy broke off (the store's page 7 can't be read)");
    EXPECT_FALSE(dialog.isVisible());

    dialog.Run([](const TThemeCopyProgress&, const std::function<bool()>&) { throw 7; });
    EXPECT_EQ(dialog.Failure(), "the copy broke off");

    dialog.Run([](const TThemeCopyProgress& progress, const std::function<bool()>&) { (void)progress(1, 1); });
    EXPECT_TRUE(dialog.Failure().isEmpty());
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
    ASSERT_EQ(site.SetWorkingSFS(QString()).Status, fmsDone);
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
        ASSERT_TRUE(test::StartChildTest(child, "ThemeWearTest.ChildOfTheKillRoad", kKillFolder, folder));
        ASSERT_TRUE(processUntil([&] { return QFile::exists(folder + "wearing"); }, 60000));
        // Somewhere in the copy, a different place each time.
        QTest::qWait(3 + kill * 29 % 90);
        ASSERT_TRUE(test::KillChild(child)) << "the child stopped before it was killed";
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

// What the website file takes against what it holds: closed, read as a
// program that only looks at it would; open, as the window holds it.
TContainerSpace spaceOf(const QString& file)
{
    TSingleFileSystem sfs(file.toStdString(), fmOpenRead, "", "", "", sfsNone);
    return MeasureSpace(sfs);
}
TContainerSpace spaceOf(TestForm& form)
{
    return MeasureSpace(*form.IFileManagerWebsite().Container());
}

// Manage Themes as the user answers it: deleting is confirmed.
class ConfirmingManager : public TManageThemeBrowser {
public:
    using TManageThemeBrowser::TManageThemeBrowser;

protected:
    bool ConfirmDelete() override { return true; }
};

// The room a package copy takes stays the website's only while it is worn:
// a copy cancelled half-way, a package chosen once more (worn from the copy
// the website holds), a built-in theme chosen again, a picture added and
// the package's theme deleted leave the file, once closed, within a
// quarter of what it holds, and everything there as it was.
TEST(ThemeWearTest, RoomAThemeNoLongerTakesIsGivenBackWhenTheWebsiteCloses)
{
    test::PrivateUser user;
    ShowAtOnce atOnce;
    makeClub(user);
    const QString packages = user.Path("packages");
    {
        test::ThemeFiles files{{"TH3.xml", test::ThemeDocument("Hills", "Kavro", 1, "Hills", kPictures)},
                               {"TH3.jpg", test::BannerJpeg()}};
        for (int i = 1; i <= kPictures; ++i) {
            files.push_back({QString("pic%1.png").arg(i), pictureBytes(i).repeated(2)});
            files.push_back({QString("OrigPics\\pic%1.png").arg(i), pictureBytes(i + kPictures).repeated(2)});
        }
        QDir().mkpath(packages);
        ASSERT_TRUE(test::WritePackage(packages + "/Hills.qrt", "3", files));
    }
    const QString club = user.Sites() + "Club.qrz";
    constexpr int64_t kMB = 1024 * 1024;

    // The theme browser's choice: the package, or the built-in theme the
    // website wears at first.
    bool builtIn = false;
    QString first;
    auto form = std::make_unique<TestForm>();
    TThemeService& service = InstallThemeEditing(*form);
    service.BrowserRunner = [&](TThemeBrowser& browser) {
        browser.show();
        browser.Tabs()->setCurrentIndex(builtIn ? 1 : 2);
        if (!builtIn)
            browser.FolderList()->SetFolder(packages);
        // The package, or the built-in theme the website was made with.
        TIPictureGrid* grid = browser.Grid(builtIn ? 1 : 2);
        int card = 0;
        while (builtIn && card + 1 < grid->GetItemCount() && ThemeNumberFromDocument(grid->GetItem(card)->FileName) != first)
            ++card;
        clickCard(grid, card);
        browser.OkButton()->click();
        return browser.result() == QDialog::Accepted;
    };
    form->Start();
    first = form->Page().ThemeID;
    TIFileManager& site = form->IFileManagerWebsite();

    // Cancelled once half the files are in.
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (TThemeCopyDialog* copying = shownCopyWindow(); copying && copying->Form()->ButtonCancel->isEnabled()
            && copying->Form()->ProgressBar->value() * 2 >= copying->Form()->ProgressBar->maximum())
            copying->Form()->ButtonCancel->click();
    });
    watch.start();
    OpenThemeMenu(*form, "TntButtonChooseTheme");
    watch.stop();
    ASSERT_EQ(form->Page().ThemeID, first);

    // Chosen and left to finish, then chosen once more: worn from the copy.
    OpenThemeMenu(*form, "TntButtonChooseTheme");
    const QString hills = form->Page().ThemeID;
    ASSERT_NE(hills, first);
    const QStringList themes = themeFolders(site);
    const int64_t withHills = spaceOf(*form).UsedBytes;
    OpenThemeMenu(*form, "TntButtonChooseTheme");
    EXPECT_EQ(form->Page().ThemeID, hills);
    EXPECT_EQ(themeFolders(site), themes);
    EXPECT_LT(spaceOf(*form).UsedBytes, withHills + 64 * 1024);

    // A picture on the page, then the built-in theme again and the package's
    // theme deleted.
    const int blocks = int(form->findChildren<TIPictureControl*>().size());
    const QByteArray photo = SaveJpeg(test::PhotographLike(400, 300), 90);
    TMemoryStream stream(std::vector<uint8_t>(photo.begin(), photo.end()));
    form->InsertPictureFromStream(stream, ".jpg", nullptr, "photo.jpg");
    ASSERT_TRUE(processUntil([&] { return form->findChildren<TIPictureControl*>().size() > blocks; }));
    builtIn = true;
    OpenThemeMenu(*form, "TntButtonChooseTheme");
    EXPECT_EQ(form->Page().ThemeID, first);
    EXPECT_EQ(themeFolders(site), themes);
    service.ManagerFactory = [](QWidget* owner) { return std::make_unique<ConfirmingManager>(owner); };
    service.ManagerRunner = [&](TManageThemeBrowser& manager) {
        manager.show();
        QCoreApplication::processEvents();
        TIPictureGrid* grid = manager.Grid(0);
        for (int i = 0; i < grid->GetItemCount(); ++i)
            if (ThemeNumberFromDocument(grid->GetItem(i)->FileName) == hills) {
                clickCard(grid, i);
                manager.CardButton(0, TManageThemeBrowser::Delete)->click();
                break;
            }
    };
    form->Actions().Pick(MsgManageThemes, 0);
    QCoreApplication::sendPostedEvents(&form->Actions());
    ASSERT_FALSE(site.DirExists("\\Website1\\Themes\\TH" + hills));
    const TContainerSpace whileOpen = spaceOf(*form);
    EXPECT_GT(whileOpen.FreeBytes(), 16 * kMB);
    EXPECT_TRUE(form->messages.isEmpty()) << form->messages.join('|').toStdString();

    // Closed: the room is given back.
    form->close();
    form.reset();
    TIFileManager::FinishCompactions();
    const TContainerSpace closed = spaceOf(club);
    EXPECT_LE(closed.FileBytes * 4, closed.UsedBytes * 5) << closed.FileBytes << " for " << closed.UsedBytes;
    EXPECT_LT(closed.FileBytes, whileOpen.FileBytes - 16 * kMB);

    // ... and everything is there when it opens again.
    form = std::make_unique<TestForm>();
    form->Start();
    EXPECT_EQ(form->Page().ThemeID, first);
    EXPECT_EQ(int(form->findChildren<TIPictureControl*>().size()), blocks + 1);
    EXPECT_EQ(themeFolders(form->IFileManagerWebsite()).size(), themes.size() - 1);
    form->close();
}

} // namespace
} // namespace kavro
