// A user deletes pages of the website: one from the page browser, which a
// text of the home page and the navigation bar link to, and one from the
// menu of its own title line. The confirmation names the page and what
// leads to it; the links become plain text, the pages' files leave the
// website, and the home page stays. All of it still holds after a restart.
#include "EditingFixture.h"

#include "controls/PageSummary.h"
#include "editor/dialogs/PageBrowser.h"
#include "editor/menus/CMenuTitle.h"
#include "model/PageDeletion.h"

#include "ui_CMenuTitle.h"
#include "ui_PageBrowser.h"

#include <QContextMenuEvent>

#include <deque>

namespace kavro {
namespace {

// The window whose page browser the test answers as the user would.
class DeletingForm : public EditorForm {
public:
    std::deque<std::function<void(TPageBrowser&)>> browsing;

protected:
    bool ExecPageBrowser(TPageBrowser& browser) override
    {
        browser.setResult(QDialog::Rejected);
        browser.show();
        QCoreApplication::processEvents();
        if (browsing.empty()) {
            ADD_FAILURE() << "unexpected page browser";
            browser.reject();
        } else {
            auto answer = std::move(browsing.front());
            browsing.pop_front();
            answer(browser);
        }
        const bool ok = browser.result() == QDialog::Accepted;
        browser.hide();
        return ok;
    }
};

// The card of a page in the browser: clicked, as the user picks it.
bool pickCard(TPageBrowser& browser, const QString& pageID)
{
    for (int k = 1; k <= 10; ++k)
        if (browser.Card(k)->isVisible() && browser.Card(k)->PageID == pageID) {
            QTest::mouseClick(browser.Card(k), Qt::LeftButton);
            return true;
        }
    return false;
}

// The page links of a stored text: the tags, with the words they are on.
QMap<QString, QString> storedLinks(TIFileManager& files, const QString& path)
{
    QMap<QString, QString> links;
    const QByteArray bytes = test::LoadBytes(files, path);
    TRVStyle sheet = MakeRVStyleText();
    TRichTextDocument doc(&sheet);
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(doc.LoadRVFFromStream(stream)) << path.toStdString();
    for (const TRVItem& item : doc.Items)
        if (item.Tag && item.Tag->startsWith("LOC:"))
            links[*item.Tag] += item.Text;
    return links;
}

QStringList pageFolders(TIFileManager& files)
{
    QStringList pages;
    files.FindFolders("\\Website1\\P*", "", pages);
    for (QString& name : pages) {
        while (name.endsWith('\\'))
            name.chop(1);
        name = name.mid(name.lastIndexOf('\\') + 1).mid(1);
    }
    pages.sort();
    return pages;
}

TEST(DeletePageRoadTest, DeletedPagesTakeTheirLinksAndFilesAlong)
{
    test::PrivateUser user;
    makeClub(user);
    QString fromBrowser, fromTitle, fromBrowserTitle, textPath;
    QStringList pagesBefore;
    {
        DeletingForm form;
        form.Start();
        pagesBefore = pageFolders(form.IFileManagerWebsite());
        ASSERT_GE(pagesBefore.size(), 3);
        fromBrowser = pagesBefore[1] == "1" ? pagesBefore[2] : pagesBefore[1];
        for (const QString& page : pagesBefore)
            if (page != "1" && page != fromBrowser)
                fromTitle = page;
        fromBrowserTitle = StoredPageTitle(form.IFileManagerWebsite(), "1", fromBrowser);
        ASSERT_FALSE(fromBrowserTitle.isEmpty());

        // The home page's text links its last words to the page, which the
        // user then leaves by clicking elsewhere.
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* text = nullptr;
        for (int i = 0; TITextControl* block = form.Block(0, i); ++i)
            if (block->IControlType() == ictText)
                text = block;
        ASSERT_NE(text, nullptr);
        textPath = website::BlockRichTextPath("1", "1", text->ControlID());
        text->setFocus();
        QTextCursor cursor = text->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 8);
        text->setTextCursor(cursor);
        const QString words = cursor.selectedText();
        ASSERT_EQ(words.size(), 8);
        form.browsing.push_back([&](TPageBrowser& browser) {
            EXPECT_FALSE(browser.Form()->TntButtonDeletePage->isVisible()) << "a link's page is chosen, not deleted";
            EXPECT_TRUE(pickCard(browser, fromBrowser));
            browser.Form()->TntButtonOK->click();
        });
        form.Send(MsgLinkToPage);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Form()->TntEditTitle->setFocus();  // click elsewhere
        QCoreApplication::processEvents();
        ASSERT_EQ(storedLinks(form.IFileManagerWebsite(), textPath).value("LOC:" + fromBrowser), words);

        // The page browser offers to delete any page but the home page; the
        // question names the page, the navigation bar and the home page.
        form.questions.clear();
        form.browsing.push_back([&](TPageBrowser& browser) {
            ASSERT_TRUE(browser.Form()->TntButtonDeletePage->isVisible());
            EXPECT_TRUE(pickCard(browser, "1"));
            EXPECT_FALSE(browser.Form()->TntButtonDeletePage->isEnabled());
            EXPECT_TRUE(pickCard(browser, fromBrowser));
            ASSERT_TRUE(browser.Form()->TntButtonDeletePage->isEnabled());
            browser.Form()->TntButtonDeletePage->click();
        });
        form.Form()->GButtonFindPage->click();
        ASSERT_EQ(form.questions.size(), 1);
        const QString homeTitle = StoredPageTitle(form.IFileManagerWebsite(), "1", "1");
        EXPECT_EQ(form.questions[0], "Do you want to delete the page \"" + fromBrowserTitle
                                         + "\"?\n\nLinks to it from the navigation bar and the page \"" + homeTitle
                                         + "\" will be removed; their words stay as plain text.");
        EXPECT_EQ(form.Page().PageID, "1");
        EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join("\n").toStdString();
        // The shown page's text keeps its words, without the link.
        text = nullptr;
        for (int i = 0; TITextControl* block = form.Block(0, i); ++i)
            if (block->IControlType() == ictText)
                text = block;
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->toPlainText().contains(words));
        for (int i = 0; i < text->ItemCount(); ++i)
            EXPECT_NE(text->GetItemTag(i), std::optional<QString>("LOC:" + fromBrowser));

        // The home page's own title menu offers no deletion; the menu of
        // another page's title does, and "Cancel" in the question keeps it.
        auto titleMenuDelete = [&]() -> QPushButton* {
            QLineEdit* title = form.Form()->TntEditTitle;
            title->setFocus();
            QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), title->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(title, &right);
            EXPECT_TRUE(form.CMenuTitle().isVisible());
            return form.CMenuTitle().Form()->TntButtonDeletePage;
        };
        EXPECT_FALSE(titleMenuDelete()->isEnabled());
        form.CMenuTitle().close();
        QCoreApplication::processEvents();
        form.Page().PushHistory(fromTitle);
        form.Page().LoadPage(fromTitle);
        ASSERT_EQ(form.Page().PageID, fromTitle);
        form.confirm = false;
        QPushButton* remove = titleMenuDelete();
        ASSERT_TRUE(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(&form);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.questions.size(), 2);
        EXPECT_TRUE(form.IFileManagerWebsite().DirExists(website::PageFolder("1", fromTitle)));
        form.confirm = true;
        QTest::mouseClick(titleMenuDelete(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(&form);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.questions.size(), 3);
        EXPECT_EQ(form.Page().PageID, "1") << "the home page is shown in place of the deleted one";
        EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join("\n").toStdString();
        EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());
        form.close();
    }

    // After a restart: the two pages are gone with all their files, no
    // stored text links to them, and the rest is as it was.
    DeletingForm form;
    form.Start();
    TIFileManager& files = form.IFileManagerWebsite();
    QStringList expected = pagesBefore;
    expected.removeAll(fromBrowser);
    expected.removeAll(fromTitle);
    EXPECT_EQ(pageFolders(files), expected);
    const QMap<QString, QString> bar = storedLinks(files, website::NavBarRichTextPath("1"));
    EXPECT_FALSE(bar.contains("LOC:" + fromBrowser));
    EXPECT_FALSE(bar.contains("LOC:" + fromTitle));
    EXPECT_TRUE(bar.contains("LOC:1"));
    EXPECT_TRUE(storedLinks(files, textPath).isEmpty());
    EXPECT_EQ(form.Page().PageID, "1");
}

} // namespace
} // namespace kavro
