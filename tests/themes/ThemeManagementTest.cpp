// The export wizard's pages and its write test; deleting, visiting and a
// failed export in the manage-themes window.
#include "AppFixture.h"
#include "ThemeCardsFixture.h"

#include "controls/PictureGrid.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "store/IFileManager.h"
#include "themes/ThemeService.h"
#include "themes/ManageThemeBrowser.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeCards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace kavro {
namespace {

// Replaces the folder chooser with scripted answers and collects messages instead of showing them.
class UserWizardAnswers : public TExportThemeWizard {
public:
    using TExportThemeWizard::TExportThemeWizard;
    QStringList choices;  // answered in turn; then the dialog is cancelled
    QStringList messages;

protected:
    // Once the answers run out, an empty string is returned, which the wizard takes as a cancelled
    // chooser.
    QString ChooseFolder() override { return choices.isEmpty() ? QString() : choices.takeFirst(); }
    void ShowMessageText(const QString& text) override { messages << text; }
};

TEST(ExportThemeWizardTest, PagesAndTheWriteTest)
{
    test::PrivateUser user;
    // A folder gone since it was picked can't be written, even by root.
    const QString locked = user.Path("gone");
    const QString open = user.Path("open");
    QDir().mkpath(open);

    UserWizardAnswers wizard;
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Export Theme Wizard");
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
    // From the first page, Next goes to the location page, where TargetFolder already holds its
    // default.
    wizard.NextClick();
    EXPECT_EQ(wizard.Pages()->currentIndex(), 1);
    const QString documents = wizard.TargetFolder;

    // A folder that can't be written: the message, then the dialog again,
    // where the user picks one that can.
    wizard.choices = {locked, open};
    wizard.LocationClick();
    EXPECT_EQ(wizard.messages,
              QStringList({"Sorry you can't write to the selected folder. Select a different folder."}));
    EXPECT_EQ(wizard.TargetFolder, documents);
    // The chooser reopens through the event loop, so the test runs events until both answers have
    // been taken.
    ASSERT_TRUE(processUntil([&] { return wizard.choices.isEmpty(); }, 2000));
    // The folder chosen is stored with a trailing slash.
    EXPECT_EQ(wizard.TargetFolder, open + "/");
    EXPECT_EQ(wizard.LocationEdit()->text(), open + "/");
    EXPECT_TRUE(QDir(open).entryList(QDir::Files | QDir::Hidden).isEmpty());  // the probe is gone

    // Cancelling the dialog keeps the location and Next.
    wizard.LocationClick();
    EXPECT_EQ(wizard.TargetFolder, open + "/");
    EXPECT_TRUE(wizard.NextButton()->isEnabled());

    wizard.NextClick();
    // On the last page Next becomes Finish, and Back restores its label.
    EXPECT_EQ(wizard.NextButton()->text(), "&Finish");
    wizard.BackClick();
    EXPECT_EQ(wizard.Pages()->currentIndex(), 1);
    EXPECT_EQ(wizard.NextButton()->text(), "&Next >");
    wizard.NextClick();
    wizard.NextClick();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST(ThemeBrowserTest, ClipArtTabBlinksAndAGoneFolderShowsTheTop)
{
    test::PrivateUser user;
    TThemeBrowser browser;
    // The folder is gone, so the location falls back to the Desktop.
    browser.SetMyComputerFolder(user.Path("gone"));
    EXPECT_TRUE(browser.Location()->text() == "Desktop" || browser.Location()->text().endsWith("Desktop/"));
    browser.show();
    QStringList captions;
    QElapsedTimer clock;
    clock.start();
    // Samples the caption of tab 1 for 1.5 seconds and records each change; the expected list
    // shows it starting as "Clip Art", then alternating between blank and "Clipart".
    while (clock.elapsed() < 1500) {
        const QString caption = browser.Tabs()->tabText(1);
        if (captions.isEmpty() || captions.last() != caption)
            captions << caption;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(captions, QStringList({"Clip Art", "", "Clipart", "", "Clipart", "", "Clipart"}));
}

// Replaces the export wizard, both confirmations, link opening and messages with fields that the
// test sets and reads.
class UserManager : public TManageThemeBrowser {
public:
    using TManageThemeBrowser::TManageThemeBrowser;
    QString target;
    QStringList messages;
    QStringList opened;
    bool confirm = true;

protected:
    // Answers with `target` and true, as if the wizard had finished with that folder.
    bool RunExportWizard(QString& folder) override
    {
        folder = target;
        return true;
    }
    bool ConfirmDelete() override { return confirm; }
    bool ConfirmLink(QWidget*, const QString&) override { return true; }
    void OpenLink(const QString& url) override { opened << url; }
    void ShowMessageText(const QString& text) override { messages << text; }
};

TEST(ManageThemesTest, DeleteVisitAndAFailedExport)
{
    test::PrivateUser user;
    TestForm form;
    form.answers.push_back(newWebsite(user.Sites(), "Club"));
    TThemeService& themes = InstallThemeEditing(form);
    // A second theme in the website, the built-in one chosen again.
    themes.BrowserRunner = [](TThemeBrowser& browser) {
        browser.show();
        browser.Tabs()->setCurrentIndex(1);
        clickCard(browser.Grid(1), 0);
        browser.OkClick();
        return true;
    };
    form.Start();
    const QString first = form.Page().ThemeID;
    form.Actions().Pick(MsgChooseTheme, 0);
    // sendPostedEvents runs the queued work of the action before ThemeID is read.
    QCoreApplication::sendPostedEvents(&form.Actions());
    const QString current = form.Page().ThemeID;
    ASSERT_NE(current, first);
    TIFileManager& site = form.IFileManagerWebsite();
    const QString themes_ = "\\Website" + form.Page().WebsiteID + "\\Themes\\";

    themes.ManagerFactory = [&](QWidget* owner) {
        auto manager = std::make_unique<UserManager>(owner);
        // A folder that does not exist, so the export must fail.
        manager->target = user.Path("no such folder/");
        return manager;
    };
    themes.ManagerRunner = [&](TManageThemeBrowser& base) {
        auto& manager = static_cast<UserManager&>(base);
        manager.show();
        QCoreApplication::processEvents();
        TIPictureGrid* grid = manager.Grid(0);
        ASSERT_EQ(grid->GetItemCount(), 2);
        // Selects the card that is not the current theme.
        int other = ThemeNumberFromDocument(grid->GetItem(0)->FileName) == current ? 1 : 0;
        clickCard(grid, other);
        manager.CardButton(0, UserManager::Visit)->click();
        // Visit opens a link only when its button is enabled.
        EXPECT_EQ(manager.opened.size(), manager.CardButton(0, UserManager::Visit)->isEnabled() ? 1 : 0);

        manager.CardButton(0, UserManager::Export)->click();
        ASSERT_EQ(manager.messages.size(), 1);
        EXPECT_TRUE(manager.messages[0].startsWith("Failed to export Theme\n\nThe folder \""));
        EXPECT_TRUE(manager.messages[0].endsWith("no such folder/\" can't be found.")) << manager.messages[0].toStdString();
        // The failed export must not create the folder.
        EXPECT_FALSE(QFileInfo::exists(user.Path("no such folder")));

        // A refused confirmation deletes nothing.
        manager.confirm = false;
        manager.CardButton(0, UserManager::Delete)->click();
        EXPECT_EQ(grid->GetItemCount(), 2);
        manager.confirm = true;
        // A theme that could not be deleted keeps its card, and the user
        // hears why: here the website file was made read-only.
        const QString file = site.GetWorkingSFS();
        const QFile::Permissions writable = QFile::permissions(file);
        // The website file is made read-only so the delete fails, and write permission is restored
        // right after so the next delete can succeed.
        ASSERT_TRUE(QFile::setPermissions(file, writable & ~(QFile::WriteOwner | QFile::WriteUser)));
        manager.CardButton(0, UserManager::Delete)->click();
        ASSERT_TRUE(QFile::setPermissions(file, writable));
        EXPECT_EQ(grid->GetItemCount(), 2);
        ASSERT_EQ(manager.messages.size(), 2);
        EXPECT_EQ(manager.messages[1], "The theme could not be deleted: the file \"" + QFileInfo(file).fileName()
                                           + "\" is read-only.");
        // With write permission back, the delete succeeds; the remaining card is the current
        // theme, and its Delete button is hidden.
        manager.CardButton(0, UserManager::Delete)->click();
        EXPECT_EQ(grid->GetItemCount(), 1);
        EXPECT_FALSE(manager.CardButton(0, UserManager::Delete)->isVisible());
        EXPECT_EQ(ThemeNumberFromDocument(grid->GetItem(0)->FileName), current);
        // The current theme stays even when asked for directly.
        clickCard(grid, 0);
        // Calling DeleteClick directly still keeps the current theme.
        manager.DeleteClick();
        EXPECT_EQ(grid->GetItemCount(), 1);
    };
    // Choosing the action runs ManagerRunner; afterwards the first theme's folder is gone and the
    // current one remains.
    form.Actions().Pick(MsgManageThemes, 0);
    QCoreApplication::sendPostedEvents(&form.Actions());
    EXPECT_FALSE(site.DirExists(themes_ + "TH" + first));
    EXPECT_TRUE(site.DirExists(themes_ + "TH" + current));
    form.close();
}

} // namespace
} // namespace kavro
