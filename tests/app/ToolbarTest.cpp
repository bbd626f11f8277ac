// The toolbar's page history and page browser, used as a user would: pages
// visited through the navigation bar, then Back, Forward and Find Page.
#include "AppFixture.h"

#include "controls/PageSummary.h"
#include "editor/dialogs/PageBrowser.h"

namespace kavro {
namespace {

// Runs the page browser without a modal loop: it counts each opening and clicks the card for pick
// the way a user would.
class BrowsingForm : public TestForm {
public:
    QString pick;  // the page the user picks in the browser; none cancels
    int browsed = 0;

protected:
    // Shows the browser, then clicks every visible card among cards 1 to 10 whose PageID equals
    // pick. It reports a choice only when pick is not empty and the browser then holds it as
    // SelectedPageID, so an empty pick acts as a cancel.
    bool ExecPageBrowser(TPageBrowser& browser) override
    {
        ++browsed;
        browser.show();
        for (int k = 1; k <= 10; ++k)
            if (browser.Card(k)->isVisible() && browser.Card(k)->PageID == pick)
                QTest::mouseClick(browser.Card(k), Qt::LeftButton, {}, QPoint(100, 60));
        return !pick.isEmpty() && browser.SelectedPageID == pick;
    }
};

// Returns the tag of the first navigation-bar item whose text is word, without the tag's first
// four characters. It returns an empty string when no item matches or the tag has no value.
QString linkedPage(TITextControl* nav, const QString& word)
{
    for (int i = 0; i < nav->ItemCount(); ++i)
        if (nav->GetItemText(i) == word)
            return nav->GetItemTag(i).value_or(QString()).mid(4);
    return {};
}

TEST(ToolbarTest, BackAndForwardWalkThePagesVisited)
{
    test::PrivateUser user;
    makeClub(user);
    BrowsingForm form;
    form.Start();
    TPageModel& page = form.Page();
    auto* ui = form.Form();
    // On the start page the history holds only one page, so both buttons start disabled.
    EXPECT_FALSE(ui->GButtonBack->isEnabled());
    EXPECT_FALSE(ui->GButtonForward->isEnabled());

    const QString products = linkedPage(form.NavBar(), "Products");
    const QString contact = linkedPage(form.NavBar(), "Contact Us");
    ASSERT_FALSE(products.isEmpty());
    ASSERT_FALSE(contact.isEmpty());
    clickOnWord(form.NavBar(), "Products");
    ASSERT_TRUE(processUntil([&] { return page.PageID == products && page.PageLoaded; }));
    clickOnWord(form.NavBar(), "Contact Us");
    ASSERT_TRUE(processUntil([&] { return page.PageID == contact && page.PageLoaded; }));
    EXPECT_TRUE(ui->GButtonBack->isEnabled());
    EXPECT_FALSE(ui->GButtonForward->isEnabled());

    // The history is "1", products, contact. Two Backs reach "1", where Back turns off; two
    // Forwards return to contact, where Forward turns off.
    struct Step {
        QAbstractButton* button;
        QString page;
        bool back, forward;
    } steps[] = {
        {ui->GButtonBack, products, true, true},
        {ui->GButtonBack, "1", false, true},
        {ui->GButtonForward, products, true, true},
        {ui->GButtonForward, contact, true, false},
    };
    for (const Step& s : steps) {
        // Names the step's page in any failure inside this pass.
        SCOPED_TRACE(s.page.toStdString());
        s.button->click();
        ASSERT_TRUE(processUntil([&] { return page.PageID == s.page && page.PageLoaded; }));
        EXPECT_EQ(ui->GButtonBack->isEnabled(), s.back);
        EXPECT_EQ(ui->GButtonForward->isEnabled(), s.forward);
    }
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join("|").toStdString();
    form.close();
}

TEST(ToolbarTest, FindPageOpensThePagePickedAndKeepsItInTheHistory)
{
    test::PrivateUser user;
    makeClub(user);
    BrowsingForm form;
    form.Start();
    TPageModel& page = form.Page();
    const QString products = linkedPage(form.NavBar(), "Products");
    ASSERT_FALSE(products.isEmpty());

    // With an empty pick, ExecPageBrowser returns false and the page stays "1".
    form.pick.clear();  // cancelled: nothing changes
    form.Form()->GButtonFindPage->click();
    EXPECT_EQ(page.PageID, "1");

    form.pick = products;
    form.Form()->GButtonFindPage->click();
    // Two, because the cancelled opening counts too.
    EXPECT_EQ(form.browsed, 2);
    ASSERT_TRUE(processUntil([&] { return page.PageID == products && page.PageLoaded; }));
    EXPECT_TRUE(form.Page().LinksMode());
    // The cancel added nothing, so Back after this leads to "1".
    EXPECT_EQ(page.PageHistory, (QList<QByteArray>{"1", products.toLatin1()}));
    form.Form()->GButtonBack->click();
    ASSERT_TRUE(processUntil([&] { return page.PageID == "1" && page.PageLoaded; }));
    form.close();
}

} // namespace
} // namespace kavro
