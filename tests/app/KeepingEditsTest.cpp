// The roads of an edit as a user takes them in the main window: type into a
// block, click into another one, follow a link of the navigation bar, close
// or lose the program, start it again, and find the words in the website
// file.
#include "AppFixture.h"

#include "editor/StateFiles.h"
#include "model/WebsiteLayout.h"

#include "ui_MainForm.h"

#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

#include <csignal>

namespace kavro {
namespace {

constexpr char kKillRoadSites[] = "KAVRO_KILL_ROAD_SITES";

TEST(KeepingEditsTest, ClickingIntoAnotherBlockKeepsWhatWasTyped)
{
    ActiveClub c;
    TestForm& form = c.form;
    TITextControl* heading = form.Block(0, 0);
    TITextControl* text = form.Block(0, 1);
    TITextControl* nav = form.NavBar();
    ASSERT_TRUE(heading && text && nav);
    c.Edit();

    clickAt(heading);
    QTest::keyClicks(heading, " today");
    clickAt(text);
    // The heading is in the file as soon as the user has left it.
    EXPECT_TRUE(StoredText(form, heading).endsWith(" today"));
    QTest::keyClicks(text, " and more");
    clickAt(nav);
    QTest::keyClicks(nav, " Extra");
    clickAt(heading);
    c.Close();

    TestForm again;
    again.Start();
    ASSERT_EQ(again.Page().PageID, "1");
    ASSERT_TRUE(again.Block(0, 0) && again.Block(0, 1) && again.NavBar());
    EXPECT_TRUE(again.Block(0, 0)->toPlainText().endsWith(" today"));
    EXPECT_TRUE(again.Block(0, 1)->toPlainText().endsWith(" and more"));
    EXPECT_TRUE(again.NavBar()->toPlainText().endsWith(" Extra"));
    again.close();
}

TEST(KeepingEditsTest, ATextBlockGrowsWithItsLines)
{
    ActiveClub c;
    TestForm& form = c.form;
    TITextControl* text = form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    c.Edit();
    clickAt(text);
    int height = text->Height();
    const int gridHeight = form.GridLayer().height();
    for (int line = 1; line <= 4; ++line) {
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QString("line %1").arg(line));
        EXPECT_GT(text->Height(), height) << line;
        height = text->Height();
    }
    // The whole text shows: the block is as high as its text needs.
    EXPECT_EQ(text->Height(), text->HeightForWidth(text->Width()));
    EXPECT_GT(form.GridLayer().height(), gridHeight);

    // Typing on past the bottom of the page area keeps the caret in sight.
    QWidget* area = form.Form()->IScrollBox->viewport();
    for (int line = 5; line <= 40; ++line) {
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QString("line %1").arg(line));
        const QRect caret = text->cursorRect();
        const QRect shown(text->viewport()->mapTo(area, caret.topLeft()), caret.size());
        EXPECT_TRUE(area->rect().contains(shown)) << line;
    }
    EXPECT_GT(form.Form()->IScrollBox->verticalScrollBar()->value(), 0);
    height = text->Height();
    clickAt(form.Block(0, 0));
    c.Close();

    TestForm again;
    again.Start();
    ASSERT_NE(again.Block(0, 1), nullptr);
    EXPECT_TRUE(again.Block(0, 1)->toPlainText().endsWith("line 40"));
    EXPECT_EQ(again.Block(0, 1)->Height(), height);
    again.close();
}

TEST(KeepingEditsTest, NavigationBarLinksOpenTheirPages)
{
    ActiveClub c;
    TestForm& form = c.form;
    ASSERT_TRUE(form.Page().LinksMode());
    TITextControl* nav = form.NavBar();
    ASSERT_NE(nav, nullptr);
    QString productsID;
    for (int i = 0; i < nav->ItemCount(); ++i)
        if (nav->GetItemText(i) == "Products")
            productsID = nav->GetItemTag(i).value_or(QString()).mid(4);
    ASSERT_FALSE(productsID.isEmpty());

    clickOnWord(nav, "Products");
    ASSERT_TRUE(processUntil([&] { return form.Page().PageID == productsID; }));
    EXPECT_EQ(form.TitleLine(), "Products");
    ASSERT_NE(form.Block(0, 0), nullptr);
    EXPECT_EQ(form.Block(0, 0)->toPlainText(), "Products");
    EXPECT_EQ(form.Page().PageHistory, (QList<QByteArray>{"1", productsID.toLatin1()}));
    EXPECT_TRUE(form.Form()->GButtonBack->isEnabled());

    // The bar of the new page leads home again.
    clickOnWord(form.NavBar(), "Home");
    ASSERT_TRUE(processUntil([&] { return form.Page().PageID == "1"; }));
    clickOnWord(form.NavBar(), "Products");
    ASSERT_TRUE(processUntil([&] { return form.Page().PageID == productsID; }));
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join("|").toStdString();

    // A page link whose number is not one only says so.
    form.Form()->TntButtonDisableLinks->click();
    TITextControl* bar = form.NavBar();
    for (int i = 0; i < bar->ItemCount(); ++i)
        if (bar->GetItemText(i) == "Contact Us")
            bar->SetItemTagEd(i, QString("LOC:x1"));
    form.Form()->TntButtonEnableLinks->click();
    clickOnWord(bar, "Contact Us");
    ASSERT_TRUE(processUntil([&] { return !form.messages.isEmpty(); })) << "the link of no page said nothing";
    EXPECT_EQ(form.messages, QStringList{"LOC:x1, x1"});
    EXPECT_EQ(form.Page().PageID, productsID);
    c.Close();

    TIFileManager site;
    ASSERT_EQ(site.SetWorkingSFS(c.user.Sites() + "Club.qrz").Status, fmsDone);
    TProfileState profile;
    ASSERT_TRUE(ReadProfile(test::LoadBytes(site, "\\Website1\\Profile.xml"), profile));
    EXPECT_EQ(profile.PageID, productsID);
}

// Run by KilledProgramKeepsTheWebsiteAndTheText in a process of its own:
// makes a website as a new user, types into its heading, waits for the save
// timer that the typing started to fire, says so with a file beside the
// website, and waits to be killed.
TEST(KeepingEditsTest, ChildOfTheKillRoad)
{
    const QString sites = qEnvironmentVariable(kKillRoadSites);
    if (sites.isEmpty())
        GTEST_SKIP() << "runs only inside KilledProgramKeepsTheWebsiteAndTheText";
    TestForm form;
    form.answers.push_back(newWebsite(sites, "Club"));
    form.Start();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    TITextControl* heading = form.Block(0, 0);
    ASSERT_NE(heading, nullptr);
    form.Form()->TntButtonDisableLinks->click();
    clickAt(heading);
    QSignalSpy saved(&form.Page().TimerSavePage, &QTimer::timeout);
    QTest::keyClicks(heading, " typed");
    ASSERT_TRUE(processUntil([&] { return !saved.isEmpty(); }, 20000))
        << "the save timer never fired after the typing";
    QFile marker(sites + "saved");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Killed by the parent long before this ends.
    processUntil([] { return false; }, 60000);
}

TEST(KeepingEditsTest, KilledProgramKeepsTheWebsiteAndTheText)
{
    test::PrivateUser user;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKillRoadSites, user.Sites());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KeepingEditsTest.ChildOfTheKillRoad"});
    ASSERT_TRUE(child.waitForStarted());
    // Once the page was saved a moment after the last keystroke, the program
    // dies without a chance to write anything more.
    ASSERT_TRUE(processUntil([&] { return QFile::exists(user.Sites() + "saved"); }, 30000))
        << "the child never said that its save timer fired";
    ASSERT_EQ(child.state(), QProcess::Running);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));

    TestForm form;
    form.Start();
    EXPECT_EQ(form.startDialogs, 0);
    EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), user.Sites() + "Club.qrz");
    ASSERT_NE(form.Block(0, 0), nullptr);
    EXPECT_TRUE(form.Block(0, 0)->toPlainText().endsWith(" typed"));
    form.close();
}

constexpr char kLogoutRoadSites[] = "KAVRO_LOGOUT_ROAD_SITES";
constexpr char kLogoutRoadWord[] = "KAVRO_LOGOUT_ROAD_WORD";

// Run by ALogoutKeepsWhatWasJustTypedAndThePageShown in a process of its
// own, as the program runs: follows the navigation bar to "Products", types
// into its text, says so with a file beside the website (holding the page's
// number), and runs until the session ends.
TEST(KeepingEditsTest, ChildOfTheLogoutRoad)
{
    const QString sites = qEnvironmentVariable(kLogoutRoadSites);
    if (sites.isEmpty())
        GTEST_SKIP() << "runs only inside ALogoutKeepsWhatWasJustTypedAndThePageShown";
    TestForm form;
    form.WatchSessionEnd();
    form.Start();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    clickOnWord(form.NavBar(), "Products");
    ASSERT_TRUE(processUntil([&] { return form.TitleLine() == "Products"; }, 20000));
    TITextControl* text = form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    form.Form()->TntButtonDisableLinks->click();
    clickAt(text);
    QTest::keyClicks(text, qEnvironmentVariable(kLogoutRoadWord));
    QFile marker(sites + "typed");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(form.Page().PageID.toLatin1());
    marker.close();
    QCoreApplication::exec();
    form.FinishSessionEnd();
}

// A logout or a shutdown (SIGTERM, SIGHUP) a moment after typing, long
// before the save timer: the program closes as its window does, the word is
// in the file, and the next start shows the page that was shown.
TEST(KeepingEditsTest, ALogoutKeepsWhatWasJustTypedAndThePageShown)
{
    test::PrivateUser user;
    makeClub(user);
    const struct {
        int Signal;
        const char* Word;
    } ends[] = {{SIGTERM, " typed"}, {SIGHUP, " again"}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.Word);
        QFile::remove(user.Sites() + "typed");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kLogoutRoadSites, user.Sites());
        env.insert(kLogoutRoadWord, end.Word);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeepingEditsTest.ChildOfTheLogoutRoad"});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(processUntil([&] { return QFile::exists(user.Sites() + "typed") || child.state() != QProcess::Running; },
                                 60000))
            << "the child never said that it typed";
        ASSERT_EQ(child.state(), QProcess::Running) << "the child ended on its own";
        ::kill(pid_t(child.processId()), end.Signal);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);

        QFile marker(user.Sites() + "typed");
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        const QString shown = QString::fromLatin1(marker.readAll());
        TestForm form;
        form.Start();
        EXPECT_EQ(form.Page().PageID, shown);
        EXPECT_EQ(form.TitleLine(), "Products");
        ASSERT_NE(form.Block(0, 1), nullptr);
        EXPECT_TRUE(form.Block(0, 1)->toPlainText().endsWith(end.Word)) << form.Block(0, 1)->toPlainText().toStdString();
        form.close();
    }
}

} // namespace
} // namespace kavro
