// A user picks a built-in theme for a website, exports it as a theme
// package, and wears the package in another website; hostile packages are
// listed and chosen without writing outside their places.
#include "AppFixture.h"
#include "ThemeCardsFixture.h"
#include "ContainerListing.h"

#include "controls/FolderListView.h"
#include "editor/StateFiles.h"
#include "platform/picture/PictureCodec.h"
#include "controls/PictureGrid.h"
#include "model/ThemeLimits.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/ThemePackages.h"
#include "themes/ThemeService.h"
#include "themes/ManageThemeBrowser.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeCards.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace kavro {
namespace {

// Hands the command number to the form's actions. It then delivers the events posted to that
// actions object and runs the event loop once more, so a command carried out through a posted
// event has finished by the time the caller checks the page.
void runCommand(TMainForm& form, int message)
{
    form.Actions().Pick(message, 0);
    QCoreApplication::sendPostedEvents(&form.Actions());
    QCoreApplication::processEvents();
}

// Returns the SHA-256 of the whole file. A file that can't be opened gives an empty array, so a
// before and after pair matches only if the file reads the same both times, or could not be read
// either time.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Lists the full path of every file below the folder, hidden ones and those in subfolders
// included. The list is sorted so that two listings taken at different times compare in order; the
// tests mostly compare their sizes to count files written.
QStringList filesBelow(const QString& folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    all.sort();
    return all;
}

// The manage window with its export folder answered.
class UserManager : public TManageThemeBrowser {
public:
    using TManageThemeBrowser::TManageThemeBrowser;
    // The folder handed back as the export wizard's answer. The factory sets it before the manager
    // window runs.
    QString target;
    // Collects what the manager would have shown, so the test can require that no message came up.
    QStringList messages;

protected:
    // Stands in for the wizard and always answers yes, with `folder` set to `target`. Every export
    // goes into that one folder, without asking.
    bool RunExportWizard(QString& folder) override
    {
        folder = target;
        return true;
    }
    void ShowMessageText(const QString& text) override { messages << text; }
};

// Builds the path of a theme file inside a website. For example, websiteID "1", theme "12" and
// ".xml" give "\Website1\Themes\TH12\TH12.xml", so the folder and the file carry the same number.
QString themeIn(TIFileManager& site, const QString& websiteID, const QString& theme, const char* extension)
{
    return "\\Website" + websiteID + "\\Themes\\TH" + theme + "\\TH" + theme + extension;
}

// Two forms run one after the other. The first, in its own block, wears a built-in theme and
// exports it twice. The second wears that export in a website that never held the theme.
TEST(ThemeBrowserRoadTest, ClipArtThemeIsExportedAndWornByAnotherWebsite)
{
    test::PrivateUser user;
    // Both exported packages land here. The trailing slash lets `out + name` form a file path
    // directly.
    const QString out = user.Path("exported/");
    QDir().mkpath(out);

    // Filled inside the manager runner, and read after the first form is gone, to find the package
    // files.
    QString themeName;
    {
        TestForm form;
        // Queued as the answer the form reads when it starts, so `Start` sets up a new website
        // named Club under the user's sites folder.
        form.answers.push_back(newWebsite(user.Sites(), "Club"));
        TThemeService& themes = InstallThemeEditing(form);
        // Replaces running the browser as a modal window: the runner shows it, drives it and
        // closes it. Its return value tells the caller whether the choice was accepted.
        themes.BrowserRunner = [](TThemeBrowser& browser) {
            browser.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(browser.windowTitle(), "Choose Theme");
            EXPECT_EQ(browser.Grid(0)->GetItemCount(), 1);  // the website's own theme
            waitForCards(browser.Grid(0));
            shoot(&browser, "theme-browser-my-website");
            // Tab 1 holds the built-in clip-art themes. OK stays disabled until a card is
            // selected.
            browser.Tabs()->setCurrentIndex(1);
            TIPictureGrid* clipart = browser.Grid(1);
            EXPECT_GE(clipart->GetItemCount(), 1);
            EXPECT_FALSE(browser.OkButton()->isEnabled());
            clickCard(clipart, 0);
            EXPECT_TRUE(browser.OkButton()->isEnabled());
            shoot(&browser, "theme-browser-clip-art");
            browser.OkButton()->click();
            // The result is Accepted only when OK closed the browser, so a false return leaves the
            // theme unchanged.
            return browser.result() == QDialog::Accepted;
        };
        form.Start();
        const QString before = form.Page().ThemeID;
        runCommand(form, MsgChooseTheme);
        const QString chosen = form.Page().ThemeID;
        // A different number means the chosen theme was copied in as a new folder, rather than one
        // being reused.
        ASSERT_NE(chosen, before);
        TIFileManager& site = form.IFileManagerWebsite();
        const QString websiteID = form.Page().WebsiteID;
        // A new theme folder whose files carry its own number.
        EXPECT_TRUE(site.FileExists(themeIn(site, websiteID, chosen, ".xml")));
        EXPECT_TRUE(site.FileExists(themeIn(site, websiteID, chosen, ".jpg")));
        // The old theme folder stays beside the new one, which is why the manager later lists
        // exactly two cards.
        EXPECT_TRUE(site.FileExists(themeIn(site, websiteID, before, ".xml")));
        EXPECT_TRUE(form.Website().ThemeModified);

        // Captures `out` by value, because the factory is stored in the theme service and may be
        // called after this lambda's surroundings change.
        themes.ManagerFactory = [out](QWidget* owner) {
            auto manager = std::make_unique<UserManager>(owner);
            manager->target = out;
            return manager;
        };
        themes.ManagerRunner = [&](TManageThemeBrowser& base) {
            // The cast holds because the factory above builds every manager as a UserManager.
            auto& manager = static_cast<UserManager&>(base);
            manager.show();
            QCoreApplication::processEvents();
            TIPictureGrid* mine = manager.Grid(0);
            // The two cards are the website's original theme and the one just chosen.
            ASSERT_EQ(mine->GetItemCount(), 2);
            // The theme the website wears can't be deleted; the other can.
            for (int i = 0; i < 2; ++i) {
                clickCard(mine, i);
                // Repaints at once so that the card buttons drawn for the new selection are in
                // place before their state is read.
                mine->viewport()->repaint();
                // Compares the theme number taken from the card's document path with the number
                // the page wears.
                const bool current = ThemeNumberFromDocument(mine->GetItem(i)->FileName) == chosen;
                EXPECT_TRUE(manager.CardButton(0, UserManager::Export)->isVisible());
                EXPECT_EQ(manager.CardButton(0, UserManager::Delete)->isEnabled(), !current) << i;
                if (current) {
                    themeName = static_cast<TIThemePictureItem*>(mine->GetItem(i))->Name;
                    shoot(&manager, "manage-themes");
                    // Exporting twice into the same folder gives the second package a " (1)"
                    // suffix instead of writing over the first.
                    manager.CardButton(0, UserManager::Export)->click();
                    manager.CardButton(0, UserManager::Export)->click();
                }
            }
            // Nor can a built-in theme.
            manager.Tabs()->setCurrentIndex(1);
            clickCard(manager.Grid(1), 0);
            manager.Grid(1)->viewport()->repaint();
            EXPECT_FALSE(manager.CardButton(1, UserManager::Delete)->isEnabled());
            EXPECT_TRUE(manager.messages.isEmpty()) << manager.messages.join('\n').toStdString();
        };
        runCommand(form, MsgManageThemes);
        form.close();
    }
    // An empty name means no card matched the worn theme, so nothing was exported.
    ASSERT_FALSE(themeName.isEmpty());
    const QString first = out + themeName + ".qrt";
    const QString second = out + themeName + " (1).qrt";
    ASSERT_TRUE(QFileInfo(first).isFile());
    ASSERT_TRUE(QFileInfo(second).isFile());
    // Exactly the two packages: any temporary file left by an export would make a third.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);  // no scratch left behind
    // Kept to prove that wearing the package in the next website only reads it.
    const QByteArray packageBefore = fileHash(first);

    // The club's file is taken elsewhere: the next start makes the shop's
    // website, which has never held the theme.
    ASSERT_TRUE(QFile::rename(user.Sites() + "Club.qrz", user.Path("Club.qrz")));
    // With Club's file moved away, this start answers with a new website named Shop, so the theme
    // can only come from the package.
    TestForm form;
    form.answers.push_back(newWebsite(user.Sites(), "Shop"));
    TThemeService& themes = InstallThemeEditing(form);
    themes.BrowserRunner = [&](TThemeBrowser& browser) {
        browser.show();
        // Tab 2 lists packages from a folder on disk. Pointing it at `out` shows both exports.
        browser.Tabs()->setCurrentIndex(2);
        browser.FolderList()->SetFolder(out);
        QCoreApplication::processEvents();
        EXPECT_EQ(browser.Location()->text(), out);
        EXPECT_EQ(browser.Count()->text(), " Themes: (2)");
        EXPECT_TRUE(browser.BackButton()->isEnabled());
        // Either card would do: both packages hold the same theme.
        clickCard(browser.Grid(2), 0);
        browser.Grid(2)->viewport()->repaint();
        shoot(&browser, "theme-browser-my-computer");
        browser.OkButton()->click();
        return browser.result() == QDialog::Accepted;
    };
    form.Start();
    const QString before = form.Page().ThemeID;
    runCommand(form, MsgChooseTheme);
    const QString worn = form.Page().ThemeID;
    ASSERT_NE(worn, before);
    TIFileManager& site = form.IFileManagerWebsite();
    // Reads the theme document the Shop website now holds. Its Name must be the one the export was
    // named after.
    const QString xml = QString::fromUtf8(test::LoadBytes(site, themeIn(site, form.Page().WebsiteID, worn, ".xml")));
    EXPECT_TRUE(xml.contains("<Name>" + themeName + "</Name>"));
    EXPECT_TRUE(site.FileExists(themeIn(site, form.Page().WebsiteID, worn, ".jpg")));
    // The folder of packages is remembered, and the package was only read.
    EXPECT_EQ(QDir(form.Website().ThemeMyComputerDir).absolutePath(), QDir(out).absolutePath());
    EXPECT_EQ(fileHash(first), packageBefore);
    form.close();
}

// The user opens Choose Theme from the banner's menu, looks through the
// built-in themes, picks "City Lights" and keeps it: the banner and the page
// colour change at once, and the website wears it again after a restart.
TEST(ThemeBrowserRoadTest, BuiltInThemeChosenFromTheBannerIsWornAfterARestart)
{
    test::PrivateUser user;
    makeClub(user);
    // Takes the one file `makeClub` left in the sites folder. If the folder were empty, `value(0)`
    // would give an empty name and `site` would be the folder itself.
    const QString site = user.Sites() + QDir(user.Sites()).entryList(QDir::Files).value(0);
    // What the data container holds for the theme the user will pick.
    QImage cityBanner;
    {
        // Opens the data container directly to find the City Lights banner, independent of what
        // the browser shows, so the banner can be compared pixel for pixel later.
        TIFileManager data;
        ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
        QStringList folders;
        // Each built-in theme folder is named TH<n> and holds TH<n>.xml and TH<n>.jpg.
        data.FindFolders("\\ClipartThemes\\TH*", "", folders);
        for (const QString& folder : folders) {
            const QString th = "\\ClipartThemes\\" + folder + "\\" + folder;
            // If more than one theme bore this name, the last match would win. If none does,
            // `cityBanner` stays null and the assert below stops the test.
            if (test::LoadBytes(data, th + ".xml").contains("<Name>City Lights</Name>"))
                cityBanner = LoadPicture(test::LoadBytes(data, th + ".jpg"));
        }
        (void)data.SetWorkingSFS(QString());
    }
    ASSERT_FALSE(cityBanner.isNull());

    QString worn;
    {
        TestForm form;
        // This time the queued answer opens the existing Club file, instead of creating a website.
        form.answers.push_back(openFile(site));
        TThemeService& themes = InstallThemeEditing(form);
        QStringList offered;
        themes.BrowserRunner = [&](TThemeBrowser& browser) -> bool {
            browser.show();
            QTabBar* tabs = browser.Tabs()->tabBar();
            // Clicks the tab in the tab bar the way a user would, rather than setting the index.
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
            TIPictureGrid* clipart = browser.Grid(1);
            // The cards arrive over time, so the test waits until at least nine are listed before
            // reading them.
            EXPECT_TRUE(processUntil([&] { return clipart->GetItemCount() >= 9; }));
            // Every card shows its name, author and comment once it is read.
            EXPECT_TRUE(waitForCards(clipart));
            int city = -1;
            for (int i = 0; i < clipart->GetItemCount(); ++i) {
                // A card of another type makes the runner cancel. The theme then stays, and the
                // `ASSERT_NE` after the command fails.
                auto* card = dynamic_cast<TIThemePictureItem*>(clipart->GetItem(i));
                if (!card)
                    return false;
                EXPECT_FALSE(card->Name.isEmpty() || card->Author.isEmpty() || card->Comment.isEmpty()) << i;
                offered << card->Name;
                if (card->Name == "City Lights")
                    city = i;
            }
            // No City Lights card also cancels, with the same outcome.
            if (city < 0)
                return false;
            // The first card, then down the list with the arrow key.
            clickCard(clipart, 0);
            // Starting from card 0, pressing Down `city` times reaches that card. For example,
            // city 4 takes four presses.
            for (int i = 0; i < city; ++i)
                QTest::keyClick(clipart, Qt::Key_Down);
            // Confirms that the arrow keys, not the click, moved the selection to City Lights.
            EXPECT_EQ(clipart->GetSelStart(), city);
            clipart->viewport()->repaint();
            shoot(&browser, "theme-browser-built-in-themes");
            QTest::mouseClick(browser.OkButton(), Qt::LeftButton);
            return browser.result() == QDialog::Accepted;
        };
        form.Start();
        const QString before = form.Page().ThemeID;
        OpenThemeMenu(form, "TntButtonChooseTheme");
        EXPECT_TRUE(offered.contains("City Lights")) << offered.join(", ").toStdString();
        // `removeDuplicates` returns how many entries it dropped. Zero means each theme name was
        // offered once.
        EXPECT_EQ(offered.removeDuplicates(), 0);
        worn = form.Page().ThemeID;
        ASSERT_NE(worn, before);
        // Converts the expected picture to the banner's pixel format, so only the pixels are
        // compared.
        EXPECT_EQ(form.Banner().Image(), cityBanner.convertToFormat(form.Banner().Image().format()));
        EXPECT_EQ(form.Website().Look.PageAreaColor, 0x00EAD1D4u);  // lavender around the page
        shoot(&form, "built-in-theme-worn");
        form.close();
    }
    {
        // Saved in the website: the theme folder under its new number, and
        // the profile that names it.
        TIFileManager files;
        // Opens the saved website directly after the form closed, to see what reached the file
        // rather than what was held in memory.
        ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
        // The club is website 1 here, so its theme folder is found under "\Website1".
        EXPECT_TRUE(test::LoadBytes(files, themeIn(files, "1", worn, ".xml")).contains("<Name>City Lights</Name>"));
        TProfileState profile;
        ASSERT_TRUE(ReadProfile(test::LoadBytes(files, "\\Website1\\Profile.xml"), profile));
        EXPECT_EQ(profile.ThemeID, worn);
    }
    TestForm again;
    // A form started with no answer queued has to come up wearing the saved theme, its banner and
    // its page colour.
    again.Start();
    EXPECT_EQ(again.Page().ThemeID, worn);
    EXPECT_EQ(again.Banner().Image(), cityBanner.convertToFormat(again.Banner().Image().format()));
    EXPECT_EQ(again.Website().Look.PageAreaColor, 0x00EAD1D4u);
    again.close();
}

// Writes a package by hand: a root folder `folder` holding the given files.
void writePackage(const QString& file, const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files)
{
    // Builds the package container itself: one root folder, then each file saved through a memory
    // stream. A failing `ASSERT` returns early from this helper and stops the package there.
    TIFileManager package;
    ASSERT_EQ(package.SetWorkingSFS(file).Status, fmsDone);
    ASSERT_EQ(package.CreateDir("\\" + folder).Status, fmsDone);
    for (const auto& [name, bytes] : files) {
        TMemoryStream stream;
        stream.Write(bytes.constData(), bytes.size());
        ASSERT_EQ(package.Save(stream, "\\" + folder + "\\" + name).Status, fmsDone);
    }
    // Setting an empty working container ends work on the package before the test reads or lists
    // it.
    ASSERT_EQ(package.SetWorkingSFS(QString()).Status, fmsDone);
}

TEST(ThemeBrowserRoadTest, HostilePackagesWriteNothingOutsideTheirPlaces)
{
    test::PrivateUser user;
    const QString place = user.Path("downloads/packages/");
    QDir().mkpath(place);
    TIFileManager data;
    ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
    // A real banner from built-in theme 1, so that evil.qrt holds a readable picture and can pass
    // as wearable.
    const QByteArray banner = test::LoadBytes(data, "\\ClipartThemes\\TH1\\TH1.jpg");
    (void)data.SetWorkingSFS(QString());
    ASSERT_FALSE(banner.isEmpty());
    // A theme document whose name and picture reference climb folders with "..\", and whose
    // website is a script address.
    const QByteArray evil = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Theme><Name>..\\..\\evil</Name>"
                            "<Website>javascript:alert(1)</Website>"
                            "<BannerItems><Item Type=\"Picture\" PictureID=\"..\\..\\P1\\x\" PicFormat=\".jpg\"/>"
                            "</BannerItems></Theme>";
    // Its root folder "TH.." carries no theme number.
    writePackage(place + "dots.qrt", "TH..", {{"TH...xml", evil}});
    // Numbered TH5 and holding a real banner, so this package is the one a card may offer for
    // wearing.
    writePackage(place + "evil.qrt", "TH5", {{"TH5.xml", evil}, {"TH5.jpg", banner}});
    QFile junk(place + "junk.QRT");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 5000 bytes of one repeated value: a file named like a package that is no container at all.
    junk.write(QByteArray(5000, '\x5a'));
    junk.close();
    // Hashes of every package, to prove afterwards that listing and wearing them wrote nothing
    // into them.
    std::map<QString, QByteArray> hashes;
    for (const QString& f : QDir(place).entryList(QDir::Files))
        hashes[f] = fileHash(place + f);
    // Taken before the browser runs, so that the later export can be shown to add exactly one file
    // below downloads.
    const QStringList outsideBefore = filesBelow(user.Path("downloads"));

    TestForm form;
    form.answers.push_back(newWebsite(user.Sites(), "Club"));
    TThemeService& themes = InstallThemeEditing(form);
    themes.BrowserRunner = [&](TThemeBrowser& browser) {
        browser.show();
        browser.Tabs()->setCurrentIndex(2);
        browser.FolderList()->SetFolder(place);
        QCoreApplication::processEvents();
        // Every package is a card; only the one holding a numbered theme
        // can be worn.
        TIPictureGrid* grid = browser.Grid(2);
        // Three files give three cards, the unreadable one included.
        EXPECT_EQ(grid->GetItemCount(), 3);
        waitForCards(grid);
        int usable = -1;
        // Keeps the last card with an empty refusal. Only evil.qrt is expected to have one.
        for (int i = 0; i < 3; ++i)
            if (static_cast<TIThemePictureItem*>(grid->GetItem(i))->Refusal.isEmpty())
                usable = i;
        if (usable < 0)
            return false;
        EXPECT_EQ(grid->GetItem(usable)->FileName, "evil.qrt");
        clickCard(grid, usable);
        browser.OkButton()->click();
        return browser.result() == QDialog::Accepted;
    };
    form.Start();
    runCommand(form, MsgChooseTheme);
    const QString worn = form.Page().ThemeID;
    TIFileManager& site = form.IFileManagerWebsite();
    EXPECT_TRUE(site.FileExists(themeIn(site, form.Page().WebsiteID, worn, ".xml")));
    // Nothing landed beside the website's theme folders.
    const QStringList all = test::ListFiles(site, "\\");
    EXPECT_TRUE(all.filter("evil").isEmpty()) << all.join(' ').toStdString();
    for (const QString& f : all)
        EXPECT_TRUE(!f.contains("\\Themes\\") || f.contains("\\Themes\\TH")) << f.toStdString();

    // Exported under a name that stays in the target folder.
    const QString target = user.Path("downloads/out/");
    QDir().mkpath(target);
    // The theme is exported under the hostile name. The package still has to be created directly
    // inside `target`.
    const QString package = ExportThemePackage(target, "..\\..\\evil", site,
                                               "TH" + worn, "\\Website" + form.Page().WebsiteID + "\\Themes\\TH" + worn);
    ASSERT_FALSE(package.isEmpty());
    EXPECT_EQ(QFileInfo(package).absolutePath(), QDir(target).absolutePath());
    // One new file below downloads: the package, with nothing written beside it.
    EXPECT_EQ(filesBelow(user.Path("downloads")).size(), outsideBefore.size() + 1);
    // A theme folder that is no theme number is never exported.
    EXPECT_TRUE(ExportThemePackage(target, "x", site, "TH..", "\\Website1\\Themes\\TH..").isEmpty());
    // Every package reads the same as before the browser listed and chose them.
    for (const auto& [name, hash] : hashes)
        EXPECT_EQ(fileHash(place + name), hash) << name.toStdString();
    form.close();
}

// The theme browser as the user answers its messages.
class UserBrowser : public TThemeBrowser {
public:
    using TThemeBrowser::TThemeBrowser;
    // The browser's messages, collected so the test can compare the exact refusal text.
    QStringList messages;

protected:
    void ShowMessageText(const QString& text) override { messages << text; }
};

// Finds the card whose file name matches, the first one if several do. It returns null when there
// is none.
TIThemePictureItem* cardOf(TIPictureGrid* grid, const QString& file)
{
    for (int i = 0; i < grid->GetItemCount(); ++i)
        if (grid->GetItem(i)->FileName == file)
            return static_cast<TIThemePictureItem*>(grid->GetItem(i));
    return nullptr;
}

// The position of the first card whose file name matches, or -1 when there is none.
int indexOf(TIPictureGrid* grid, const QString& file)
{
    for (int i = 0; i < grid->GetItemCount(); ++i)
        if (grid->GetItem(i)->FileName == file)
            return i;
    return -1;
}

// A folder of packages, some of them made to hold the window up or to eat
// its memory, is listed at once and read away from the window: the good
// ones show their texts and banners, each hostile one says why it can't be
// worn, and choosing one says so again and keeps the browser open.
TEST(ThemeBrowserRoadTest, HostilePackagesAreListedWithoutHoldingTheWindowAndSayWhy)
{
    test::PrivateUser user;
    const QString place = user.Path("downloads/");
    QDir().mkpath(place);
    using test::WritePackage;
    // Two wearable packages, numbered 3 and 4.
    ASSERT_TRUE(WritePackage(place + "Morning.qrt", "3", test::GoodTheme("3", "Morning Hills", "Ann")));
    ASSERT_TRUE(WritePackage(place + "Evening.qrt", "4", test::GoodTheme("4", "Evening Sea", "Bo")));
    // Each hostile package, with the words its card's refusal must contain.
    const struct {
        const char* file;
        test::ThemeFiles files;
        const char* why;
    } hostile[] = {
        {"layers.qrt", {{"TH5.xml", test::ThemeDocument("Layers", "X", 400)}, {"TH5.jpg", test::BannerJpeg()}},
         "more than 32 items"},
        {"longtext.qrt",
         {{"TH5.xml", test::ThemeDocument("Long", "X", 1, QString(5000, 'W'))}, {"TH5.jpg", test::BannerJpeg()}},
         "a text of its banner has 5000 characters"},
        {"bomb.qrt", {{"TH5.xml", test::ThemeDocument("Bomb")}, {"TH5.jpg", test::BmpClaiming(60000, 60000)}},
         "its banner picture can't be read, or it is larger than 1024 x 512 pixels"},
        {"nobanner.qrt", {{"TH5.xml", test::ThemeDocument("Bare")}}, "its banner picture is missing"},
        {"docbomb.qrt", {{"TH5.xml", test::ThemeFileBomb(zlibMax)}, {"TH5.jpg", test::BannerJpeg()}},
         "its theme document is larger than 1 MB"},
        {"bannerbomb.qrt", {{"TH5.xml", test::ThemeDocument("Bomb")}, {"TH5.jpg", test::ThemeFileBomb(ppmNormal)}},
         "its banner picture is larger than 8 MB"},
    };
    // Every hostile package is written under theme number 5.
    for (const auto& h : hostile)
        ASSERT_TRUE(WritePackage(place + h.file, "5", h.files));
    QFile huge(place + "huge.qrt");
    // One byte over the package size limit, so it should be refused by its size alone.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxThemePackageBytes + 1));
    huge.close();
    QFile junk(place + "junk.qrt");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 9000 bytes that form no container.
    junk.write(QByteArray(9000, '\x5a'));
    junk.close();

    TestForm form;
    form.answers.push_back(newWebsite(user.Sites(), "Club"));
    TThemeService& themes = InstallThemeEditing(form);
    // Set by the factory, and checked after the command to prove this browser type was the one
    // run.
    UserBrowser* shown = nullptr;
    themes.BrowserFactory = [&](QWidget* owner) {
        auto browser = std::make_unique<UserBrowser>(owner);
        shown = browser.get();
        return browser;
    };
    themes.BrowserRunner = [&](TThemeBrowser& browser) {
        browser.show();
        browser.Tabs()->setCurrentIndex(2);
        browser.FolderList()->SetFolder(place);
        TIPictureGrid* grid = browser.Grid(2);
        // Every package is a card at once; none has been read yet, so the
        // window had its turn back before any was opened.
        EXPECT_EQ(browser.Count()->text(), " Themes: (10)");
        // Checked right after `SetFolder`, before events run. No card being read yet shows that
        // listing doesn't wait on reading.
        EXPECT_FALSE(ThemeCardsRead(*grid));
        grid->viewport()->repaint();
        // `waitForCards` returns true once every card has been read.
        EXPECT_TRUE(waitForCards(grid));
        for (const char* good : {"Morning.qrt", "Evening.qrt"}) {
            TIThemePictureItem* card = cardOf(grid, good);
            if (!card)
                return false;
            EXPECT_TRUE(card->Refusal.isEmpty()) << good << ": " << card->Refusal.toStdString();
            EXPECT_FALSE(card->Preview.isEmpty()) << good;
        }
        EXPECT_EQ(cardOf(grid, "Morning.qrt")->Name, "Morning Hills");
        EXPECT_EQ(cardOf(grid, "Morning.qrt")->Author, "Ann");
        // Reports "(no card)" when a file has no card, so the failure message says so.
        auto refusal = [&](const char* file) { return cardOf(grid, file) ? cardOf(grid, file)->Refusal : "(no card)"; };
        for (const auto& h : hostile)
            EXPECT_TRUE(refusal(h.file).contains(h.why)) << h.file << ": " << refusal(h.file).toStdString();
        // The size refusal has to come first, before anything else is said about the file.
        EXPECT_TRUE(refusal("huge.qrt").startsWith("it is larger than")) << refusal("huge.qrt").toStdString();
        EXPECT_TRUE(refusal("junk.qrt").contains("not a theme package")) << refusal("junk.qrt").toStdString();
        shoot(&browser, "theme-browser-hostile-packages");

        // Choosing a card that can't be worn says why; the browser stays.
        clickCard(grid, indexOf(grid, "longtext.qrt"));
        browser.OkButton()->click();
        EXPECT_EQ(static_cast<UserBrowser&>(browser).messages,
                  QStringList{"The theme package \"longtext.qrt\" can't be used: a text of its banner has 5000 "
                              "characters; a banner text may have at most 100."});
        EXPECT_TRUE(browser.isVisible());
        // After the refusal, choosing a good card closes the browser as accepted.
        clickCard(grid, indexOf(grid, "Morning.qrt"));
        browser.OkButton()->click();
        return browser.result() == QDialog::Accepted;
    };
    form.Start();
    const QString before = form.Page().ThemeID;
    runCommand(form, MsgChooseTheme);
    ASSERT_NE(shown, nullptr);
    const QString worn = form.Page().ThemeID;
    ASSERT_NE(worn, before);
    TIFileManager& site = form.IFileManagerWebsite();
    EXPECT_TRUE(test::LoadBytes(site, themeIn(site, form.Page().WebsiteID, worn, ".xml")).contains("Morning Hills"));
    // The refusal was shown by the browser, so the form itself has shown nothing.
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
    form.close();
}

// A package that is listed but can't be worn says why when it is chosen,
// whatever keeps it from being worn, and the website keeps its theme; what
// isn't part of the theme (an oversized extra file, a name no disk folder
// could hold) doesn't keep it from being worn.
TEST(ThemeBrowserRoadTest, APackageThatCantBeWornSaysWhyAndTheWebsiteKeepsItsTheme)
{
    test::PrivateUser user;
    const QString place = user.Path("downloads/");
    QDir().mkpath(place);
    // The picture file is one byte over kMaxThemePictureBytes. The card still passes, and wearing
    // fails with a message that names pic1.png.
    test::ThemeFiles bigPicture = {{"TH6.xml", test::ThemeDocument("Big", "X", 1, "Big", 1)},
                                   {"TH6.jpg", test::BannerJpeg()},
                                   {"pic1.png", QByteArray(kMaxThemePictureBytes + 1, 'p')}};
    ASSERT_TRUE(test::WritePackage(place + "big.qrt", "6", bigPicture));
    // A good theme plus an oversized extra file and a 250-character file name. Neither file may
    // reach the worn theme's folder.
    test::ThemeFiles extras = test::GoodTheme("7", "Extras");
    extras.push_back({"junk.bin", QByteArray(kMaxThemePictureBytes + 1, 'j')});
    extras.push_back({QString(250, 'n') + ".png", "long"});
    ASSERT_TRUE(test::WritePackage(place + "extras.qrt", "7", extras));
    // Removed from disk after its card is selected, so wearing finds it missing.
    ASSERT_TRUE(test::WritePackage(place + "gone.qrt", "8", test::GoodTheme("8", "Gone")));

    TestForm form;
    form.answers.push_back(newWebsite(user.Sites(), "Club"));
    TThemeService& themes = InstallThemeEditing(form);
    // Set before each command. The runner picks this card.
    QString choice;
    themes.BrowserRunner = [&](TThemeBrowser& browser) {
        browser.show();
        browser.Tabs()->setCurrentIndex(2);
        browser.FolderList()->SetFolder(place);
        TIPictureGrid* grid = browser.Grid(2);
        waitForCards(grid);
        // The card is fine: what fails is found only while wearing it.
        EXPECT_TRUE(cardOf(grid, choice) && cardOf(grid, choice)->Refusal.isEmpty()) << choice.toStdString();
        clickCard(grid, indexOf(grid, choice));
        // Removing the file only after the card is listed means the missing file is found only
        // while wearing it.
        if (choice == "gone.qrt")
            QFile::remove(place + choice);
        browser.OkButton()->click();
        return browser.result() == QDialog::Accepted;
    };
    form.Start();
    TIFileManager& site = form.IFileManagerWebsite();
    // Pattern for the website's theme folders, compared before and after to prove a failed wearing
    // leaves no folder behind.
    const QString themesFolder = "\\Website" + form.Page().WebsiteID + "\\Themes\\*";
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"big.qrt", "The theme package \"big.qrt\" can't be used: its file \"pic1.png\" is larger than 16 MB."},
        {"gone.qrt", "The theme package \"gone.qrt\" can't be used: it can't be found."},
    };
    // For each case, the form shows the refusal followed by the "keeps its current theme" line,
    // and the theme number and folders stay as they were.
    for (const auto& c : cases) {
        const QString before = form.Page().ThemeID;
        QStringList foldersBefore;
        site.FindFolders(themesFolder, "", foldersBefore);
        choice = c.file;
        // Cleared so that each case is checked only against its own messages.
        form.messages.clear();
        runCommand(form, MsgChooseTheme);
        EXPECT_EQ(form.messages, QStringList{QString(c.message) + "\n\nThe website keeps its current theme."});
        EXPECT_EQ(form.Page().ThemeID, before);
        QStringList foldersAfter;
        site.FindFolders(themesFolder, "", foldersAfter);
        EXPECT_EQ(foldersAfter, foldersBefore) << c.file;
    }

    choice = "extras.qrt";
    form.messages.clear();
    const QString before = form.Page().ThemeID;
    runCommand(form, MsgChooseTheme);
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
    const QString worn = form.Page().ThemeID;
    ASSERT_NE(worn, before);
    const QStringList files = test::ListFiles(site, "\\Website" + form.Page().WebsiteID + "\\Themes\\TH" + worn + "\\");
    // "nnnn" matches the long file name. Neither extra file may have been copied.
    EXPECT_TRUE(files.filter("junk").isEmpty() && files.filter("nnnn").isEmpty()) << files.join(' ').toStdString();
    form.close();
}

TEST(ThemeCardsTest, WebLinksOpenOnlyWebAddresses)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"example.com/themes", "http://example.com/themes"},
        {"https://example.com", "https://example.com"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
        {"example.com:8080/x", "http://example.com:8080/x"},
    };
    for (const auto& [address, url] : cases)
        EXPECT_EQ(WebLinkAddress(address), url) << address.toStdString();
    // The number comes from a document path whose folder and file are both TH<n>. A path that
    // isn't built that way gives an empty number.
    EXPECT_EQ(ThemeNumberFromDocument("Website1\\Themes\\TH12\\TH12.xml"), "12");
    EXPECT_EQ(ThemeNumberFromDocument("..\\TH1\\..\\TH..xml"), "");
    EXPECT_EQ(ThemeNumberFromDocument("TH12\\x.xml"), "");
}

} // namespace
} // namespace kavro
