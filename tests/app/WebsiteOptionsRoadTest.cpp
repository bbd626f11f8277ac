// The Options button of the main window, used as a user would: the website
// menu opens, the user clicks in it and in the dialogs it opens (the
// new-website wizard, the file chooser, the export wizard), and the main
// window acts on the answer.
#include "AppFixture.h"

#include "editor/StateFiles.h"

#include "editor/dialogs/ExportWebsiteWizard.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "editor/dialogs/ThemeCopyDialog.h"
#include "editor/dialogs/WebsiteOptionsDialog.h"
#include "model/PageDocument.h"
#include "model/ValueText.h"
#include "model/VendorAddresses.h"
#include "platform/xml/XmlDocument.h"
#include "publish/GenerationService.h"
#include "tests/themes/ThemeCardsFixture.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeService.h"

#include "ui_ExportWebsiteWizard.h"
#include "ui_LinkConfirmationDialog.h"
#include "ui_MainForm.h"
#include "ui_WebsiteOptionsDialog.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <deque>

namespace kavro {
namespace {

// Answers the modal windows as they come up, one answer a window, in order.
// Clicks are queued so that a click that opens the next window does not run
// inside the answer before it.
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget*)>;
    ModalAnswers()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    void Add(Answer answer) { answers_.push_back(std::move(answer)); }
    bool Done() const { return answers_.empty(); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // The window of a theme's copy closes by itself.
        if (qobject_cast<TThemeCopyDialog*>(modal))
            return;
        // A window answered once may come back to the front (the options
        // window when the file chooser it opened closes); it is not asked
        // again.
        if (!modal || seen_.contains(modal) || !modal->isVisible())
            return;
        seen_.append(modal);
        if (answers_.empty()) {
            // A window nobody expected (a warning, say) fails the test
            // instead of waiting for an answer forever.
            ADD_FAILURE() << "unexpected window " << modal->metaObject()->className() << ": "
                          << modal->windowTitle().toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(modal);
    }
    QTimer timer_;
    std::deque<Answer> answers_;
    QList<QPointer<QWidget>> seen_;
};

void queueClick(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

template <typename Dialog>
Dialog* as(QWidget* modal)
{
    auto* dialog = qobject_cast<Dialog*>(modal);
    EXPECT_NE(dialog, nullptr) << "unexpected window " << modal->metaObject()->className();
    return dialog;
}

// Types the file's full path into the chooser's name box and closes it with
// OK. Selecting the file instead is at the mercy of the chooser's folder
// model, which fills in the background and drops a selection made before it
// has the file; OK is given without the chooser's own check for the same
// reason.
void chooseFile(QFileDialog* chooser, const QString& path)
{
    QMetaObject::invokeMethod(
        chooser,
        [chooser, path] {
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            EXPECT_EQ(chooser->selectedFiles(), QStringList{path});
            static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
        },
        Qt::QueuedConnection);
}

// The options window's Export, and the export wizard taken as it comes:
// the folder and the links it suggests.
void answerExportAll(ModalAnswers& answers)
{
    answers.Add([](QWidget* modal) { queueClick(as<TWebsiteOptionsDialog>(modal)->Form()->TntButtonWebsite_Export); });
    answers.Add([](QWidget* modal) {
        Ui::TExportWebsiteWizard& ui = *as<TExportWebsiteWizard>(modal)->Form();
        ui.TntButtonNext->click();
        ui.TntButtonNext->click();
        queueClick(ui.TntButtonNext);
    });
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void saveShot(QWidget* w, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR "/options");
    w->grab().save(KAVRO_ARTIFACTS_DIR "/options/" + name + ".png");
}

TEST(WebsiteOptionsRoadTest, NewAndOpenReplaceTheOpenWebsite)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    ASSERT_TRUE(QFileInfo::exists(club));
    {
        TestForm form;
        form.Start();
        EXPECT_EQ(QFileInfo(form.IFileManagerWebsite().GetWorkingSFS()).fileName(), "Club.qrz");

        // Options, New: the wizard makes "Shop" in the proposed folder.
        ModalAnswers answers;
        answers.Add([&](QWidget* modal) {
            auto* options = as<TWebsiteOptionsDialog>(modal);
            EXPECT_EQ(options->Form()->TntLabelWebsiteFileName->text(), "Club");
            saveShot(options, "hub-website");
            queueClick(options->Form()->TntButtonWebsite_New);
        });
        answers.Add([&](QWidget* modal) {
            auto* wizard = as<TNewWebsiteWizard>(modal);
            Ui::TNewWebsiteWizard& ui = *wizard->Form();
            ui.TntButtonNext->click();
            QTest::keyClicks(ui.TntEdit2_a, "Shop");
            ui.TntButtonNext->click();
            ui.TntButtonNext->click();  // business
            ui.TntButtonNext->click();  // its sections
            ui.TntButtonNext->click();  // the proposed folder
            queueClick(ui.TntButtonNext);  // Finish
        });
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_TRUE(answers.Done());
        const QString shop = form.IFileManagerWebsite().GetWorkingSFS();
        EXPECT_EQ(QFileInfo(shop).fileName(), "Shop.qrz");
        EXPECT_TRUE(QFileInfo(shop).isFile());
        EXPECT_TRUE(processUntil([&] { return form.Page().PageLoaded && form.Page().PageID == "1"; }));
        EXPECT_EQ(form.TitleLine(), "Shop");

        // Options, Open: the file chooser picks the club again.
        answers.Add([&](QWidget* modal) {
            auto* options = as<TWebsiteOptionsDialog>(modal);
            EXPECT_EQ(options->Form()->TntLabelWebsiteFileName->text(), "Shop");
            queueClick(options->Form()->TntButtonWebsite_Open);
        });
        answers.Add([&](QWidget* modal) {
            // The chooser starts where the open website is.
            EXPECT_EQ(as<QFileDialog>(modal)->directory().absolutePath(), QFileInfo(shop).absolutePath());
            chooseFile(as<QFileDialog>(modal), club);
        });
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(QFileInfo(form.IFileManagerWebsite().GetWorkingSFS()).absoluteFilePath(), QFileInfo(club).absoluteFilePath());
        EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join("|").toStdString();

        // A file that is no website: the club stays open on its page.
        const QString broken = user.Sites() + "Broken.qrz";
        QFile(broken).open(QIODevice::WriteOnly);
        ASSERT_TRUE(processUntil([&] { return form.Page().PageLoaded; }));
        answers.Add([&](QWidget* modal) { queueClick(as<TWebsiteOptionsDialog>(modal)->Form()->TntButtonWebsite_Open); });
        answers.Add([&](QWidget* modal) {
            EXPECT_EQ(as<QFileDialog>(modal)->directory().absolutePath(), QFileInfo(club).absolutePath());
            chooseFile(as<QFileDialog>(modal), broken);
        });
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(form.warnings.size(), 1);
        EXPECT_EQ(QFileInfo(form.IFileManagerWebsite().GetWorkingSFS()).fileName(), "Club.qrz");
        EXPECT_TRUE(form.Page().PageLoaded);
        EXPECT_EQ(form.Page().PageID, "1");
        EXPECT_NE(form.Block(0, 0), nullptr);
        form.close();
    }
    // The next start opens the website left last.
    TestForm again;
    again.Start();
    EXPECT_EQ(QFileInfo(again.IFileManagerWebsite().GetWorkingSFS()).fileName(), "Club.qrz");
    again.close();
}

TEST(WebsiteOptionsRoadTest, ExportAllWritesTheSiteIntoAFolderNamedByTheClock)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
    form.Start();
    const QString chosen = TNewWebsiteWizard::DefaultLocation();

    ModalAnswers answers;
    answers.Add([&](QWidget* modal) { queueClick(as<TWebsiteOptionsDialog>(modal)->Form()->TntButtonWebsite_Export); });
    answers.Add([&](QWidget* modal) {
        auto* wizard = as<TExportWebsiteWizard>(modal);
        Ui::TExportWebsiteWizard& ui = *wizard->Form();
        saveShot(wizard, "export-step1");
        ui.TntButtonNext->click();
        EXPECT_EQ(ui.TntEdit2_a->text(), chosen);
        saveShot(wizard, "export-step2");
        ui.TntButtonNext->click();
        ui.TntRadioButtonFolder->click();
        saveShot(wizard, "export-step3");
        EXPECT_EQ(ui.TntButtonNext->text(), "&Finish");
        queueClick(ui.TntButtonNext);
    });
    form.Form()->GButtonWebsiteOptions->click();
    EXPECT_TRUE(answers.Done());
    EXPECT_FALSE(form.Website().LinkToIndexFiles);

    const QString folder = chosen + "Club.qrz-export-2007_03_07_14_05_09";
    const QByteArray home = readFile(folder + "/index.html");
    ASSERT_FALSE(home.isEmpty()) << form.messages.join("\n").toStdString();
    // Links to folders: the other pages by their folder, the home page's
    // link to itself by its file.
    EXPECT_TRUE(QRegularExpression("<A href=\"[0-9]+/\"").match(QString::fromLatin1(home)).hasMatch()) << home.constData();
    EXPECT_FALSE(home.contains("/index.html\""));
    form.close();
}

// An export that completes says where the site went and opens that folder
// when asked; pages it could not write are named, each with why.
TEST(WebsiteOptionsRoadTest, AnExportSaysWhereTheSiteWentAndWhichPagesItLeftOut)
{
    test::PrivateUser user;
    makeClub(user);
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        const QByteArray home = test::LoadBytes(site, "\\Website1\\P1\\P1.xml");
        ASSERT_FALSE(home.isEmpty());
        test::SaveBytes(site, "\\Website1\\P77\\P77.xml", QByteArray(readceiling::kPageDocument.Bytes + 1, ' '));
        test::SaveBytes(site, "\\Website1\\P78\\P78.xml", "<?xml version = \"1.0\"?>\r\n<Page PageID = \"78\"");
        test::SaveBytes(site, "\\Website1\\Pabc\\P1.xml", home);
    }
    TestForm form;
    form.showExportWindow = true;
    InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
    form.Start();

    ModalAnswers answers;
    answerExportAll(answers);
    QStringList told;
    answers.Add([&](QWidget* modal) {
        auto* box = as<QMessageBox>(modal);
        saveShot(box, "export-done");
        told = box->text().split('\n');
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Open Folder")
                queueClick(button);
    });
    form.Form()->GButtonWebsiteOptions->click();
    EXPECT_TRUE(answers.Done());

    const QString folder = QDir(TNewWebsiteWizard::DefaultLocation()).absoluteFilePath("Club.qrz-export-2007_03_07_14_05_09");
    EXPECT_TRUE(QFileInfo::exists(folder + "/index.html"));
    ASSERT_EQ(told.size(), 7) << told.join('|').toStdString();
    EXPECT_EQ(told.mid(0, 4), (QStringList{"The website was exported to the folder", QDir::toNativeSeparators(folder), "",
                                           "Left out of the site:"}));
    const QStringList leftOut = told.mid(4);
    EXPECT_TRUE(leftOut.contains("page 77: its document is too large for a page document: it holds more than 16 MB"))
        << leftOut.join('|').toStdString();
    EXPECT_TRUE(leftOut.contains("page 78: its document can't be read")) << leftOut.join('|').toStdString();
    EXPECT_TRUE(leftOut.contains("page \"abc\": its name is not a page number")) << leftOut.join('|').toStdString();
    EXPECT_EQ(form.openedFolders, QStringList{folder});
    form.close();
}

// A page whose document was damaged since it was last opened (cut short
// here, its side column gone) is exported from what can be read of it, as
// the editor would show it: its title and every block whose files are
// there. The export writes nothing into the website file, and its end
// message names the page.
TEST(WebsiteOptionsRoadTest, APageWithADamagedDocumentIsExportedFromWhatCanBeRead)
{
    test::PrivateUser user;
    makeClub(user);
    QString pageID, title;
    QByteArray damaged;
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        QStringList pages;
        site.FindFolders("\\Website1\\P*", "", pages);
        for (const QString& page : pages)
            if (page != "P1" && IsBlockNumber(page.mid(1)))
                pageID = page.mid(1);
        ASSERT_FALSE(pageID.isEmpty());
        const QString path = website::PageDocumentPath("1", pageID);
        const QByteArray whole = test::LoadBytes(site, path);
        TXmlDocument document;
        TPageDocumentData data;
        ASSERT_TRUE(document.LoadFromBytes(whole) && ReadPageDocument(document, data));
        title = data.Title;
        ASSERT_FALSE(title.isEmpty());
        ASSERT_FALSE(data.SideColumn.isEmpty());
        damaged = whole.left(whole.indexOf("<SideColumn"));
        ASSERT_FALSE(damaged.isEmpty());
        test::SaveBytes(site, path, damaged);
    }
    QStringList told;
    {
        TestForm form;
        InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
        form.Start();
        ModalAnswers answers;
        answerExportAll(answers);
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_TRUE(answers.Done());
        told = form.leftOutPages;
        form.close();
    }
    const QString folder =
        QDir(TNewWebsiteWizard::DefaultLocation()).absoluteFilePath("Club.qrz-export-2007_03_07_14_05_09");
    const QByteArray page = readFile(folder + "/" + pageID + "/index.html");
    EXPECT_TRUE(page.contains(title.toUtf8())) << page.left(2000).constData();
    EXPECT_TRUE(told.contains("page " + pageID + ": what could not be read of its damaged document (the page was "
                                                 "made from the rest)"))
        << told.join('|').toStdString();
    TIFileManager site;
    ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
    EXPECT_EQ(test::LoadBytes(site, website::PageDocumentPath("1", pageID)), damaged);
}

// A website whose theme folder is gone from its file (a file from
// elsewhere, or one damaged): Export tells the user the theme could not be
// found, writes no folder and says nothing of an export.
TEST(WebsiteOptionsRoadTest, ExportOfAWebsiteWithoutItsThemeSaysSoAndExportsNothing)
{
    test::PrivateUser user;
    makeClub(user);
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        QStringList themes;
        site.FindFolders("\\Website1\\Themes\\*", "", themes);
        ASSERT_FALSE(themes.isEmpty());
        for (const QString& theme : themes)
            ASSERT_TRUE(site.DeleteDir("\\Website1\\Themes\\" + theme, true).Done());
    }
    TestForm form;
    InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
    form.Start();
    form.messages.clear();

    ModalAnswers answers;
    answerExportAll(answers);
    form.Form()->GButtonWebsiteOptions->click();
    EXPECT_TRUE(answers.Done());

    ASSERT_EQ(form.messages.size(), 1) << form.messages.join("\n").toStdString();
    EXPECT_TRUE(form.messages[0].contains("the website's theme could not be found")) << form.messages[0].toStdString();
    EXPECT_TRUE(form.exportedTo.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TNewWebsiteWizard::DefaultLocation() + "Club.qrz-export-2007_03_07_14_05_09"));
    form.close();
}

// Every window the export road opens after a theme was chosen from the
// banner's menu hands the focus back to the banner when it closes; the
// editor stays in links mode all the same, as after an export started from
// a text block.
TEST(WebsiteOptionsRoadTest, ExportAfterChoosingAThemeFromTheBannerEndsInLinksMode)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
    InstallThemeEditing(form);
    form.Start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QString before = form.Page().ThemeID;

    ModalAnswers answers;
    answers.Add([&](QWidget* modal) {
        auto* browser = as<TThemeBrowser>(modal);
        browser->Tabs()->setCurrentIndex(1);
        clickCard(browser->Grid(1), 0);
        queueClick(browser->OkButton());
    });
    OpenThemeMenu(form, "TntButtonChooseTheme");
    ASSERT_TRUE(answers.Done());
    ASSERT_NE(form.Page().ThemeID, before);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.focusWidget(), &form.Banner());

    answerExportAll(answers);
    form.Form()->GButtonWebsiteOptions->click();
    EXPECT_TRUE(answers.Done());
    // The desktop gives the window back its activation once the dialogs
    // are gone, and the banner its focus.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(TNewWebsiteWizard::DefaultLocation() + "Club.qrz-export-2007_03_07_14_05_09/index.html"))
        << form.messages.join("\n").toStdString();
    EXPECT_TRUE(form.Page().LinksMode());
    EXPECT_FALSE(form.Form()->TntButtonEnableLinks->isEnabled());
    EXPECT_EQ(form.Banner().Outline(), boHidden);
    form.close();
}

TEST(WebsiteOptionsRoadTest, HidingTheMadeWithLinkIsAThemeChange)
{
    test::PrivateUser user;
    makeClub(user);
    {
        TestForm form;
        InstallSiteGeneration(form);
        form.Start();
        ASSERT_FALSE(form.Website().HideKavroLink);
        form.Website().ThemeModified = false;
        // Publish is off as after a publish, so that turning it on shows.
        form.Actions().Action(CmdPublish)->setEnabled(false);

        // OK without a change changes nothing.
        ModalAnswers answers;
        answers.Add([&](QWidget* modal) { queueClick(as<TWebsiteOptionsDialog>(modal)->Form()->TntButtonOk); });
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_FALSE(form.Form()->GButtonPublish->isEnabled());
        EXPECT_FALSE(form.Website().ThemeModified);

        answers.Add([&](QWidget* modal) {
            auto* options = as<TWebsiteOptionsDialog>(modal);
            Ui::TWebsiteOptionsDialog& ui = *options->Form();
            ui.TntListBox1->setCurrentRow(1);
            EXPECT_EQ(ui.TntPageControl1->currentWidget(), ui.TntTabSheetKavro);
            ui.TntCheckBoxHideLink->click();
            saveShot(options, "hub-kavro");
            queueClick(ui.TntButtonOk);
        });
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_TRUE(answers.Done());
        EXPECT_TRUE(form.Website().HideKavroLink);
        EXPECT_TRUE(form.Website().ThemeModified);
        EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());
        EXPECT_FALSE(form.KavroLink().isVisible());

        ASSERT_TRUE(form.RegenerateSite(true, true));
        const QByteArray css = test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\HTML\\candy.css");
        EXPECT_TRUE(css.contains("display:none")) << css.constData();
        form.close();
    }
    TestForm again;
    again.Start();
    EXPECT_TRUE(again.Website().HideKavroLink);
    EXPECT_FALSE(again.KavroLink().isVisible());
    again.close();
}

// The website's name and its pages' language are the user's to set: the
// name is what the banner says to a screen reader, the language every
// page's "lang"; a change of either is a change of every page.
TEST(WebsiteOptionsRoadTest, TheWebsitesNameAndLanguageReachEveryPage)
{
    test::PrivateUser user;
    makeClub(user);
    {
        TestForm form;
        InstallSiteGeneration(form);
        form.Start();
        // The name the user gave the new website, the user's own language.
        EXPECT_EQ(form.Website().WebsiteName, "Club");
        EXPECT_EQ(form.Website().Language, DefaultWebsiteLanguage());
        ASSERT_TRUE(form.RegenerateSite(true, true));
        form.Actions().Action(CmdPublish)->setEnabled(false);

        ModalAnswers answers;
        answers.Add([&](QWidget* modal) {
            Ui::TWebsiteOptionsDialog& ui = *as<TWebsiteOptionsDialog>(modal)->Form();
            ui.TntListBox1->setCurrentRow(1);
            EXPECT_EQ(ui.TntEditWebsiteName->text(), "Club");
            ui.TntEditWebsiteName->selectAll();
            QTest::keyClicks(ui.TntEditWebsiteName, "Club am See");
            ui.TntComboLanguage->setCurrentIndex(ui.TntComboLanguage->findData("de"));
            queueClick(ui.TntButtonOk);
        });
        form.Form()->GButtonWebsiteOptions->click();
        EXPECT_TRUE(answers.Done());
        EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());
        // The publish after it writes every page again, not only the
        // changed ones.
        ASSERT_TRUE(form.RegenerateSite(false, true));
        const QByteArray home = test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\HTML\\index.html");
        EXPECT_TRUE(home.contains("<html lang=\"de\">")) << home.left(300).constData();
        EXPECT_TRUE(home.contains("alt=\"Club am See\""));
        QStringList pages;
        form.IFileManagerWebsite().FindFolders("\\Website1\\HTML\\*", "", pages);
        EXPECT_GE(pages.size(), 2) << "every page, written again";
        form.close();
    }
    TestForm again;
    again.Start();
    EXPECT_EQ(again.Website().Language, "de");
    EXPECT_EQ(again.Website().WebsiteName, "Club am See");
    again.close();
}

// The vendor's pages open only after the user agreed, and only as web pages.
class LinkForm : public TestForm {
public:
    bool agree = false;
    QStringList asked;  // caption: address of each confirmation
    QList<QUrl> opened;

protected:
    bool ExecLinkDialog(QDialog& dialog) override
    {
        auto* confirm = qobject_cast<TLinkComfirmationDialog*>(&dialog);
        EXPECT_NE(confirm, nullptr);
        if (confirm)
            asked << confirm->windowTitle() + ": " + confirm->Form()->TntMemo1->toPlainText();
        return agree;
    }
    void OpenLinkUrl(const QUrl& url) override { opened << url; }
};

TEST(WebsiteOptionsRoadTest, MoreThemesAndTheMadeWithLabelOpenTheVendorsPagesWhenAgreed)
{
    test::PrivateUser user;
    makeClub(user);
    LinkForm form;
    form.Start();
    ASSERT_TRUE(processUntil([&] { return form.KavroLink().isVisible(); }));

    form.Form()->GButtonMoreTheme->click();
    QTest::mouseClick(&form.KavroLink(), Qt::LeftButton);
    EXPECT_EQ(form.asked, (QStringList{"More Themes: " + QString(kMoreThemesAddress), "Kavro: " + QString(kVendorWebSite)}));
    EXPECT_TRUE(form.opened.isEmpty());

    form.agree = true;
    form.Form()->GButtonMoreTheme->click();
    QTest::mouseClick(&form.KavroLink(), Qt::LeftButton);
    EXPECT_EQ(form.opened, (QList<QUrl>{QUrl(kMoreThemesAddress), QUrl("http://" + QString(kVendorWebSite))}));
    for (const QUrl& url : form.opened)
        EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https") << url.toString().toStdString();
    form.close();
}

} // namespace
} // namespace kavro
