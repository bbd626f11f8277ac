// The new-website wizard and the start dialog driven as a user would, with
// the folder browser, the section name dialog and the message box answered
// by a script.
#include "editor/dialogs/FileMissingDialog.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "editor/dialogs/SectionNameDialog.h"
#include "tests/support/TestSupport.h"

#include "ui_FileMissingDialog.h"
#include "ui_NewWebsiteWizard.h"
#include "ui_SectionNameDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QTest>

#include <QDir>

#include <deque>
#include <vector>

namespace kavro {
namespace {

// A wizard whose folder browser, section name prompt, message box and beep are replaced by queued
// answers and records, so a test can drive a whole run without real dialogs.
class ScriptedWizard : public TNewWebsiteWizard {
public:
    // Each browse takes the next answer; an empty queue or a nullopt answer acts as a cancelled
    // browser.
    std::deque<std::optional<QString>> folders;  // answers of the folder browser
    // A nullopt answer acts as a cancelled name prompt.
    std::deque<std::optional<QString>> names;    // answers of the section name dialog
    // Counts every call of BrowseForFolder, including those made when no answer is left.
    int browsed = 0;
    // The titles the name prompt was shown with, such as "Add Section" or "Rename Section".
    QStringList captions;
    QStringList messages;
    int beeps = 0;

    Ui::TNewWebsiteWizard& ui() { return *Form(); }
    void next() { ui().TntButtonNext->click(); }
    void back() { ui().TntButtonBack->click(); }
    // The texts of the section list in row order, as the user sees them.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < Form()->TntListBox4->count(); ++i)
            out << Form()->TntListBox4->item(i)->text();
        return out;
    }

protected:
    std::optional<QString> BrowseForFolder() override
    {
        ++browsed;
        if (folders.empty())
            return std::nullopt;
        // The answer is moved out before pop_front removes the element it came from.
        const std::optional<QString> answer = std::move(folders.front());
        folders.pop_front();
        return answer;
    }
    std::optional<QString> AskSectionName(const QString& caption, const QString&) override
    {
        captions << caption;
        auto answer = names.front();
        names.pop_front();
        return answer;
    }
    // Messages and beeps are recorded instead of being shown or sounded.
    void ShowMessageText(const QString& text) override { messages << text; }
    void Beep() override { ++beeps; }
};

// Runs the event loop in 10 ms slices until done() holds or two seconds pass; it returns either
// way, so callers check the outcome themselves.
template <typename F>
void processUntil(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Goes from step 1 to the sections with the name and the purpose's button.
void toSections(ScriptedWizard& w, const QString& name, QRadioButton* purpose)
{
    // Next goes from step 1 to 2, the name is filled, Next goes to 3, the purpose is picked and
    // Next goes to 4; a refused name leaves the second Next on step 2.
    w.next();
    w.ui().TntEdit2_a->setText(name);
    w.next();
    purpose->setChecked(true);
    w.next();
}

TEST(NewWebsiteWizardTest, BusinessSiteWithATakenName)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // Club.qrz and Club (1).qrz already exist, so finishing must pick Club (2).qrz.
    test::writeFileBytes(dir.file("Club.qrz"), {});
    test::writeFileBytes(dir.file("Club (1).qrz"), {});

    ScriptedWizard w;
    EXPECT_EQ(w.Step(), 1);
    EXPECT_FALSE(w.ui().TntButtonBack->isEnabled());
    toSections(w, "Club", w.ui().TntRadioButton3_a);
    EXPECT_EQ(w.Step(), 4);
    // The first purpose button gives WebsiteType 1.
    EXPECT_EQ(w.WebsiteType, 1);
    // The home row shows a note in brackets, while the finished SectionNames hold the plain
    // "Home".
    EXPECT_EQ(w.listed(), (QStringList{"Home (introduction / start page)", "Our Services", "Products",
                                       "Contact Us"}));
    EXPECT_EQ(w.ui().TntListBox4->currentRow(), 0);
    w.next();
    ASSERT_EQ(w.Step(), 5);
    // The browser's answer is queued before the button that opens it is clicked; the chosen folder
    // gets a trailing slash.
    w.folders.push_back(folder);
    w.ui().TntButton5_a->click();
    EXPECT_EQ(w.Location, folder + "/");
    EXPECT_EQ(w.ui().TntEdit5_a->text(), folder + "/");
    EXPECT_TRUE(w.ui().TntButtonNext->isEnabled());
    w.next();
    EXPECT_EQ(w.Step(), 6);
    // On the last step the Next button reads "&Finish", and clicking it closes the wizard.
    EXPECT_EQ(w.ui().TntButtonNext->text(), "&Finish");
    w.next();

    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.SectionNames, (QStringList{"Home", "Our Services", "Products", "Contact Us"}));
    EXPECT_EQ(w.WebsiteName, "Club");
    EXPECT_EQ(w.FileName, folder + "/Club (2).qrz");
    EXPECT_TRUE(w.messages.isEmpty());
}

TEST(NewWebsiteWizardTest, NameFilter)
{
    ScriptedWizard w;
    w.next();
    QLineEdit* edit = w.ui().TntEdit2_a;
    edit->setFocus();

    // A name of blanks does not let the user on.
    edit->setText("   ");
    EXPECT_FALSE(w.ui().TntButtonNext->isEnabled());

    // Typed refused characters are dropped with a beep.
    edit->clear();
    // Typed text arrives key by key: ':' and '?' are each refused with a beep and no message.
    QTest::keyClicks(edit, "My:Club?");
    EXPECT_EQ(edit->text(), "MyClub");
    EXPECT_EQ(w.beeps, 2);
    EXPECT_TRUE(w.messages.isEmpty());
    EXPECT_TRUE(w.ui().TntButtonNext->isEnabled());

    // Pasted ones are removed and reported in list order.
    edit->clear();
    // insert() puts the whole text in at once, as a paste does, so the removed characters are
    // reported in one message in the refused list's order, '/' before ':'.
    edit->insert("a:b/c");
    EXPECT_EQ(edit->text(), "abc");
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_EQ(w.messages[0], "Following characters were removed.\n\n'/', ':'");
    EXPECT_TRUE(w.ui().TntButtonNext->isEnabled());
    w.next();
    EXPECT_EQ(w.Step(), 3);
}

TEST(NewWebsiteWizardTest, SectionListFollowsThePurposeAndKeepsEdits)
{
    ScriptedWizard w;
    toSections(w, "Site", w.ui().TntRadioButton3_a);
    // Going back to step 3 and choosing another purpose rebuilds the list for that purpose.
    w.back();
    w.ui().TntRadioButton3_b->setChecked(true);
    w.next();
    // mid(1) drops the home entry at row 0, and the rest must match SectionsOfPurpose(2).
    EXPECT_EQ(w.listed().mid(1), TNewWebsiteWizard::SectionsOfPurpose(2));
    EXPECT_EQ(w.listed().mid(1), (QStringList{"About me", "Photo's", "Art", "Recipes", "Useful Links"}));

    // Rename "Art", go back and on without changing the purpose: kept.
    w.ui().TntListBox4->setCurrentRow(3);
    w.names.push_back(QString("Paintings"));
    w.ui().TntButton4_b->click();
    EXPECT_EQ(w.captions.last(), "Rename Section");
    // Back and Next with the purpose unchanged keep the renamed entry.
    w.back();
    w.next();
    EXPECT_EQ(w.listed()[3], "Paintings");

    // Purposes 3 and 4 are checked the same way through their own buttons.
    for (int purpose : {3, 4}) {
        w.back();
        (purpose == 3 ? w.ui().TntRadioButton3_c : w.ui().TntRadioButton3_d)->setChecked(true);
        w.next();
        EXPECT_EQ(w.listed().mid(1), TNewWebsiteWizard::SectionsOfPurpose(purpose));
    }
}

TEST(NewWebsiteWizardTest, EditingSections)
{
    ScriptedWizard w;
    toSections(w, "Site", w.ui().TntRadioButton3_a);
    QListWidget* list = w.ui().TntListBox4;
    // The home entry can be neither renamed nor removed.
    EXPECT_FALSE(w.ui().TntButton4_b->isEnabled());
    EXPECT_FALSE(w.ui().TntButton4_c->isEnabled());

    // "Add" with the home entry selected inserts entry 1; a cancelled add
    // changes nothing.
    w.names.push_back(QString("News"));
    w.names.push_back(std::nullopt);
    w.ui().TntButton4_a->click();
    EXPECT_EQ(w.captions.last(), "Add Section");
    w.ui().TntButton4_a->click();
    // Add inserts after the selected row and selects the new entry: from home at row 0, "News"
    // lands at row 1 and the list grows from 4 to 5.
    EXPECT_EQ(w.listed()[1], "News");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->count(), 5);
    EXPECT_TRUE(w.ui().TntButton4_c->isEnabled());

    // Removing selects the entry before; removing all leaves "Home".
    list->setCurrentRow(4);
    w.ui().TntButton4_c->click();
    // Removing row 4 leaves row 3, the one before it, selected.
    EXPECT_EQ(list->currentRow(), 3);
    // The last row is removed until only the home entry is left, after which Remove is disabled.
    while (list->count() > 1) {
        list->setCurrentRow(list->count() - 1);
        w.ui().TntButton4_c->click();
    }
    EXPECT_FALSE(w.ui().TntButton4_c->isEnabled());
    // Three Nexts leave step 4 through the location and last steps and finish the wizard.
    w.next();
    w.next();
    w.next();
    EXPECT_EQ(w.SectionNames, QStringList{"Home"});
}

TEST(NewWebsiteWizardTest, LocationMustBeWritable)
{
    test::TempDir dir;
    const QString good = QString::fromStdString(dir.path());
    const QString previous = good + "/before/";
    ScriptedWizard w;
    // A location set before the wizard reaches step 5 stands for an earlier choice.
    w.Location = previous;
    w.ui().TntEdit5_a->setText(previous);
    toSections(w, "Site", w.ui().TntRadioButton3_a);
    w.next();

    // Cancelling the browser keeps the location without a message.
    w.ui().TntButton5_a->click();
    // No answer is queued, so the browser counts as cancelled and the earlier location stays.
    EXPECT_EQ(w.Location, previous);
    EXPECT_TRUE(w.messages.isEmpty());
    EXPECT_TRUE(w.ui().TntButtonNext->isEnabled());

    // An unwritable choice is refused and the browser comes back until a
    // writable folder is picked.
    w.folders = {QString(good + "/missing"), QString(""), good};
    w.ui().TntButton5_a->click();
    // The repeated browses are waited for by running the event loop until every answer is used and
    // four browses have happened.
    processUntil([&] { return w.folders.empty() && w.browsed == 4; });
    EXPECT_EQ(w.browsed, 4);
    EXPECT_EQ(w.messages, QStringList(2, "Sorry you can't write to the selected folder. Select a different folder."));
    EXPECT_EQ(w.Location, good + "/");
}

// HOME and the desktop's folder settings of a private user, restored after.
class PrivateHome {
public:
    // HOME and XDG_CONFIG_HOME are pointed into the temporary folder, after keeping each one's
    // value and whether it was set.
    PrivateHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", Path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (Path() + "/config").toUtf8());
    }
    // Restores each variable as it was, unsetting those that were not set before.
    ~PrivateHome()
    {
        for (const auto& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    QString Path() const { return QString::fromStdString(dir_.path()); }

private:
    // Built before the constructor body runs, so Path() can already be used there.
    test::TempDir dir_;
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

TEST(NewWebsiteWizardTest, ProposesAFolderThatExists)
{
    PrivateHome home;
    const QString h = home.Path();
    // Folders made one after the other: each changes the proposal.
    const struct {
        const char* made;
        QString proposed;
    } steps[] = {
        {nullptr, h + "/"},
        {"Desktop", h + "/Desktop/"},
        {"Documents", h + "/Documents/"},
    };
    for (const auto& step : steps) {
        if (step.made)
            QDir().mkpath(h + "/" + step.made);
        ScriptedWizard w;
        EXPECT_EQ(w.Location, step.proposed) << (step.made ? step.made : "none");
        EXPECT_EQ(w.ui().TntEdit5_a->text(), step.proposed);
    }
}

TEST(NewWebsiteWizardTest, ANameMustFitAFileName)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path()) + "/";
    // 255 bytes with ".qrz" fit; trailing blanks are no part of the file.
    const struct {
        QString name;
        bool accepted;
        QString file;
    } cases[] = {
        {QString(251, 'a'), true, QString(251, 'a')},
        {QString(251, 'a') + "   ", true, QString(251, 'a')},
        {QString(252, 'a'), false, {}},
        {QString(125, QChar(0xE9)) + "a", true, QString(125, QChar(0xE9)) + "a"},
        {QString(126, QChar(0xE9)), false, {}},
    };
    for (const auto& c : cases) {
        ScriptedWizard w;
        w.next();
        w.ui().TntEdit2_a->setText(c.name);
        w.next();
        // A refused name keeps the wizard on step 2 and shows the too-long message once.
        EXPECT_EQ(w.Step(), c.accepted ? 3 : 2) << c.name.size();
        EXPECT_EQ(w.messages, c.accepted ? QStringList() : QStringList{TNewWebsiteWizard::NameTooLongMessage});
        if (!c.accepted)
            continue;
        // Steps 3 and 4 are passed as they are, a folder is queued and chosen on step 5, and two
        // Nexts finish; trailing blanks stay in WebsiteName but not in the file name.
        w.next();
        w.next();
        w.folders.push_back(folder);
        w.ui().TntButton5_a->click();
        w.next();
        w.next();
        EXPECT_EQ(w.WebsiteName, c.name);
        EXPECT_EQ(w.FileName, folder + c.file + ".qrz");
    }
}

TEST(NewWebsiteWizardTest, StartsFromEarlierAnswers)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path()) + "/";
    TNewWebsiteAnswers answers;
    {
        ScriptedWizard w;
        toSections(w, "Club", w.ui().TntRadioButton3_b);
        w.ui().TntListBox4->setCurrentRow(3);
        w.names.push_back(QString("Paintings"));
        w.ui().TntButton4_b->click();
        w.next();
        w.folders.push_back(folder);
        w.ui().TntButton5_a->click();
        w.next();
        w.next();
        // Answers() is read after the wizard has finished and carries the name, purpose, edited
        // sections and location.
        answers = w.Answers();
    }
    // Making that website failed: the wizard comes back with every answer.
    ScriptedWizard w;
    // The new wizard starts on step 1 with every field filled from those answers.
    w.SetAnswers(answers);
    w.next();
    EXPECT_EQ(w.ui().TntEdit2_a->text(), "Club");
    EXPECT_TRUE(w.ui().TntButtonNext->isEnabled());
    w.next();
    EXPECT_TRUE(w.ui().TntRadioButton3_b->isChecked());
    w.next();
    EXPECT_EQ(w.listed(), (QStringList{TNewWebsiteWizard::HomeEntry, "About me", "Photo's", "Paintings",
                                       "Recipes", "Useful Links"}));
    w.next();
    EXPECT_EQ(w.ui().TntEdit5_a->text(), folder);
    w.next();
    w.next();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // No Club.qrz exists in this folder, so the plain name is used.
    EXPECT_EQ(w.FileName, folder + "Club.qrz");
    EXPECT_EQ(w.SectionNames, (QStringList{"Home", "About me", "Photo's", "Paintings", "Recipes", "Useful Links"}));
}

TEST(NewWebsiteWizardTest, SectionNameDialogNeedsAName)
{
    TSectionNameDialog dialog;
    dialog.SetName("New Section");
    EXPECT_TRUE(dialog.Form()->TntButtonOK->isEnabled());
    // A name of only whitespace disables OK, while GetName returns the text with its surrounding
    // blanks as typed.
    dialog.Form()->TntEditName->setText(" \t ");
    EXPECT_FALSE(dialog.Form()->TntButtonOK->isEnabled());
    dialog.Form()->TntEditName->setText(" Shop ");
    EXPECT_TRUE(dialog.Form()->TntButtonOK->isEnabled());
    EXPECT_EQ(dialog.GetName(), " Shop ");
}

// A start dialog whose wizard run and file chooser are replaced: RunWizard returns fixed results
// or reports a cancel, and AskOpenFile returns pickedFile.
class ScriptedStart : public TFileMissingDialog {
public:
    bool wizardFinishes = false;
    QString pickedFile;
    Ui::TFileMissingDialog& ui() { return *Form(); }

protected:
    bool RunWizard(QStringList& sections, QString& name, QString& file) override
    {
        if (!wizardFinishes)
            return false;
        sections = {"Home", "Products"};
        name = "Shop";
        file = "/w/Shop.qrz";
        return true;
    }
    QString AskOpenFile() override { return pickedFile; }
};

TEST(StartDialogTest, NewOpenAndExit)
{
    test::TempDir dir;
    {
        ScriptedStart d;
        d.ui().TntButtonNew->click();  // wizard cancelled: the dialog stays
        // A result of 0 means the dialog has not been closed.
        EXPECT_EQ(d.result(), 0);
        d.wizardFinishes = true;
        d.ui().TntButtonNew->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.ResultText, "New");
        EXPECT_EQ(d.SectionNames, (QStringList{"Home", "Products"}));
        EXPECT_EQ(d.WebsiteName, "Shop");
        EXPECT_EQ(d.FileName, "/w/Shop.qrz");
    }
    {
        ScriptedStart d;
        // A file that does not exist is refused: the dialog stays open, ResultText still records
        // the button, and FileName stays empty.
        d.pickedFile = QString::fromStdString(dir.file("missing.qrz"));
        d.ui().TntButtonOpen->click();
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(d.ResultText, "Open");
        EXPECT_TRUE(d.FileName.isEmpty());
        test::writeFileBytes(dir.file("there.qrz"), {'x'});
        d.pickedFile = QString::fromStdString(dir.file("there.qrz"));
        d.ui().TntButtonOpen->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.FileName, d.pickedFile);
    }
    {
        ScriptedStart d;
        // Exit rejects even when a result was set before.
        d.setResult(QDialog::Accepted);
        d.ui().TntButtonExit->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
}

TEST(StartDialogTest, CentredOnTheGivenRectangle)
{
    ScriptedStart d;
    // The fixed 540x163 dialog is centred: (1000 - 540) / 2 = 230 and (600 - 163) / 2 = 218 in
    // integer division, so it lands at 330,268.
    d.CenterOnRect(QRect(100, 50, 1000, 600));
    EXPECT_EQ(d.size(), QSize(540, 163));
    EXPECT_EQ(d.pos(), QPoint(100 + (1000 - 540) / 2, 50 + (600 - 163) / 2));
}

// The start dialog's Open shows the file chooser where websites are made,
// not in the folder the program was started from.
TEST(StartDialogTest, OpenBrowsesWhereWebsitesAreMade)
{
    PrivateHome home;
    QDir().mkpath(home.Path() + "/Documents");
    TFileMissingDialog d;
    QString shown;
    // The real file chooser runs modally, so a 10 ms timer polls for it, reads the folder it shows
    // and rejects it to end the modal loop.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        poll.stop();
        shown = chooser->directory().absolutePath();
        chooser->reject();
    });
    poll.start();
    // click() returns only after the poll has closed the chooser.
    d.Form()->TntButtonOpen->click();
    // With a Documents folder in the private home, the chooser opens there.
    EXPECT_EQ(shown, home.Path() + "/Documents");
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.FileName.isEmpty());
}

} // namespace
} // namespace kavro
