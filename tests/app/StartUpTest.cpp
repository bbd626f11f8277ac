// The program as a new user meets it: the first start with no data goes
// through the wizard to the home page of a business site; an edit survives
// the next start; the command line, a second start and the roads that fail.
#include "AppFixture.h"

#include "base/Stream.h"
#include "editor/BannerPanel.h"
#include "editor/MainForm.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "editor/StateFiles.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/TextControl.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"
#include "store/SingleFileSystem.h"

#include "ui_MainForm.h"
#include "ui_NewWebsiteWizard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include <unistd.h>

namespace kavro {
namespace {

TEST(StartUpTest, NewUserMakesABusinessSiteAndComesBack)
{
    test::PrivateUser user;
    const QString site = user.Sites() + "Club.qrz";
    {
        TestForm form;
        // The start dialog's answer: a new website named Club, in the user's sites folder.
        form.answers.push_back(newWebsite(user.Sites(), "Club"));
        form.Start();
        // The wizard's answer has made the website file on disk by the time Start returns.
        ASSERT_TRUE(QFile::exists(site));
        EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join("|").toStdString();

        // The home page under the built-in theme's banner, in links mode.
        EXPECT_EQ(form.Page().PageID, "1");
        EXPECT_TRUE(form.Page().PageLoaded);
        EXPECT_TRUE(form.Page().LinksMode());
        EXPECT_EQ(form.Page().ThemeID, "1");
        EXPECT_EQ(form.Banner().Image().size(), QSize(761, 120));
        EXPECT_EQ(form.Banner().width(), 762);
        EXPECT_EQ(form.windowTitle(), "Club - (Kavro - Version 2.4)");
        // In links mode only Disable Links can be pressed.
        EXPECT_FALSE(form.Form()->TntButtonEnableLinks->isEnabled());
        EXPECT_TRUE(form.Form()->TntButtonDisableLinks->isEnabled());
        EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());
        ASSERT_NE(form.NavBar(), nullptr);
        for (const char* section : {"Home", "Our Services", "Products", "Contact Us"})
            EXPECT_TRUE(form.NavBar()->toPlainText().contains(section)) << section;
        // One page folder for each of the four sections listed above.
        QStringList pages;
        form.IFileManagerWebsite().FindFolders("\\Website1\\P*", "", pages);
        EXPECT_EQ(pages.size(), 4);

        // A screenshot for people to look at; nothing here checks it.
        QDir().mkpath(KAVRO_ARTIFACTS_DIR);
        form.grab().save(QString(KAVRO_ARTIFACTS_DIR) + "/main-window-home-page.png");

        // Edit mode, then a few words typed at the end of the heading.
        form.Form()->TntButtonDisableLinks->click();
        EXPECT_FALSE(form.Page().LinksMode());
        TITextControl* heading = form.Block(0, 0);
        ASSERT_NE(heading, nullptr);
        heading->setFocus();
        // The caret goes to the end, so the typed words come after the heading's text.
        heading->moveCursor(QTextCursor::End);
        QTest::keyClicks(heading, " today");
        EXPECT_TRUE(heading->toPlainText().endsWith(" today"));
        form.close();
    }

    // What the stop road wrote.
    {
        // Everything in this block was written when the window closed: the last website in the
        // program's data, and the profile and page in the website.
        TIFileManager data;
        ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
        EXPECT_EQ(ReadLastAccessedWebsite(test::LoadBytes(data, "\\ApplicationData.xml")), site);
        TIFileManager club;
        ASSERT_EQ(club.SetWorkingSFS(site).Status, fmsDone);
        TProfileState profile;
        ASSERT_TRUE(ReadProfile(test::LoadBytes(club, "\\Website1\\Profile.xml"), profile));
        EXPECT_EQ(profile.PageID, "1");
        EXPECT_EQ(profile.ThemeID, "1");
        // The typed words mark the website as modified.
        EXPECT_TRUE(profile.WebsiteModified);
        EXPECT_FALSE(profile.HideKavroLink);
        TXmlDocument page;
        ASSERT_TRUE(page.LoadFromBytes(test::LoadBytes(club, "\\Website1\\P1\\P1.xml")));
        EXPECT_EQ(page.DocumentElement()->GetAttribute("PageID"), "1");
        EXPECT_EQ(page.DocumentElement()->FindChild("Title")->Text(), "Club");
        // The typed word reaches the page's keyword string as well as its text.
        EXPECT_TRUE(page.DocumentElement()->FindChild("KeyWordString")->Text().contains("today"));
        EXPECT_TRUE(club.FileExists("\\Website1\\Themes\\TH1\\TH1.xml"));
        EXPECT_TRUE(club.FileExists("\\Website1\\NavBar.xml"));
    }

    // The next start opens the same website at the same page, text kept.
    {
        TestForm form;
        form.Start();
        // The remembered website opens with no start dialog.
        EXPECT_EQ(form.startDialogs, 0);
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), site);
        EXPECT_EQ(form.Page().PageID, "1");
        EXPECT_TRUE(form.Page().LinksMode());
        ASSERT_NE(form.Block(0, 0), nullptr);
        EXPECT_TRUE(form.Block(0, 0)->toPlainText().endsWith(" today"));
        EXPECT_EQ(form.TitleLine(), "Club");
        form.close();
    }
}

TEST(StartUpTest, CommandLine)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    const QString other = user.Sites() + "X.QRZ";
    // A second website, whose extension is in capitals.
    ASSERT_TRUE(QFile::copy(club, other));

    // Each start leaves its website as the last one.
    const struct {
        QString argument;
        QString opened;
    } cases[] = {
        {user.Sites() + "x.txt", club},   // not a website file: the last website
        {other, other},                   // the extension in capitals opens
        {user.Sites() + "x.txt", other},
        {club, club},
    };
    for (const auto& c : cases) {
        TestForm form;
        form.Start({"kavro", c.argument});
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), c.opened) << c.argument.toStdString();
        EXPECT_EQ(form.startDialogs, 0);
        form.close();
    }

    // A website file that cannot be opened is reported, and the user
    // chooses another one; the file is left as it was.
    const QString damaged = user.Sites() + "Damaged.qrz";
    const QString locked = user.Sites() + "Locked.qrz";
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(QFile::copy(club, locked));
    // Held by another program: a lock on a descriptor of its own.
    const int holder = ::open(QFile::encodeName(locked).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const QString cannot = "\" cannot be opened: ";
    const struct {
        QString argument;
        QString warning;
    } failures[] = {
        {user.Sites() + "Missing.qrz", cannot + "it does not exist."},
        {damaged, cannot + "the file is damaged or is not a Kavro website file."},
        {locked, cannot + "it is in use by another program."},
    };
    // Empty for a file that does not exist, so the missing case compares empty with empty.
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const auto& f : failures) {
        const QByteArray before = bytesOf(f.argument);
        TestForm form;
        // After the warning, the start dialog is answered by opening Club.
        form.answers.push_back(openFile(club));
        form.Start({"kavro", f.argument});
        EXPECT_EQ(form.warnings, QStringList{"The website file \"" + f.argument + f.warning});
        // Exactly one start dialog: the one shown after the failed open.
        EXPECT_EQ(form.startDialogs, 1);
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), club);
        form.close();
        // The failed open left the file's bytes as they were, the locked one included.
        EXPECT_EQ(bytesOf(f.argument), before) << f.argument.toStdString();
    }
    ::close(holder);
}

// A relative file name, given while the current folder is the sites folder, has to be remembered
// so that a start from another folder still finds the website. The test expects the full path in
// the program's data.
TEST(StartUpTest, TheLastWebsiteIsFoundFromAnyFolder)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    const QString before = QDir::currentPath();
    // Relative names on the command line now resolve inside the sites folder.
    QDir::setCurrent(user.Sites());
    {
        TestForm form;
        form.Start({"kavro", "Club.qrz"});
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), club);
        form.close();
    }
    // Another folder, where Club.qrz as a relative name would not be found.
    QDir::setCurrent(user.Path("home"));
    {
        TestForm form;
        form.Start();
        EXPECT_EQ(form.startDialogs, 0);
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), club);
        form.close();
    }
    // The test's own current folder is put back before it checks the program's data.
    QDir::setCurrent(before);
    TIFileManager data;
    ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
    EXPECT_EQ(ReadLastAccessedWebsite(test::LoadBytes(data, "\\ApplicationData.xml")), club);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StartUpTest, AFailedOpenSaysWhyAndLeavesTheFileAlone)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    const QString s = user.Sites();
    test::writeFileBytes((s + "Empty.qrz").toStdString(), {});
    {
        // A fixed pattern of 20000 bytes that is not a website file; each byte is i * 7 + 3, cut
        // to 8 bits.
        std::vector<uint8_t> noise(20000);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 7 + 3);
        test::writeFileBytes((s + "Damaged.qrz").toStdString(), noise);
    }
    { TIFileManager fm; ASSERT_EQ(fm.SetWorkingSFS(s + "NoWebsite.qrz").Status, fmsDone); }
    { TSingleFileSystem enciphered((s + "Enciphered.qrz").toStdString(), fmCreate, "its own", "", "", sfsNone); }
    QDir().mkpath(s + "Folder.qrz");
    test::writeFileBytes((s + "notes.txt").toStdString(), {'h', 'i'});
    QFile::copy(club, s + "Locked.qrz");
    // Only the owner may read it, and nobody may write it.
    QFile::setPermissions(s + "Locked.qrz", QFileDevice::ReadOwner);

    const QString opened = QStringLiteral("\" cannot be opened: ");
    struct Case {
        QString file;
        QString reason;
    };
    std::vector<Case> cases = {
        {"Missing.qrz", "it does not exist."},
        {"Empty.qrz", "the file is empty."},
        {"Damaged.qrz", "the file is damaged or is not a Kavro website file."},
        {"NoWebsite.qrz", "the file holds no website."},
        {"Enciphered.qrz", "it is protected by a password."},
        {"Folder.qrz", "it is not a Kavro website file (.qrz)."},
        {"notes.txt", "it is not a Kavro website file (.qrz)."},
    };
    // Permissions bind everyone but the superuser.
    if (geteuid() != 0)
        cases.push_back({"Locked.qrz", "you have no permission to read and write it."});
    // The program's data loses its last website before each case, so the start asks. The first
    // answer opens the bad file, and after its warning the second answer opens Club.
    for (const Case& c : cases) {
        // A start that does not know the last website asks for one.
        {
            TIFileManager data;
            ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
            (void)data.DeleteFile("\\ApplicationData.xml");
        }
        const QString path = s + c.file;
        const QByteArray bytes = fileBytes(path);
        TestForm form;
        form.answers.push_back(openFile(path));
        form.answers.push_back(openFile(club));
        form.Start();
        EXPECT_EQ(form.warnings, QStringList{"The website file \"" + path + opened + c.reason}) << c.file.toStdString();
        // The failure is reported as a warning only, with no message next to it.
        EXPECT_TRUE(form.messages.isEmpty()) << c.file.toStdString();
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), club);
        EXPECT_EQ(fileBytes(path), bytes) << c.file.toStdString();
        // The failed open created no file where none was.
        EXPECT_EQ(QFileInfo::exists(path), c.file != "Missing.qrz");
        form.close();
    }
}

TEST(StartUpTest, BeforeAWebsiteIsOpenThePageAreaIsEmpty)
{
    test::PrivateUser user;
    TestForm form;
    bool emptyArea = false;
    const auto make = newWebsite(user.Sites(), "Club");
    // Runs while the start dialog is up. It notes whether the window shows, with its banner, page
    // area and link hidden, and then answers as newWebsite does.
    form.answers.push_back([&](QString& result, QString& file, QStringList& sections, QString& name) {
        emptyArea = form.isVisible() && form.Banner().isHidden() && form.GridLayer().isHidden()
            && form.KavroLink().isHidden();
        return make(result, file, sections, name);
    });
    form.Start();
    EXPECT_TRUE(emptyArea);
    EXPECT_FALSE(form.Banner().isHidden());
    EXPECT_FALSE(form.GridLayer().isHidden());
    EXPECT_FALSE(form.KavroLink().isHidden());
    EXPECT_FALSE(form.windowIcon().isNull());
    form.close();
}

// The start dialog itself, not its answers.
class RealStartDialog : public TestForm {
protected:
    bool ExecStartDialog(QString& result, QString& file, QStringList& sections, QString& name) override
    {
        // Calls the base directly, skipping TestForm's scripted answers, so the dialog the program
        // builds comes up.
        return TMainForm::ExecStartDialog(result, file, sections, name);
    }
};

// The start dialog stands in the middle of the window, also when the
// window grows to fill the screen only after the dialog came up (the
// desktop maximises a window a moment after it is asked to).
TEST(StartUpTest, TheStartDialogStaysInTheMiddleOfTheWindow)
{
    test::PrivateUser user;
    RealStartDialog form;
    // A small window, far from the size of the screen.
    form.resize(400, 300);
    QPoint offCentre(-1, -1);
    answerNextDialog([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Kavro");
        // Waits up to 2000 ms for the desktop to maximise the window. The result is not checked,
        // because the next line grows the window anyway.
        processUntil([&] { return form.isMaximized() && form.width() > 400; }, 2000);
        // The window, late, as the desktop makes it.
        const QRect grown(QPoint(0, 0), form.screen()->availableSize());
        form.setGeometry(grown);
        const auto measure = [&] {
            // The dialog's centre less the window's centre, both in global coordinates. Within 4
            // pixels, measured as the sum of x and y, counts as the middle.
            offCentre = dialog->geometry().center() - QRect(form.mapToGlobal(QPoint(0, 0)), form.size()).center();
            return form.size() == grown.size() && offCentre.manhattanLength() <= 4;
        };
        // Within the width of the dialog's frame.
        EXPECT_TRUE(processUntil(measure)) << "the dialog did not follow the grown window to its middle";
        // Exit closes the start dialog, and Start returns.
        QTest::mouseClick(dialog->findChild<QPushButton*>("TntButtonExit"), Qt::LeftButton);
    });
    form.Start();
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << ", " << offCentre.y();
}

TEST(StartUpTest, FailedRoadsKeepTheWebsiteAndTheState)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    // A container without a website folder.
    const QString empty = user.Sites() + "Empty.qrz";
    { TIFileManager fm; ASSERT_EQ(fm.SetWorkingSFS(empty).Status, fmsDone); }

    {
        TestForm form;
        form.Start();
        ASSERT_EQ(form.Page().PageID, "1");
        TITextControl* heading = form.Block(0, 0);
        // Three paths that cannot be opened: a container with no website, a missing file, and a
        // folder.
        EXPECT_FALSE(form.OpenWebsite(empty));
        EXPECT_FALSE(form.OpenWebsite(user.Sites() + "Missing.qrz"));
        EXPECT_FALSE(form.OpenWebsite(user.Sites()));
        // OpenWebsite itself reports nothing; the caller reports.
        EXPECT_TRUE(form.messages.isEmpty());  // the caller reports
        // Still the same website and page.
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), club);
        EXPECT_EQ(form.Page().PageID, "1");
        // The same heading object, which shows the page was not loaded again.
        EXPECT_EQ(form.Block(0, 0), heading);
        form.close();
    }
    // No bad path reached the state file.
    TIFileManager data;
    ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
    EXPECT_EQ(ReadLastAccessedWebsite(test::LoadBytes(data, "\\ApplicationData.xml")), club);
}

TEST(StartUpTest, MissingProfileGivesAUsableStateWrittenAtClose)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    {
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(club).Status, fmsDone);
        // The website loses its profile; the start must still open page 1 under theme 1.
        ASSERT_TRUE(fm.DeleteFile("\\Website1\\Profile.xml").Done());
    }
    {
        TestForm form;
        form.Start();
        EXPECT_EQ(form.startDialogs, 0);
        EXPECT_EQ(form.Page().PageID, "1");
        EXPECT_TRUE(form.Page().PageLoaded);
        EXPECT_EQ(form.Page().ThemeID, "1");
        EXPECT_EQ(form.Banner().Image().size(), QSize(761, 120));
        form.close();
    }
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(club).Status, fmsDone);
    TProfileState profile;
    // Closing wrote a new profile, with the page and theme that were open.
    ASSERT_TRUE(ReadProfile(test::LoadBytes(fm, "\\Website1\\Profile.xml"), profile));
    EXPECT_EQ(profile.PageID, "1");
    EXPECT_EQ(profile.ThemeID, "1");
}

// A new website made while the program's data lacks a part: without the
// home page template none is made; without the built-in theme one is, and
// the user hears that it has no theme and why.
TEST(StartUpTest, ANewWebsiteFromIncompleteProgramDataSaysWhatIsMissing)
{
    struct Case {
        const char* removed;
        const char* heard;
        bool made;
    };
    const Case cases[] = {
        {"\\DefaultPage", "The new website cannot be made: the home page template is missing from the program's data.",
         false},
        {"\\ClipartThemes\\TH1",
         "The theme could not be stored in the new website: the program's data holds no built-in theme.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        test::PrivateUser user;
        {
            TIFileManager data;
            ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
            // One part of the program's data is deleted for each case, with everything below it.
            ASSERT_TRUE(data.DeleteDir(c.removed, true).Done());
        }
        {
            TestForm form;
            form.answers.push_back(newWebsite(user.Sites(), "Club"));
            form.Start();
            // Messages and warnings are taken together, so the case does not depend on which one
            // carries the words.
            EXPECT_EQ(form.messages + form.warnings, QStringList(c.heard));
            EXPECT_EQ(QFile::exists(user.Sites() + "Club.qrz"), c.made);
            if (!c.made) {
                // The start dialog came back after the failure and was then left, so no website is
                // open.
                EXPECT_EQ(form.startDialogs, 2);  // shown again, then left
                EXPECT_TRUE(form.Page().WebsiteID.isEmpty());
                continue;
            }
            EXPECT_EQ(form.Page().WebsiteID, "1");
            EXPECT_TRUE(form.Page().PageLoaded);
            form.close();
        }
        // The website opens again at the next start, still without a theme.
        TestForm again;
        again.Start();
        EXPECT_EQ(again.startDialogs, 0);
        EXPECT_EQ(again.Page().WebsiteID, "1");
        EXPECT_TRUE(again.Page().PageLoaded);
        again.close();
    }
}

TEST(StartUpTest, SecondStartRaisesTheFirstAndEndsAtOnce)
{
    test::PrivateUser user;
    makeClub(user);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both processes run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(KAVRO_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first instance's socket file shows that it is running; the test waits up to 10 s for it.
    ASSERT_TRUE(processUntil([&] { return QFile::exists(user.Path("runtime/kavro.socket")); }, 10000));

    QProcess second;
    second.setProcessEnvironment(env);
    // A second start with a website argument must end on its own, with exit code 0, within 10 s,
    // while the first one keeps running.
    second.start(KAVRO_PROGRAM, {user.Sites() + "Club.qrz"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first process is stopped here and given 5 s to end.
    first.terminate();
    first.waitForFinished(5000);
}

} // namespace
} // namespace kavro
