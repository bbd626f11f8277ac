// The page browser over a website's stored pages: paging, searching, damaged
// pages and what may be chosen.
#include "controls/PageSummary.h"
#include "editor/dialogs/PageBrowser.h"
#include "model/PageDocument.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include "ui_PageBrowser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTimer>

namespace kavro {
namespace {

struct BrowserFixture : ::testing::Test {
    test::TempDir Dir;
    TIFileManager Files;

    void SetUp() override
    {
        // Points the file manager at a new container inside the temporary directory; every later
        // CreateDir and Save lands in it, so this has to come before the Website1 folder is made,
        // and a failed ASSERT here stops the test.
        ASSERT_EQ(Files.SetWorkingSFS(QString::fromStdString(Dir.file("site.qrz"))).Status, fmsDone);
        ASSERT_EQ(Files.CreateDir(QStringLiteral("\\Website1")).Status, fmsDone);
    }

    // Page n saved n minutes after a fixed time, so higher numbers are newer.
    void AddPage(int n, const QString& keyWords, bool preview = false)
    {
        const QString id = QString::number(n);
        // The page folder must exist before the document and preview are saved into it.
        EXPECT_EQ(Files.CreateDir(QStringLiteral("\\Website1\\P") + id).Status, fmsDone);
        TPageDocumentData data;
        data.PageID = id;
        data.Title = QStringLiteral("Page ") + id;
        data.KeyWordString = keyWords;
        data.Summary = QStringLiteral("About page ") + id;
        // Page n is stamped n minutes past the fixed base time: page 13 gets 00:13 and page 25
        // gets 00:25, so newest-first order is descending n.
        data.ModifiedDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(60 * n);
        TXmlDocument document;
        WritePageDocument(data, document);
        TMemoryStream s;
        document.SaveToStream(s);
        // The document goes to \Website1\Pn\Pn.xml, the same path DocumentPath builds, so tests
        // can reload and overwrite it.
        EXPECT_EQ(Files.Save(s, QStringLiteral("\\Website1\\P") + id + QStringLiteral("\\P") + id + QStringLiteral(".xml")).Status, fmsDone);
        if (preview) {
            QImage img(160, 120, QImage::Format_RGB32);
            img.fill(Qt::green);
            // A JPEG preview is stored as Pn.PRV beside the document, only for pages asked to have
            // one.
            test::SaveBytes(Files, QStringLiteral("\\Website1\\P") + id + QStringLiteral("\\P") + id + QStringLiteral(".PRV"),
                            SaveJpeg(img, 100));
        }
    }

    // Page n's document, as AddPage stored it.
    QString DocumentPath(int n) const
    {
        const QString id = QString::number(n);
        return QStringLiteral("\\Website1\\P") + id + QStringLiteral("\\P") + id + QStringLiteral(".xml");
    }

    // WebsiteID, ExcludedPageID and FileManager are set before LoadPages, which reads the stored
    // pages; the browser comes back loaded but not shown.
    std::unique_ptr<TPageBrowser> Open(const QString& excluded = QString())
    {
        auto browser = std::make_unique<TPageBrowser>();
        browser->WebsiteID = QStringLiteral("1");
        browser->ExcludedPageID = excluded;
        browser->FileManager = &Files;
        browser->LoadPages();
        return browser;
    }
};

TEST_F(BrowserFixture, PagesTenAtATimeNewestFirst)
{
    // Only page 25 gets a preview, and it is the page selected on the first view.
    for (int n = 1; n <= 25; ++n)
        AddPage(n, QStringLiteral("words"), n == 25);
    auto browser = Open();
    auto* ui = browser->Form();
    EXPECT_EQ(ui->TntLabelTotalPages->text(), QStringLiteral("25 Pages"));
    EXPECT_EQ(ui->TntLabelPageRange->text(), QStringLiteral("Viewing 1 to 10"));
    // With ten cards per view, the first view holds pages 25 down to 16; card 1 is the newest and
    // is selected on load, and Forward is disabled because no newer view exists.
    EXPECT_EQ(browser->SelectedPageID, QStringLiteral("25"));  // the newest, on card 1
    EXPECT_FALSE(ui->TntBitBtnForward->isEnabled());
    browser->show();
    QDir().mkpath(QStringLiteral("artifacts"));
    // The grabbed image is written under artifacts; mkpath creates the folder when it is missing.
    browser->grab().save(QStringLiteral("artifacts/page-browser-cards.png"));

    // Back moves toward older pages: 1 to 10, then 11 to 20, then 21 to 25.
    ui->TntBitBtnBack->click();
    ui->TntBitBtnBack->click();
    EXPECT_EQ(ui->TntLabelPageRange->text(), QStringLiteral("Viewing 21 to 25"));
    EXPECT_FALSE(ui->TntBitBtnBack->isEnabled());
    int shown = 0;
    for (int k = 1; k <= 10; ++k)
        shown += browser->Card(k)->isVisibleTo(browser.get());
    // The last view holds 25 - 20 = 5 pages, so only 5 of the 10 cards are visible, and no card is
    // selected there.
    EXPECT_EQ(shown, 5);
    EXPECT_TRUE(browser->SelectedPageID.isEmpty());
    EXPECT_FALSE(ui->TntButtonOK->isEnabled());

    ui->TntBitBtnForward->click();
    EXPECT_EQ(ui->TntLabelPageRange->text(), QStringLiteral("Viewing 11 to 20"));
    // In the 11 to 20 view, card k shows page 25 - (10 + k) + 1, so card 3 is page 13; the click
    // lands inside the card at (100, 60).
    QTest::mouseClick(browser->Card(3), Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_EQ(browser->SelectedPageID, QStringLiteral("13"));
    EXPECT_EQ(browser->SelectedTitle, QStringLiteral("Page 13"));
}

TEST_F(BrowserFixture, SearchFindsKeyWordsWithoutRegardToCaseAMomentAfterTheLastKey)
{
    AddPage(1, QStringLiteral("welcome home"));
    AddPage(2, QStringLiteral("our garden party"));
    AddPage(3, QStringLiteral("contact"));
    auto browser = Open();
    browser->show();
    auto* ui = browser->Form();
    QTest::keyClicks(ui->TntEditFind, QStringLiteral("GARDEN"));
    // Typing only starts TimerSearch; the count stays at 3 until the timer fires, and qWaitFor
    // allows up to 2000 ms for that.
    EXPECT_TRUE(browser->TimerSearch.isActive());
    EXPECT_EQ(ui->TntLabelTotalPages->text(), QStringLiteral("3 Pages"));  // not yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->TimerSearch.isActive(); }, 2000));
    // "GARDEN" matches only "our garden party" regardless of case, and the single result is
    // selected.
    EXPECT_EQ(ui->TntLabelTotalPages->text(), QStringLiteral("1 Pages"));
    EXPECT_EQ(browser->SelectedPageID, QStringLiteral("2"));

    // Calling Search directly applies at once; with no match the range reads "Viewing 1 to 0", the
    // preview is hidden and OK stays disabled.
    browser->Search(QStringLiteral("nothing like it"));
    EXPECT_EQ(ui->TntLabelTotalPages->text(), QStringLiteral("0 Pages"));
    EXPECT_EQ(ui->TntLabelPageRange->text(), QStringLiteral("Viewing 1 to 0"));
    EXPECT_TRUE(ui->ImagePreview->isHidden());
    EXPECT_FALSE(ui->TntButtonOK->isEnabled());

    // Escape clears a search first, and cancels only then.
    ui->TntEditFind->setText(QStringLiteral("x"));
    // The first Escape only clears the find box; the dialog stays open.
    QTest::keyClick(browser.get(), Qt::Key_Escape);
    EXPECT_TRUE(ui->TntEditFind->text().isEmpty());
    EXPECT_TRUE(browser->isVisible());
    // With the box empty, Escape closes the dialog as Rejected.
    QTest::keyClick(browser.get(), Qt::Key_Escape);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(browser->result(), QDialog::Rejected);
}

TEST_F(BrowserFixture, DamagedAndForeignFoldersAndThePageBeingEdited)
{
    AddPage(1, QStringLiteral("home"), true);
    AddPage(2, QStringLiteral("news"));
    // A page folder with no document is listed as damaged, while OrigPics is skipped, so three
    // entries remain: 12, 1 and 2.
    ASSERT_EQ(Files.CreateDir(QStringLiteral("\\Website1\\P12")).Status, fmsDone);     // no document
    ASSERT_EQ(Files.CreateDir(QStringLiteral("\\Website1\\OrigPics")).Status, fmsDone); // not a page
    auto browser = Open(QStringLiteral("1"));
    ASSERT_EQ(browser->AllPages.size(), 3u);
    // The damaged page sorts first, under its own title.
    EXPECT_EQ(browser->AllPages[0]->Title, QStringLiteral("Untitled (12, Corrupted)"));
    // The damaged page's key words are its ID.
    EXPECT_EQ(browser->AllPages[0]->KeyWords, QStringLiteral("12"));

    // The page being edited shows its preview but can't be chosen.
    TPageSummary* cardOfPage1 = nullptr;
    // Cards are searched for page 1, so no order is assumed beyond the damaged page coming first.
    for (int k = 1; k <= 3; ++k)
        if (browser->Card(k)->PageID == QStringLiteral("1"))
            cardOfPage1 = browser->Card(k);
    ASSERT_TRUE(cardOfPage1);
    // Page 1 is the excluded page: it can still be selected and shows its stored preview, but OK
    // stays disabled.
    browser->SelectCard(cardOfPage1);
    EXPECT_EQ(browser->SelectedPageID, QStringLiteral("1"));
    EXPECT_FALSE(browser->Form()->ImagePreview->pixmap().isNull());
    EXPECT_FALSE(browser->Form()->TntButtonOK->isEnabled());
}

// A damaged document that still holds its title whole names its card by
// it, marked as damaged as the program marks every damaged page; one whose
// title can't be read, or says nothing, stays "Untitled". Either way the
// document is only read.
TEST_F(BrowserFixture, ADamagedPageIsNamedByTheTitleItStillHolds)
{
    // Each case gives the page number, the title written before damage, how the file is cut, and
    // the title the browser should show.
    struct Case {
        int page;
        const char* title;
        // The document as it is left: cut after the title, in the middle of
        // it, or emptied.
        enum { AfterTitle, InTitle, Empty } damage;
        const char* shown;
    };
    const Case cases[] = {
        {13, "Our Garden", Case::AfterTitle, "Our Garden (13, Corrupted)"},
        {14, "Fish & Chips <today>", Case::AfterTitle, "Fish & Chips <today> (14, Corrupted)"},
        {15, "  Spaced out  ", Case::AfterTitle, "Spaced out (15, Corrupted)"},
        {16, "", Case::AfterTitle, "Untitled (16, Corrupted)"},
        {17, "   ", Case::AfterTitle, "Untitled (17, Corrupted)"},
        {18, "Cut short", Case::InTitle, "Untitled (18, Corrupted)"},
        {19, "Nothing left", Case::Empty, "Untitled (19, Corrupted)"},
    };
    // Page 1 stays intact and must sort after every damaged page.
    AddPage(1, QStringLiteral("home"));
    QMap<int, QByteArray> damaged;
    for (const Case& c : cases) {
        AddPage(c.page, QStringLiteral("words"));
        QByteArray bytes = test::LoadBytes(Files, DocumentPath(c.page));
        TXmlDocument document;
        ASSERT_TRUE(document.LoadFromBytes(bytes));
        // The title is replaced in a well-formed document first, so the cut below falls around
        // known text.
        document.DocumentElement()->FindChild(QStringLiteral("Title"))->SetText(QString::fromUtf8(c.title));
        bytes = document.SaveToBytes();
        // The cuts rely on Title coming before KeyWordString in the saved bytes; a missing tag
        // gives -1 and fails this check.
        ASSERT_LT(bytes.indexOf("<Title"), bytes.indexOf("<KeyWordString"));
        if (c.damage == Case::AfterTitle)
            bytes = bytes.left(bytes.indexOf("<KeyWordString"));
        else if (c.damage == Case::InTitle)
            bytes = bytes.left(bytes.indexOf("</Title>") - 3);
        else
            bytes.clear();
        test::SaveBytes(Files, DocumentPath(c.page), bytes);
        // The exact damaged bytes are kept so the check after loading can confirm the browser did
        // not rewrite the file.
        damaged[c.page] = bytes;
    }

    auto browser = Open();
    QMap<QString, TPageSummaryData*> byPage;
    for (const auto& entry : browser->AllPages)
        byPage[entry->PageID] = entry.get();
    // Every damaged page must still get its own entry: 1 intact plus 7 cases gives 8.
    ASSERT_EQ(byPage.size(), 1 + int(std::size(cases)));
    EXPECT_EQ(byPage["1"]->Title, QStringLiteral("Page 1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const TPageSummaryData& entry = *byPage[QString::number(c.page)];
        EXPECT_EQ(entry.Title, QString::fromUtf8(c.shown));
        // A damaged page's summary is its ID number.
        EXPECT_EQ(entry.Summary, QString::number(c.page));
        EXPECT_EQ(test::LoadBytes(Files, DocumentPath(c.page)), damaged[c.page]);
    }
    // Damaged pages still sort first, and the card shows the title.
    EXPECT_EQ(browser->AllPages.back()->PageID, QStringLiteral("1"));
    // Only page 13 matches "garden"; it becomes the selection and card 1 shows its name with the
    // damage mark.
    browser->Search(QStringLiteral("garden"));
    ASSERT_EQ(browser->Results.size(), 1);
    EXPECT_EQ(browser->SelectedPageID, QStringLiteral("13"));
    EXPECT_EQ(browser->SelectedTitle, QStringLiteral("Our Garden (13, Corrupted)"));
    EXPECT_EQ(browser->Card(1)->Title(), QStringLiteral("Our Garden (13, Corrupted)"));
}

} // namespace
} // namespace kavro
