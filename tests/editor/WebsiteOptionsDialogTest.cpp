// The website menu and the export wizard on their own, with the dialogs they
// open answered by a script.
#include "editor/dialogs/ExportWebsiteWizard.h"
#include "editor/FileNaming.h"
#include "editor/dialogs/WebsiteOptionsDialog.h"
#include "tests/support/TestSupport.h"

#include "ui_ExportWebsiteWizard.h"
#include "ui_WebsiteOptionsDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <deque>

namespace kavro {
namespace {

// Stands in for the two dialogs the options dialog opens. RunWizard and AskOpenFile answer from
// public fields that a test sets before it clicks a button.
class ScriptedOptions : public TWebsiteOptionsDialog {
public:
    std::optional<QString> wizardFile;  // nullopt: the wizard is cancelled
    QString openFile;
    // Counts RunWizard calls, so a test can tell that the wizard was opened even when it was
    // cancelled.
    int wizards = 0;

protected:
    // Writes the outputs only when it returns true. On a cancel, sections, name and file stay as
    // they were, so the dialog's FileName keeps the value given to SetFileName.
    bool RunWizard(QStringList& sections, QString& name, QString& file) override
    {
        ++wizards;
        if (!wizardFile)
            return false;
        sections = {"Home", "About"};
        name = "Shop";
        file = *wizardFile;
        return true;
    }
    // Gives back whatever the test last stored in openFile, so one dialog can be tried first with
    // a missing file and then with an existing one.
    QString AskOpenFile() override { return openFile; }
};

// Each case pairs a pointer to a button of the generated form with the ResultText it must leave. A
// fresh dialog per case keeps one click's result from leaking into the next. The label shows only
// the base name: "/home/me/My Sites/Shop.qrz" gives "Shop".
TEST(WebsiteOptionsDialogTest, EachButtonAnswersWithItsWord)
{
    const struct {
        QPushButton* Ui::TWebsiteOptionsDialog::*button;
        const char* word;
    } cases[] = {
        {&Ui::TWebsiteOptionsDialog::TntButtonWebsite_PublishModified, "PublishModified"},
        {&Ui::TWebsiteOptionsDialog::TntButtonWebsite_PublishAll, "PublishAll"},
        {&Ui::TWebsiteOptionsDialog::TntButtonWebsite_Export, "ExportAll"},
        {&Ui::TWebsiteOptionsDialog::TntButtonOk, "Ok"},
    };
    for (const auto& c : cases) {
        // Puts the case's word into any failure message raised inside this loop pass.
        SCOPED_TRACE(c.word);
        ScriptedOptions options;
        options.SetFileName("/home/me/My Sites/Shop.qrz");
        EXPECT_EQ(options.Form()->TntLabelWebsiteFileName->text(), "Shop");
        (options.Form()->*c.button)->click();
        EXPECT_EQ(options.result(), QDialog::Accepted);
        EXPECT_EQ(options.ResultText, c.word);
        EXPECT_EQ(options.FileName, "/home/me/My Sites/Shop.qrz");
    }
}

TEST(WebsiteOptionsDialogTest, NewOpenAndTheMadeWithChoice)
{
    test::TempDir dir;
    const QString existing = QString::fromStdString(dir.file("Club.qrz"));
    // Opening for writing creates an empty file, which is enough for the Open button's existence
    // check to accept it.
    QFile(existing).open(QIODevice::WriteOnly);

    {  // A cancelled wizard, then Cancel: nothing chosen.
        ScriptedOptions options;
        options.SetFileName(existing);
        options.Form()->TntButtonWebsite_New->click();
        EXPECT_EQ(options.wizards, 1);
        EXPECT_TRUE(options.ResultText.isEmpty());
        EXPECT_EQ(options.FileName, existing);
        options.Form()->TntButtonCancel->click();
        EXPECT_EQ(options.result(), QDialog::Rejected);
    }
    {  // The wizard's answers come back with "New".
        ScriptedOptions options;
        options.wizardFile = "/tmp/sites/Shop.qrz";
        options.Form()->TntButtonWebsite_New->click();
        EXPECT_EQ(options.result(), QDialog::Accepted);
        EXPECT_EQ(options.ResultText, "New");
        EXPECT_EQ(options.FileName, "/tmp/sites/Shop.qrz");
        EXPECT_EQ(options.WebsiteName, "Shop");
        EXPECT_EQ(options.SectionNames, (QStringList{"Home", "About"}));
    }
    {  // A file that is not there keeps the dialog open with a blank label;
       // one that is closes it.
        ScriptedOptions options;
        options.SetFileName(existing);
        // The dialog must be shown, or isVisible could not tell whether the Open click closed it.
        options.show();
        // Gone.qrz is never created in the scratch folder.
        options.openFile = QString::fromStdString(dir.file("Gone.qrz"));
        options.Form()->TntButtonWebsite_Open->click();
        EXPECT_TRUE(options.isVisible());
        EXPECT_EQ(options.Form()->TntLabelWebsiteFileName->text(), "");
        EXPECT_TRUE(options.FileName.isEmpty());
        options.openFile = existing;
        options.Form()->TntButtonWebsite_Open->click();
        EXPECT_FALSE(options.isVisible());
        EXPECT_EQ(options.ResultText, "Open");
        EXPECT_EQ(options.FileName, existing);
    }
    {  // The check box on the second page is the made-with choice.
        ScriptedOptions options;
        options.SetHideLink(true);
        options.show();
        EXPECT_EQ(options.Form()->TntPageControl1->currentIndex(), 0);
        // Selecting the list's second row switches the page control to its second page.
        options.Form()->TntListBox1->setCurrentRow(1);
        EXPECT_EQ(options.Form()->TntPageControl1->currentIndex(), 1);
        EXPECT_TRUE(options.Form()->TntCheckBoxHideLink->isChecked());
        options.Form()->TntCheckBoxHideLink->click();
        EXPECT_TRUE(options.HideLink);  // taken only by OK
        options.Form()->TntButtonOk->click();
        EXPECT_FALSE(options.HideLink);
    }
}

// The folder browser answers from a queue, one entry per call. An empty queue, or a nullopt entry,
// acts as a cancelled browse. Messages are collected instead of shown.
class ScriptedExport : public TExportWebsiteWizard {
public:
    std::deque<std::optional<QString>> folders;
    QStringList messages;

protected:
    std::optional<QString> BrowseForFolder() override
    {
        if (folders.empty())
            return std::nullopt;
        // Moved out before pop_front, which destroys the front element.
        const std::optional<QString> folder = std::move(folders.front());
        folders.pop_front();
        return folder;
    }
    void ShowMessageText(const QString& text) override { messages << text; }
};

TEST(ExportWebsiteWizardTest, StepsFolderAndLinkStyle)
{
    test::TempDir dir;
    const QString good = QString::fromStdString(dir.path());
    const QString missing = good + "/not-there";
    ScriptedExport wizard;
    Ui::TExportWebsiteWizard& ui = *wizard.Form();
    // The default folder and its edit box start out equal and end with a slash.
    EXPECT_TRUE(wizard.Folder.endsWith('/'));
    EXPECT_EQ(ui.TntEdit2_a->text(), wizard.Folder);
    EXPECT_EQ(wizard.Step(), 1);
    EXPECT_FALSE(ui.TntButtonBack->isEnabled());

    ui.TntButtonNext->click();
    EXPECT_EQ(wizard.Step(), 2);
    EXPECT_TRUE(ui.TntButtonBack->isEnabled());

    // A folder that cannot be written to is refused and the browser comes
    // back; the next choice is taken.
    wizard.folders = {missing, good};
    ui.TntButton2_a->click();
    EXPECT_EQ(wizard.messages, QStringList{QString::fromLatin1(CannotWriteFolderMessage)});
    EXPECT_NE(wizard.Folder, missing + "/");
    // The second browse is not made within the click. The test processes events until the queue is
    // used up, or until two seconds pass so that it cannot hang.
    QElapsedTimer clock;
    clock.start();
    while (!wizard.folders.empty() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(wizard.Folder, good + "/");
    EXPECT_EQ(ui.TntEdit2_a->text(), good + "/");
    EXPECT_TRUE(ui.TntButtonNext->isEnabled());
    EXPECT_TRUE(QDir(good).isEmpty()) << "the write test leaves nothing behind";

    ui.TntButtonNext->click();
    EXPECT_EQ(wizard.Step(), 3);
    // On the last step the Next button becomes Finish. The ampersand marks the keyboard mnemonic.
    EXPECT_EQ(ui.TntButtonNext->text(), "&Finish");
    // Linking to index files is the default. Clicking the folder radio button clears it.
    EXPECT_TRUE(wizard.LinkToIndexFiles);
    ui.TntRadioButtonFolder->click();
    EXPECT_FALSE(wizard.LinkToIndexFiles);

    ui.TntButtonBack->click();  // back and forth keeps the choice
    EXPECT_EQ(wizard.Step(), 2);
    EXPECT_EQ(ui.TntButtonNext->text(), "&Next >");
    ui.TntButtonBack->click();
    EXPECT_EQ(wizard.Step(), 1);
    EXPECT_FALSE(ui.TntButtonBack->isEnabled());
    // Two Next clicks return to step 3 with the folder choice kept. The third Next click, now
    // Finish, accepts the wizard.
    ui.TntButtonNext->click();
    ui.TntButtonNext->click();
    EXPECT_FALSE(wizard.LinkToIndexFiles);
    ui.TntButtonNext->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

} // namespace
} // namespace kavro
