// The website's editing without a window: what it opens and refuses, the new
// website it makes from the template, what the profile brings back, when
// there is something to publish, the themes it takes in, and where a link
// leads. A recording view stands where the window would show the page.
#include "editor/WebsiteEditing.h"

#include "editor/StateFiles.h"
#include "model/ThemeLook.h"
#include "model/WebsiteLayout.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>

namespace kavro {
namespace {

// What the page would do, written down into the calls of the window:
// pages are shown by number only.
class RecordingPage : public TIPageEditing {
public:
    explicit RecordingPage(QStringList& calls) : calls_(calls) {}
    int nextPage = 2;
    void ClosePage() override
    {
        calls_ << "close";
        PageID.clear();
    }
    void LoadPage(const QString& pageID) override
    {
        calls_ << "load " + pageID;
        PageID = pageID;
    }
    QString CreateSectionPage(const QString& title) override
    {
        const QString id = QString::number(nextPage++);
        calls_ << "create " + title + " " + id;
        return id;
    }
    void BuildNavBar(const QStringList& titles, const QStringList& pageIDs) override
    {
        calls_ << "nav " + titles.join(',') + " " + pageIDs.join(',');
    }
    void StartHistory(const QString& pageID) override { calls_ << "history " + pageID; }
    int saves = 0;
    bool SaveDocument(TIFileManager& files, const QString& path, const QString&, const QByteArray& bytes) override
    {
        ++saves;
        test::SaveBytes(files, path, bytes);
        return true;
    }

private:
    QStringList& calls_;
};

// What the window would do, written down.
class RecordingView : public TIWebsiteView {
public:
    RecordingView(TEditingState& page, QStringList& log) : calls(log), page_(page) {}
    QStringList& calls;
    // The user stays on a page that could not be saved.
    bool stay = false;
    // How the copy window ends: the copy runs to its end, the user stops it
    // at its first step or only once it is whole, or it breaks off.
    enum { copyRuns, stopAtOnce, stopAfter, copyBreaks } copyEnd = copyRuns;

    bool LeavePage() override
    {
        calls << "leave";
        if (stay)
            return false;
        page_.PageID.clear();
        return true;
    }
    void ShowWebsite(TIFileManager&) override { calls << "show"; }
    void ThemeChanged() override { calls << "theme"; }
    void StateChanged() override { calls << "state"; }
    // What the website records as unpublished, as the site generation
    // would find it.
    TUnpublished recorded;
    TUnpublished UnpublishedInWebsite(TUnpublished known) override
    {
        return {known.Pages || recorded.Pages, known.Theme || recorded.Theme};
    }
    bool CopyIntoWebsite(const TThemeCopy& copy, QString& why) override
    {
        calls << "copy";
        if (copyEnd == copyBreaks) {
            why = "the disk is full";
            return true;
        }
        if (copyEnd == stopAtOnce)
            copy([](int, int) { return false; }, [] { return true; });
        else
            copy({}, [] { return false; });
        return copyEnd == copyRuns;
    }
    void ShowMessageText(const QString& text) override { calls << "message " + text; }
    void ShowWarningText(const QString& text) override { calls << "warning " + text; }

private:
    TEditingState& page_;
};

// A website's editing with its view, over a copy of the built data
// container in a private folder.
struct Editing {
    const test::TempDir& dir;
    QStringList calls;
    RecordingPage page{calls};
    RecordingView view{page, calls};
    TWebsiteEditing editing{page};

    explicit Editing(const test::TempDir& folder, bool withDataContainer = true) : dir(folder)
    {
        editing.SetView(&view);
        editing.DataContainerPath = Path("Kavro.qrm");
        if (withDataContainer && !QFile::exists(editing.DataContainerPath))
            QFile::copy(KAVRO_BUILT_DATA_CONTAINER, editing.DataContainerPath);
        editing.OpenDataContainer();
    }
    QString Path(const QString& name) const { return QString::fromStdString(dir.file(name.toStdString())); }
    // The website "Club" made from the template with a second page.
    QString MakeClub()
    {
        EXPECT_TRUE(editing.CreateWebsite(Path("Club.qrz"), {"Home", "About"}));
        view.calls.clear();
        return Path("Club.qrz");
    }
    QString LastWebsite()
    {
        return ReadLastAccessedWebsite(test::LoadBytes(editing.IFileManagerMain, ApplicationDataPath)).value_or("");
    }
};

TEST(WebsiteEditingTest, MakesAWebsiteFromTheTemplateBesideTheTakenNames)
{
    test::TempDir dir;
    Editing e(dir);
    for (const char* taken : {"Club.qrz", "Club (1).qrz"}) {
        QFile file(e.Path(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    e.editing.FTPModified = e.editing.ThemeModified = e.editing.HideKavroLink = true;

    ASSERT_TRUE(e.editing.CreateWebsite(e.Path("Club.qrz"), {"Home", "About", "Contact"}));
    const QString made = e.Path("Club (2).qrz");
    EXPECT_EQ(QFileInfo(e.editing.IFileManagerWebsite().GetWorkingSFS()).absoluteFilePath(), made);
    EXPECT_EQ(e.page.WebsiteID, "1");
    EXPECT_EQ(e.page.ThemeID, "1");
    EXPECT_TRUE(e.editing.IFileManagerWebsite().FileExists("\\Website1\\Themes\\TH1\\TH1.xml"));
    EXPECT_TRUE(e.editing.IFileManagerWebsite().FileExists("\\Website1\\P1\\P1.xml"));
    EXPECT_EQ(e.view.calls, QStringList({"close", "show", "theme", "create About 2", "create Contact 3", "load 1",
                                         "nav Home,About,Contact 1,2,3", "history 1"}));
    // Nothing of what was open before carries over.
    EXPECT_FALSE(e.editing.FTPModified || e.editing.ThemeModified || e.editing.HideKavroLink);
    EXPECT_FALSE(e.editing.PicMyComputerDir.isEmpty());
    EXPECT_EQ(e.LastWebsite(), made);
}

TEST(WebsiteEditingTest, AWebsiteThatCannotBeMadeLeavesTheOpenOne)
{
    {
        // No template in the program's data.
        test::TempDir dir;
    Editing e(dir, false);
        EXPECT_FALSE(e.editing.CreateWebsite(e.Path("Club.qrz"), {"Home"}));
        ASSERT_EQ(e.view.calls.size(), 1);
        EXPECT_TRUE(e.view.calls[0].startsWith("message The new website cannot be made: the home page template"));
        EXPECT_FALSE(QFile::exists(e.Path("Club.qrz")));
    }
    {
        test::TempDir dir;
        Editing e(dir);
        const QString club = e.MakeClub();
        const QString nowhere = e.Path("gone/Shop.qrz");
        EXPECT_FALSE(e.editing.CreateWebsite(nowhere, {"Home"}));
        EXPECT_EQ(e.view.calls, QStringList("message The new website cannot be made: the file \""
                                            + e.Path("gone/Shop.qrz") + "\" cannot be written: the folder \""
                                            + e.Path("gone") + "\" does not exist."));
        EXPECT_FALSE(QFile::exists(nowhere));
        EXPECT_EQ(e.editing.IFileManagerWebsite().GetWorkingSFS(), club);
        EXPECT_EQ(e.page.WebsiteID, "1");
    }
}

TEST(WebsiteEditingTest, AFileThatIsNoWebsiteLeavesTheOpenOne)
{
    test::TempDir dir;
    Editing e(dir);
    const QString club = e.MakeClub();
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(e.Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return e.Path(name);
    };
    QString noWebsite = e.Path("Other.qrz");
    {
        TIFileManager files;
        ASSERT_EQ(files.SetWorkingSFS(noWebsite).Status, fmsDone);
        ASSERT_EQ(files.CreateDir("\\Pictures").Status, fmsDone);
    }
    const struct {
        QString path;
        TWebsiteOpenFailure failure;
    } cases[] = {
        {e.Path("Missing.qrz"), wofMissing},
        {write("Notes.txt", "notes"), wofNotWebsite},
        {write("Empty.qrz", ""), wofEmpty},
        {write("Noise.qrz", QByteArray(4096, 'x')), wofDamaged},
        {noWebsite, wofNoWebsiteInside},
    };
    for (const auto& c : cases) {
        e.editing.LastOpenFailure = wofNone;
        EXPECT_FALSE(e.editing.OpenWebsite(c.path)) << c.path.toStdString();
        EXPECT_EQ(e.editing.LastOpenFailure, c.failure) << c.path.toStdString();
        EXPECT_TRUE(e.view.calls.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(e.editing.IFileManagerWebsite().GetWorkingSFS(), club);
        EXPECT_EQ(e.page.WebsiteID, "1");
    }
}

TEST(WebsiteEditingTest, OpeningBringsBackWhatTheProfileKept)
{
    test::TempDir dir;
    QString club, pictures;
    {
        Editing e(dir);
        club = e.MakeClub();
        pictures = e.Path("pictures/");
        QDir().mkpath(pictures);
        e.page.PageID = "2";
        e.page.WebsiteModified = false;
        e.editing.ThemeModified = true;
        e.editing.HideKavroLink = true;
        e.editing.PicMyComputerDir = pictures;
        e.editing.ThemeMyComputerDir = e.Path("themes gone/");
        e.editing.SaveProfile();
    }
    Editing e(dir);
    ASSERT_TRUE(e.editing.OpenWebsite(club));
    EXPECT_EQ(e.view.calls, QStringList({"close", "show", "load 2", "state", "history 2"}));
    EXPECT_EQ(e.page.ThemeID, "1");
    EXPECT_FALSE(e.page.WebsiteModified);
    EXPECT_TRUE(e.editing.ThemeModified);
    EXPECT_FALSE(e.editing.FTPModified);
    EXPECT_TRUE(e.editing.HideKavroLink);
    EXPECT_EQ(e.editing.PicMyComputerDir, pictures);
    // A folder that is gone gives the desktop.
    EXPECT_NE(e.editing.ThemeMyComputerDir, e.Path("themes gone/"));
    EXPECT_FALSE(e.editing.ThemeMyComputerDir.isEmpty());
    EXPECT_EQ(e.LastWebsite(), club);

    // The open website again: its profile as it was left, the same files.
    e.view.calls.clear();
    TIFileManager* files = &e.editing.IFileManagerWebsite();
    ASSERT_TRUE(e.editing.OpenWebsite(club));
    EXPECT_EQ(e.view.calls, QStringList({"leave", "load 2", "state", "history 2"}));
    EXPECT_EQ(&e.editing.IFileManagerWebsite(), files);
    // Unless the user stays on a page that could not be saved.
    e.view.stay = true;
    e.view.calls.clear();
    ASSERT_TRUE(e.editing.OpenWebsite(club));
    EXPECT_EQ(e.view.calls, QStringList({"leave"}));
    EXPECT_EQ(e.page.PageID, "2");
    e.view.stay = false;

    // A damaged profile: the first theme and the home page.
    test::SaveBytes(e.editing.IFileManagerWebsite(), website::ProfilePath("1"), "<Profile><State PageID=");
    e.view.calls.clear();
    e.page.ThemeID.clear();
    ASSERT_TRUE(e.editing.OpenWebsite(club));
    EXPECT_EQ(e.view.calls, QStringList({"leave", "load 1", "state", "history 1"}));
    EXPECT_EQ(e.page.ThemeID, "1");
    EXPECT_FALSE(e.editing.HideKavroLink);
}

TEST(WebsiteEditingTest, SomethingToPublish)
{
    test::TempDir dir;
    Editing e(dir);
    EXPECT_FALSE(e.editing.Unpublished());  // no website open
    e.MakeClub();
    const auto reset = [&] {
        e.page.WebsiteModified = e.editing.ThemeModified = e.editing.FTPModified = false;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool unpublished;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a page", [&] { e.page.WebsiteModified = true; }, true},
        {"the theme", [&] { e.editing.ThemeModified = true; }, true},
        {"the account", [&] { e.editing.FTPModified = true; }, true},
        {"a generated site left over",
         [&] { ASSERT_EQ(e.editing.IFileManagerWebsite().CreateDir("\\Website1\\HTML").Status, fmsDone); }, true},
    };
    for (const auto& c : cases) {
        reset();
        c.change();
        EXPECT_EQ(e.editing.Unpublished(), c.unpublished) << c.what;
    }

    // The made-with link belongs to the theme's style sheet.
    reset();
    ASSERT_TRUE(e.editing.IFileManagerWebsite().DeleteDir("\\Website1\\HTML", true).Done());
    e.page.PageID = "1";
    EXPECT_FALSE(e.editing.SetHideKavroLink(false));
    EXPECT_FALSE(e.editing.Unpublished());
    EXPECT_TRUE(e.editing.SetHideKavroLink(true));
    EXPECT_TRUE(e.editing.ThemeModified);
    EXPECT_TRUE(e.editing.Unpublished());
    TProfileState stored;
    ASSERT_TRUE(ReadProfile(test::LoadBytes(e.editing.IFileManagerWebsite(), website::ProfilePath("1")), stored));
    EXPECT_TRUE(stored.HideKavroLink);
    EXPECT_TRUE(stored.ThemeModified);
}

// What is unpublished reaches the profile as soon as it begins, not only at
// close; and what the website itself records of its last publish counts at
// the next open whatever the profile says.
TEST(WebsiteEditingTest, WhatIsUnpublishedIsKeptAtOnceAndReadFromTheWebsite)
{
    test::TempDir dir;
    Editing e(dir);
    const QString club = e.MakeClub();
    e.page.PageID = "1";
    e.page.WebsiteModified = e.editing.ThemeModified = e.editing.FTPModified = false;
    e.editing.SaveProfile();
    const auto stored = [&] {
        TProfileState state;
        EXPECT_TRUE(ReadProfile(test::LoadBytes(e.editing.IFileManagerWebsite(), website::ProfilePath("1")), state));
        return QString("%1%2%3").arg(state.WebsiteModified).arg(state.FTPModified).arg(state.ThemeModified);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        const char* profile;
        int saves;
    } steps[] = {
        {"nothing", [] {}, "000", 0},
        {"a page", [&] { e.page.WebsiteModified = true; }, "100", 1},
        {"the page again", [] {}, "100", 0},
        {"the account", [&] { e.editing.FTPModified = true; }, "110", 1},
        {"the theme", [&] { e.editing.ThemeModified = true; }, "111", 1},
    };
    for (const auto& step : steps) {
        e.page.saves = 0;
        step.change();
        e.editing.KeepUnpublished();
        EXPECT_EQ(stored(), step.profile) << step.what;
        EXPECT_EQ(e.page.saves, step.saves) << step.what;
    }

    // A profile that says nothing is unpublished, a website that says a
    // page is.
    e.page.WebsiteModified = e.editing.ThemeModified = e.editing.FTPModified = false;
    e.editing.SaveProfile();
    e.view.recorded = {true, false};
    ASSERT_TRUE(e.editing.OpenWebsite(club));
    EXPECT_TRUE(e.page.WebsiteModified);
    EXPECT_FALSE(e.editing.ThemeModified);
    EXPECT_TRUE(e.editing.Unpublished());
}

TEST(WebsiteEditingTest, ThemesTakenInAndWorn)
{
    test::TempDir dir;
    Editing e(dir);
    e.MakeClub();
    e.page.PageID = "1";
    TWornTheme worn = e.editing.ReadWornTheme();
    EXPECT_TRUE(worn.Present);
    EXPECT_TRUE(worn.LookRead);
    EXPECT_FALSE(worn.LookDamaged);
    EXPECT_FALSE(worn.Banner.isEmpty());

    TThemeEditorContext chosen = e.editing.ThemeContext("1");
    EXPECT_EQ(chosen.WebsiteFileManager, &e.editing.IFileManagerWebsite());
    EXPECT_EQ(chosen.ClipartFileManager, &e.editing.IFileManagerMain);
    const struct {
        const char* source;
        const char* file;
        bool taken;
        const char* message;  // how the message starts when nothing is taken
    } cases[] = {
        {"MyWebsite", "\\Website1\\Themes\\TH1\\TH1.xml", true, ""},
        {"Clipart", "\\ClipartThemes\\TH2\\TH2.xml", true, ""},
        {"Clipart", "\\ClipartThemes\\TH2\\Banner.jpg", false, "The theme can't be used: it holds no theme."},
        {"MyComputer", "/no such folder/Sea.qrt", false, "The theme package \"Sea.qrt\" can't be used: "},
    };
    for (const auto& c : cases) {
        chosen.ThemeSource = c.source;
        chosen.SelectedFileName = c.file;
        QString message;
        const QString number = e.editing.TakeChosenTheme(chosen, message);
        EXPECT_EQ(!number.isEmpty(), c.taken) << c.file;
        EXPECT_EQ(message.left(qsizetype(strlen(c.message))), c.message) << c.file;
        if (c.taken) {
            EXPECT_TRUE(e.editing.IFileManagerWebsite().FileExists(ThemeDocumentPath("1", number))) << c.file;
        }
    }

    // The copy runs behind the view's copy window: a stop needs no word, a
    // copy that was whole before the stop reached it is taken, and one that
    // broke off says why.
    chosen.ThemeSource = "Clipart";
    chosen.SelectedFileName = "\\ClipartThemes\\TH2\\TH2.xml";
    const struct {
        decltype(e.view.copyEnd) end;
        bool taken;
        const char* message;
    } ends[] = {
        {RecordingView::stopAtOnce, false, ""},
        {RecordingView::stopAfter, true, ""},
        {RecordingView::copyBreaks, false, "The theme can't be used: the disk is full."},
    };
    for (const auto& c : ends) {
        e.view.copyEnd = c.end;
        e.view.calls.clear();
        QString message;
        EXPECT_EQ(!e.editing.TakeChosenTheme(chosen, message).isEmpty(), c.taken) << c.end;
        EXPECT_EQ(message.left(qsizetype(strlen(c.message))), c.message) << c.end;
        EXPECT_EQ(message.isEmpty(), !*c.message) << c.end;
        EXPECT_EQ(e.view.calls, QStringList("copy")) << c.end;
    }
    e.view.copyEnd = RecordingView::copyRuns;

    QString message;
    const QString number = e.editing.TakeChosenTheme(chosen, message);
    ASSERT_FALSE(number.isEmpty());
    e.view.calls.clear();
    e.editing.WearNewTheme(number);
    EXPECT_EQ(e.page.ThemeID, number);
    EXPECT_TRUE(e.editing.ThemeModified);
    EXPECT_EQ(e.view.calls, QStringList({"theme", "state"}));
    EXPECT_TRUE(test::LoadBytes(e.editing.IFileManagerWebsite(), ThemeDocumentPath("1", number))
                    .contains("Modified = \"y\""));
    TProfileState stored;
    ASSERT_TRUE(ReadProfile(test::LoadBytes(e.editing.IFileManagerWebsite(), website::ProfilePath("1")), stored));
    EXPECT_EQ(stored.ThemeID, number);

    // A theme that is gone from the website is no theme; a damaged document
    // still gives its banner.
    e.page.ThemeID = "99";
    EXPECT_FALSE(e.editing.ReadWornTheme().Present);
    e.page.ThemeID = "1";
    test::SaveBytes(e.editing.IFileManagerWebsite(), ThemeDocumentPath("1", "1"), "<Theme><Border");
    worn = e.editing.ReadWornTheme();
    EXPECT_TRUE(worn.LookDamaged);
    EXPECT_EQ(worn.DocumentPath, ThemeDocumentPath("1", "1"));
    EXPECT_FALSE(worn.Banner.isEmpty());
}

TEST(WebsiteEditingTest, WhereALinkLeads)
{
    test::TempDir dir;
    Editing e(dir);
    e.MakeClub();
    const struct {
        const char* tag;
        TLinkFollow::TKind kind;
        const char* target;  // the page, the address opened or the message
    } cases[] = {
        {"LOC:1", TLinkFollow::lfPage, "1"},
        {"LOC:", TLinkFollow::lfNothing, ""},
        {"LOC:77", TLinkFollow::lfRefused, "Page \"77\" cannot be loaded."},
        {"LOC:x1", TLinkFollow::lfRefused, "LOC:x1, x1"},
        {"EXT:club.example", TLinkFollow::lfWeb, "http://club.example"},
        {"EXT:https://club.example/a", TLinkFollow::lfWeb, "https://club.example/a"},
        {"EXT:file:///etc/passwd", TLinkFollow::lfRefused, "This link cannot be opened: file:///etc/passwd"},
        {"EML:someone@club.example", TLinkFollow::lfEmail, "mailto:someone@club.example"},
        {"EML:", TLinkFollow::lfNothing, ""},
        {"ABC:1", TLinkFollow::lfNothing, ""},
    };
    for (const auto& c : cases) {
        const TLinkFollow follow = e.editing.FollowLink(c.tag);
        EXPECT_EQ(follow.Kind, c.kind) << c.tag;
        const QString target = follow.Kind == TLinkFollow::lfPage       ? follow.PageID
                               : follow.Kind == TLinkFollow::lfRefused ? follow.Message
                                                                        : follow.Url.toString();
        EXPECT_EQ(target, c.target) << c.tag;
    }
}

} // namespace
} // namespace kavro
