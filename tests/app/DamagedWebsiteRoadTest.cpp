// A website file damaged elsewhere, opened from the main window: the repair
// keeps every byte it can read, the page opens with what was kept, and the
// user is told, in words, which page or block could not be kept as it was.
#include "AppFixture.h"

#include "controls/PageSummary.h"
#include "editor/dialogs/PageBrowser.h"
#include "editor/dialogs/RepairDialog.h"
#include "model/PageDocument.h"
#include "model/ValueText.h"
#include "model/WebsiteLayout.h"
#include "store/ContainerFormat.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "platform/xml/XmlDocument.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/FaultyDisk.h"

#include <QMessageBox>

#include <climits>
#include <functional>

namespace kavro {
namespace {

// Answers every message box as the user would, keeping its text.
class MessageBoxes {
public:
    MessageBoxes()
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                texts << box->text();
                box->accept();
            }
        });
        poll_.start();
        TRepairDialog::Install();
    }
    ~MessageBoxes() { TIFileManager::SetRepairObserverFactory(nullptr); }
    QStringList texts;

private:
    QTimer poll_;
};

// The record of a stored file, changed in place in the website file.
void changeRecord(const QString& site, const QString& path, const std::function<void(TDirectoryElement&)>& change)
{
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
    TDIRManager& dirs = files.Container()->Directory();
    const int item = dirs.FindByName(path.toStdString());
    ASSERT_GE(item, 0) << path.toStdString();
    TDirectoryElement record;
    dirs.ReadItem(item, record);
    change(record);
    dirs.WriteItem(item, record);
}

// Where the first letter of `text` in the stored file `path` of the website
// file lies on disk, in the file's data page.
void firstLetterOnDisk(const QString& site, const QString& path, const QString& text, int64_t& offset)
{
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
    const QByteArray stored = test::LoadBytes(files, path);
    const QByteArray wide(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    qsizetype at = stored.indexOf(wide);
    if (at < 0)
        at = stored.indexOf(text.toLatin1());
    ASSERT_GE(at, 0) << "the text is in " << path.toStdString();
    TSingleFileSystem& sfs = *files.Container();
    TDirectoryElement record;
    sfs.Directory().ReadItem(sfs.Directory().FindByName(path.toStdString()), record);
    TIntegerArray *maps = nullptr, *pages = nullptr;
    sfs.PageMaps().GetMaps(record, maps, pages);
    const int dataSize = sfs.PageFile().GetPageDataSize();
    offset = kPartHeaderSize + int64_t((*pages)[int(at / dataSize)]) * kDefaultPageSize + kPageHeaderSize +
             at % dataSize;
}

// The first letter of `text` in the stored file `path` of the website file
// (or the letter `skip` letters on, in the same data page), changed by one
// bit on disk.
void flipFirstLetter(const QString& site, const QString& path, const QString& text, int skip = 0)
{
    int64_t offset = -1;
    firstLetterOnDisk(site, path, text, offset);
    ASSERT_GE(offset, 0);
    offset += skip;
    QFile file(site);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    file.seek(offset);
    file.putChar(char(byte ^ 0x01));
}

struct HomePage {
    QString title;
    QString heading;
    QString text;
};

HomePage shownHomePage(TestForm& form)
{
    HomePage shown;
    shown.title = form.TitleLine();
    if (form.Block(0, 0))
        shown.heading = form.Block(0, 0)->toPlainText();
    if (form.Block(0, 1))
        shown.text = form.Block(0, 1)->toPlainText();
    return shown;
}

// The texts of the message boxes shown, one a line.
std::string told(const MessageBoxes& boxes) { return boxes.texts.join(u'|').toStdString(); }

const char kRepaired[] = "The website file was damaged and has been repaired. Not everything could be kept as it was:\n\n";

// The end of a repair's message: where the damaged original is kept.
std::string keptAs(const QString& site)
{
    return "\n\nThe damaged file is kept as \"" + QFileInfo(site + ".damaged").absoluteFilePath().toStdString() +
           "\"; you may delete it once you have checked the website.";
}
// The damage message a page shows, with the lines between its first and
// its last.
std::string corrupted(const std::string& lines)
{
    return "This page has been corrupted.\n\n" + lines +
           "\n\nPlease contact us through our web site, www.kavro.net, about this error. (We apologize for any "
           "inconvenience.)";
}

// The texts of a column of the home page, top to bottom.
QStringList columnTexts(TestForm& form, int col)
{
    QStringList texts;
    for (int i = 0; form.Block(col, i); ++i)
        texts << form.Block(col, i)->toPlainText();
    return texts;
}

// The home page's document with a record that lies about it, opened from
// the main window. A size its pages cannot back is put right by the repair
// and the page opens whole; a size that names less than the document holds
// is what a write cut short leaves, so it is believed: the page shows what
// reads of the document, says so, and opens whole from then on; a first map
// page that is none leaves no document to read, and the page shows every
// block its folder holds, at the end of the main column, and says so.
TEST(DamagedWebsiteRoadTest, LyingRecordsOfTheHomePageDocument)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    const QString pristine = user.Path("pristine.qrz");
    ASSERT_TRUE(QFile::copy(site, pristine));
    const QString document = website::PageDocumentPath("1", "1");
    HomePage before;
    int64_t size = 0;
    QStringList blocks;
    {
        TestForm form;
        form.Start();
        before = shownHomePage(form);
        blocks = columnTexts(form, 0) + columnTexts(form, 1);
        form.close();
    }
    changeRecord(site, document, [&](TDirectoryElement& r) { size = r.Size; });
    ASSERT_FALSE(before.heading.isEmpty());
    ASSERT_GT(size, 100);

    enum Outcome { Whole, Believed, LeftOut };
    struct Case {
        const char* what;
        std::function<void(TDirectoryElement&)> lie;
        Outcome outcome;
    };
    const Case cases[] = {
        {"one page too big", [&](TDirectoryElement& r) { r.Size = size + 4064; }, Whole},
        {"2^31-1", [](TDirectoryElement& r) { r.Size = INT32_MAX; }, Whole},
        {"2^32-1", [](TDirectoryElement& r) { r.Size = UINT32_MAX; }, Whole},
        {"2^40", [](TDirectoryElement& r) { r.Size = int64_t(1) << 40; }, Whole},
        {"2^63-1", [](TDirectoryElement& r) { r.Size = INT64_MAX; }, Whole},
        {"negative", [](TDirectoryElement& r) { r.Size = -4064; }, Whole},
        {"zero", [](TDirectoryElement& r) { r.Size = 0; }, Whole},
        {"too small", [&](TDirectoryElement& r) { r.Size = size - 10; }, Believed},
        {"first map page out of range", [](TDirectoryElement& r) { r.FirstMapPageNo = 1 << 29; }, LeftOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(site);
        QFile::remove(site + ".damaged");
        ASSERT_TRUE(QFile::copy(pristine, site));
        changeRecord(site, document, c.lie);

        MessageBoxes boxes;
        {
            TestForm form;
            form.Start();
            ASSERT_TRUE(processUntil([&] { return !boxes.texts.isEmpty() || c.outcome == Believed; }));
            QCoreApplication::processEvents();
            if (c.outcome == Whole) {
                EXPECT_EQ(form.Page().PageID, "1");
                const HomePage shown = shownHomePage(form);
                EXPECT_EQ(shown.title, before.title);
                EXPECT_EQ(shown.heading, before.heading);
                EXPECT_EQ(shown.text, before.text);
                EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
                EXPECT_EQ(told(boxes), kRepaired + ("Page \"" + before.title.toStdString() +
                                                    "\": its recorded size was wrong; what its pages hold was kept.") +
                                           keptAs(site));
            } else if (c.outcome == Believed) {
                // What was cut is the document's end: all of the page reads.
                EXPECT_EQ(form.messages.join('|').toStdString(),
                          corrupted("What could be read of it is shown: its title and " +
                                    std::to_string(blocks.size()) + " blocks in their places."));
                const HomePage shown = shownHomePage(form);
                EXPECT_EQ(shown.title, before.title);
                EXPECT_EQ(shown.heading, before.heading);
                EXPECT_EQ(shown.text, before.text);
                EXPECT_EQ(told(boxes), std::string());
            } else {
                EXPECT_EQ(form.messages.join('|').toStdString(),
                          corrupted(std::to_string(blocks.size()) +
                                    " blocks whose places could not be read are shown at the end of the main "
                                    "column.\nIts title could not be read: type it again in the title line.\n"
                                    "Whether it has a side column could not be read: it is shown with one."));
                QStringList shown = columnTexts(form, 0);
                QStringList all = blocks;
                shown.sort();
                all.sort();
                EXPECT_EQ(shown, all);
                EXPECT_TRUE(form.TitleLine().isEmpty());
                EXPECT_EQ(told(boxes),
                          std::string(kRepaired) + "Page 1: it could not be read and was left out." + keptAs(site));
            }
            form.close();
        }
        const auto report = test::CheckContainer(site.toStdString());
        EXPECT_TRUE(report.ok()) << report.text();
        if (c.outcome != Whole) {
            // The page was written anew as it was shown: it opens so, and
            // nothing is told.
            TestForm form;
            form.Start();
            if (c.outcome == Believed)
                EXPECT_EQ(shownHomePage(form).heading, before.heading);
            else
                EXPECT_EQ(columnTexts(form, 0).size(), blocks.size());
            EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
            form.close();
        }
    }
}

// One byte of the home page's heading flipped on disk, in the text the
// heading shows: the page's read finds the damage and the repair keeps the
// page as read. The heading stays on the page with the one letter changed,
// and the user is told which block was damaged.
TEST(DamagedWebsiteRoadTest, AFlippedByteInAHeadingIsKeptAndTold)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    QString headingID, heading, title;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(form.Block(0, 0));
        headingID = form.Block(0, 0)->ControlID();
        heading = form.Block(0, 0)->toPlainText();
        title = form.TitleLine();
        form.close();
    }
    ASSERT_GE(heading.size(), 2);
    flipFirstLetter(site, website::BlockRichTextPath("1", "1", headingID), heading);
    const std::vector<uint8_t> damaged = test::readFileBytes(site.toStdString());

    MessageBoxes boxes;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(processUntil([&] { return !boxes.texts.isEmpty(); }));
        EXPECT_EQ(told(boxes), kRepaired + ("A heading block on page \"" + title.toStdString() +
                                            "\": part of it was damaged; what could be read was kept.") +
                                   keptAs(site));
        // The damaged original is kept as the repair found it.
        EXPECT_EQ(test::readFileBytes((site + ".damaged").toStdString()).size(), damaged.size());
        EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
        ASSERT_TRUE(form.Block(0, 0));
        EXPECT_EQ(form.Block(0, 0)->ControlID(), headingID);
        const QString shown = form.Block(0, 0)->toPlainText();
        ASSERT_EQ(shown.size(), heading.size());
        EXPECT_NE(shown[0], heading[0]);
        EXPECT_EQ(shown.mid(1), heading.mid(1));
        form.close();
    }
    const auto report = test::CheckContainer(site.toStdString());
    EXPECT_TRUE(report.ok()) << report.text();
}

// One flipped byte in the entry that lists the home page's first block, in
// the page's document: the website is repaired as it opens and the page
// opens with its title, the navigation bar, the banner and every block, the
// one whose entry was damaged at the end of the main column; the user is
// told so. What the user types then is saved, and the page opens again as
// it was shown, without a word.
TEST(DamagedWebsiteRoadTest, AFlippedByteInThePageDocumentKeepsEveryBlockThatReads)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    QString title, headingID, navBar;
    QStringList main, side;
    QImage banner;
    {
        TestForm form;
        form.Start();
        title = form.TitleLine();
        ASSERT_TRUE(form.Block(0, 0) && form.NavBar());
        headingID = form.Block(0, 0)->ControlID();
        main = columnTexts(form, 0);
        side = columnTexts(form, 1);
        navBar = form.NavBar()->toPlainText();
        banner = form.Banner().Image();
        form.close();
    }
    ASSERT_FALSE(title.isEmpty());
    ASSERT_GE(main.size(), 2);
    ASSERT_FALSE(side.isEmpty());
    ASSERT_FALSE(navBar.isEmpty());
    TIFileManager::FinishCompactions();
    // The quote that opens the block's number: "ControlID = #41"".
    const QString entry = "ControlID = \"" + headingID + "\"";
    flipFirstLetter(site, website::PageDocumentPath("1", "1"), entry, entry.indexOf(u'"'));

    const QStringList shownMain = main.mid(1) << main[0];
    MessageBoxes boxes;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(processUntil([&] { return !boxes.texts.isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(told(boxes), kRepaired + ("Page \"" + title.toStdString() +
                                            "\": part of it was damaged; what could be read was kept.") +
                                   keptAs(site));
        EXPECT_EQ(form.messages.join('|').toStdString(),
                  corrupted("What could be read of it is shown: its title and " +
                            std::to_string(main.size() - 1 + side.size()) +
                            " blocks in their places.\n1 block whose place could not be read is shown at the end of "
                            "the main column."));
        EXPECT_EQ(form.TitleLine(), title);
        EXPECT_EQ(columnTexts(form, 0), shownMain);
        EXPECT_EQ(columnTexts(form, 1), side);
        ASSERT_TRUE(form.NavBar());
        EXPECT_EQ(form.NavBar()->toPlainText(), navBar);
        EXPECT_EQ(form.Banner().Image(), banner);

        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* block = form.Block(0, 0);
        ASSERT_TRUE(block && form.Block(1, 0));
        clickAt(block);
        QTest::keyClicks(block, " Harbour");
        clickAt(form.Block(1, 0));
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join('\n').toStdString();
        form.close();
        EXPECT_TRUE(form.lossQuestions.isEmpty()) << form.lossQuestions.join('\n').toStdString();
    }
    // The damaged original is kept whole beside the website file, and the
    // page's damaged document beside the page's inside it.
    EXPECT_TRUE(QFileInfo::exists(site + ".damaged"));
    {
        TIFileManager files;
        ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
        EXPECT_TRUE(files.FileExists(website::PageDocumentPath("1", "1") + ".damaged"));
    }
    boxes.texts.clear();
    {
        TestForm again;
        again.Start();
        QCoreApplication::processEvents();
        EXPECT_EQ(again.TitleLine(), title);
        QStringList typed = shownMain;
        typed[0] += " Harbour";
        EXPECT_EQ(columnTexts(again, 0), typed);
        EXPECT_EQ(columnTexts(again, 1), side);
        EXPECT_EQ(again.Banner().Image(), banner);
        EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join('\n').toStdString();
        EXPECT_TRUE(again.warnings.isEmpty()) << again.warnings.join('\n').toStdString();
        again.close();
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << told(boxes);
    const auto report = test::CheckContainer(site.toStdString());
    EXPECT_TRUE(report.ok()) << report.text();
}

// One flipped byte in the home page's text block: the website is repaired
// as it opens, and the repaired file is the website file from then on. What
// the user types is saved when they click elsewhere, nothing warns or asks
// at close, and the word is there after a restart.
TEST(DamagedWebsiteRoadTest, WhatIsTypedAfterARepairIsSaved)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    QString textID, text;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(form.Block(0, 1));
        textID = form.Block(0, 1)->ControlID();
        text = form.Block(0, 1)->toPlainText();
        form.close();
    }
    ASSERT_GE(text.size(), 2);
    flipFirstLetter(site, website::BlockRichTextPath("1", "1", textID), text);

    MessageBoxes boxes;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(processUntil([&] { return !boxes.texts.isEmpty(); }));
        EXPECT_TRUE(boxes.texts.first().startsWith(kRepaired)) << told(boxes);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* block = form.Block(0, 1);
        ASSERT_TRUE(block && form.Block(0, 0));
        clickAt(block);
        QTest::keyClicks(block, " Harbour");
        clickAt(form.Block(0, 0));
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join('\n').toStdString();
        EXPECT_TRUE(StoredText(form, block).endsWith(" Harbour"));
        form.close();
        EXPECT_TRUE(form.lossQuestions.isEmpty()) << form.lossQuestions.join('\n').toStdString();
    }
    {
        TestForm again;
        again.Start();
        ASSERT_TRUE(again.Block(0, 1));
        EXPECT_TRUE(again.Block(0, 1)->toPlainText().endsWith(" Harbour"));
        EXPECT_TRUE(again.warnings.isEmpty()) << again.warnings.join('\n').toStdString();
        again.close();
    }
    const auto report = test::CheckContainer(site.toStdString());
    EXPECT_TRUE(report.ok()) << report.text();
}

// The home page's text, or its block's settings, lie where the disk will
// not read them, a few times or for good. A few refusals are tried again and
// the page opens whole. For good, the page opens with the block empty and
// locked, and the user is told the disk could not read the file and that the
// text is kept: what is typed into it goes nowhere, no repair runs, nothing
// is put beside the file, and once the disk reads again the text is there as
// it was.
TEST(DamagedWebsiteRoadTest, ADiskThatWillNotReadIsNotDamage)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    QString text, textID;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(form.Block(0, 1));
        text = form.Block(0, 1)->toPlainText();
        textID = form.Block(0, 1)->ControlID();
        form.close();
    }
    // The bad sector is placed in the file as it stays, once packed.
    TIFileManager::FinishCompactions();
    const struct {
        const char* name;
        QString path;
        QString found;  // what lies in the bad sector
        std::vector<int> refusals;
    } cases[] = {
        {"the text", website::BlockRichTextPath("1", "1", textID), text, {3, -1}},
        {"the settings", website::BlockDocumentPath("1", "1", textID), "Control", {-1}},
    };
    const std::string unread = "Parts of this page could not be read:\n\nThe text in block 2 of the main column could "
                               "not be read: the disk could not read the file \"Club.qrz\". It is kept as it "
                               "is stored, and can't be changed.";
    for (const auto& c : cases) {
        int64_t offset = -1;
        firstLetterOnDisk(site, c.path, c.found, offset);
        ASSERT_GE(offset, 0);
        for (const int refusals : c.refusals) {
            SCOPED_TRACE(std::string(c.name) + ", refusals " + std::to_string(refusals));
            MessageBoxes boxes;
            {
                test::ScopedFaultyDisk disk;
                disk.faults.badFrom = offset;
                disk.faults.badTo = offset + 1;
                disk.faults.badReads = refusals;
                disk.faults.badFile = "Club.qrz";
                TestForm form;
                form.Start();
                QCoreApplication::processEvents();
                EXPECT_GT(disk.faults.refusedReads, 0);
                ASSERT_TRUE(form.Block(0, 1));
                if (refusals > 0) {
                    EXPECT_EQ(form.Block(0, 1)->toPlainText(), text);
                    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
                } else {
                    TITextControl* block = form.Block(0, 1);
                    EXPECT_TRUE(block->toPlainText().isEmpty());
                    EXPECT_EQ(form.messages.join('\n').toStdString(), unread);
                    // Typed into in edit mode, then left: nothing of it is kept.
                    form.Form()->TntButtonDisableLinks->click();
                    EXPECT_TRUE(block->isReadOnly());
                    EXPECT_EQ(block->toolTip(),
                              "This text could not be shown. It is kept as it is stored, and can't be changed.");
                    clickAt(block);
                    QTest::keyClicks(block, "typed over");
                    EXPECT_TRUE(block->toPlainText().isEmpty());
                    clickAt(form.Block(0, 0));
                }
                form.close();
                EXPECT_TRUE(form.lossQuestions.isEmpty()) << form.lossQuestions.join('\n').toStdString();
            }
            EXPECT_TRUE(boxes.texts.isEmpty()) << told(boxes);
            EXPECT_EQ(QDir(user.Sites()).entryList(QDir::Files), QStringList{"Club.qrz"});
            TestForm again;
            again.Start();
            ASSERT_TRUE(again.Block(0, 1));
            EXPECT_EQ(again.Block(0, 1)->toPlainText(), text);
            EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join('\n').toStdString();
            again.close();
        }
    }
    const auto report = test::CheckContainer(site.toStdString());
    EXPECT_TRUE(report.ok()) << report.text();
}

// The window whose page browser shows its cards to the test, which then
// closes it as the user would with Cancel.
class BrowsingForm : public TestForm {
public:
    // The titles of the cards shown first, by page number.
    QMap<QString, QString> cards;

protected:
    bool ExecPageBrowser(TPageBrowser& browser) override
    {
        browser.show();
        QCoreApplication::processEvents();
        for (int k = 1; k <= 10; ++k)
            if (browser.Card(k)->isVisible())
                cards[browser.Card(k)->PageID] = browser.Card(k)->Title();
        browser.reject();
        return false;
    }
};

// A page of the website whose document was cut short, after its title: the
// page browser of the main window names its card by that title, marked as
// damaged, and nothing is written to the website file while it is listed.
TEST(DamagedWebsiteRoadTest, ThePageBrowserNamesADamagedPageByTheTitleItStillHolds)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    QString pageID, title;
    QByteArray damaged;
    {
        TIFileManager files;
        ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
        QStringList pages;
        files.FindFolders("\\Website1\\P*", "", pages);
        for (const QString& page : pages)
            if (page != "P1" && IsBlockNumber(page.mid(1)))
                pageID = page.mid(1);
        ASSERT_FALSE(pageID.isEmpty());
        const QString path = website::PageDocumentPath("1", pageID);
        const QByteArray whole = test::LoadBytes(files, path);
        TXmlDocument document;
        TPageDocumentData data;
        ASSERT_TRUE(document.LoadFromBytes(whole) && ReadPageDocument(document, data));
        title = data.Title;
        ASSERT_FALSE(title.trimmed().isEmpty());
        damaged = whole.left(whole.indexOf("<MainColumn"));
        ASSERT_FALSE(document.LoadFromBytes(damaged));
        test::SaveBytes(files, path, damaged);
    }
    TIFileManager::FinishCompactions();
    {
        BrowsingForm form;
        form.Start();
        form.Form()->GButtonFindPage->click();
        EXPECT_EQ(form.cards.value(pageID), title + " (" + pageID + ", Corrupted)")
            << QStringList(form.cards.values()).join('|').toStdString();
        EXPECT_TRUE(form.cards.contains("1"));
        TIFileManager& files = form.IFileManagerWebsite();
        EXPECT_EQ(test::LoadBytes(files, website::PageDocumentPath("1", pageID)), damaged);
        EXPECT_FALSE(files.FileExists(website::PageDocumentPath("1", pageID) + ".damaged"));
        form.close();
    }
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
    EXPECT_EQ(test::LoadBytes(files, website::PageDocumentPath("1", pageID)), damaged);
}

} // namespace
} // namespace kavro
