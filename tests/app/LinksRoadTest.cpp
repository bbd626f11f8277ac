// A new user links words of a text block to another page, to a web address
// and to an e-mail address through the text menu's link commands, follows
// the links in links mode, and finds them again after a restart. What would
// open in a web browser or a mail program reaches a recording URL handler
// instead, so no browser ever starts.
#include "EditingFixture.h"

#include "editor/dialogs/DonateDialog.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "editor/dialogs/PageBrowser.h"
#include "controls/PageSummary.h"
#include "model/VendorAddresses.h"

#include "ui_DonateDialog.h"
#include "ui_LinkConfirmationDialog.h"
#include "ui_LinkDialog.h"
#include "ui_LinkEmailDialog.h"
#include "ui_PageBrowser.h"

#include <QDesktopServices>
#include <QUrl>

#include <deque>

namespace kavro {

// Records every address the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    static inline const QStringList kSchemes{"http", "https", "mailto", "file", "javascript", "ftp"};
    UrlRecorder()
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlRecorder() override
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
public slots:
    void Open(const QUrl& url) { opened << url; }
};

namespace {

// The window whose link dialogs the test answers as the user would: each
// dialog is shown, the next answer acts on it (types, clicks a card, presses
// a button), and its result is what the button left.
class LinkForm : public EditorForm {
public:
    std::deque<std::function<void(QDialog&)>> answers;
    QStringList dialogs;  // the captions of the dialogs shown, in order

protected:
    bool ExecPageBrowser(TPageBrowser& browser) override { return ExecLinkDialog(browser); }
    bool ExecLinkDialog(QDialog& dialog) override
    {
        dialogs << dialog.windowTitle();
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QCoreApplication::processEvents();
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
            dialog.reject();
        } else {
            auto answer = std::move(answers.front());
            answers.pop_front();
            answer(dialog);
        }
        const bool ok = dialog.result() == QDialog::Accepted;
        dialog.hide();
        return ok;
    }
};

void caretToEnd(TITextControl* control)
{
    control->setFocus();
    QTextCursor cursor = control->textCursor();
    cursor.movePosition(QTextCursor::End);
    control->setTextCursor(cursor);
}

// The tag of every item of the block that has one, with the item's text.
QMap<QString, QString> links(TITextControl* control)
{
    QMap<QString, QString> result;
    for (int i = 0; i < control->ItemCount(); ++i)
        if (auto tag = control->GetItemTag(i))
            result[*tag] += control->GetItemText(i);
    return result;
}

auto typeAddress(const QString& address)
{
    return [address](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, address);
        dialog.findChild<QPushButton*>("TntButtonOk")->click();
    };
}

auto press(const char* button, QString* memo = nullptr)
{
    return [button, memo](QDialog& dialog) {
        if (memo)
            *memo = static_cast<TLinkComfirmationDialog&>(dialog).Form()->TntMemo1->toPlainText();
        dialog.findChild<QPushButton*>(button)->click();
    };
}

TEST(LinksRoadTest, UserLinksWordsFollowsThemAndFindsThemAfterARestart)
{
    test::PrivateUser user;
    makeClub(user);
    UrlRecorder recorder;
    QString other, otherTitle;
    {
        LinkForm form;
        form.Start();
        other = form.OtherPage();
        ASSERT_FALSE(other.isEmpty());
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* text = form.Block(0, 1);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->IControlType(), ictText);

        // Linking with nothing selected puts the chosen page's title in.
        caretToEnd(text);
        form.answers.push_back([&](QDialog& dialog) {
            auto& browser = static_cast<TPageBrowser&>(dialog);
            for (int k = 1; k <= 10; ++k)
                if (browser.Card(k)->isVisible() && browser.Card(k)->PageID == other) {
                    otherTitle = browser.Card(k)->Title();
                    QTest::mouseClick(browser.Card(k), Qt::LeftButton);
                }
            browser.Form()->TntButtonOK->click();
        });
        form.Send(MsgLinkToPage);
        ASSERT_FALSE(otherTitle.isEmpty());
        EXPECT_TRUE(text->toPlainText().endsWith(otherTitle + " "));

        // A web address as typed, without a scheme; an e-mail address.
        caretToEnd(text);
        form.answers.push_back(typeAddress("example.com"));
        form.Send(MsgLinkToWebsite);
        caretToEnd(text);
        form.answers.push_back(typeAddress("someone@example.com"));
        form.Send(MsgLinkToEmail);
        const QMap<QString, QString> made{{"LOC:" + other, otherTitle},
                                          {"EXT:example.com", "example.com"},
                                          {"EML:someone@example.com", "someone@example.com"}};
        EXPECT_EQ(links(text), made);

        // The e-mail link came in one step and goes in one.
        // Undo and redo show the page again from what it stored.
        text->setFocus();
        form.Send(MsgUndo);
        text = form.Block(0, 1);
        EXPECT_FALSE(text->toPlainText().contains("someone@"));
        form.Send(MsgRedo);
        text = form.Block(0, 1);
        EXPECT_EQ(links(text), made);

        // A web address the user typed with another scheme, and crafted
        // links as a document from elsewhere may hold them.
        caretToEnd(text);
        form.answers.push_back(typeAddress("file:///etc/passwd"));
        form.Send(MsgLinkToWebsite);
        caretToEnd(text);
        form.answers.push_back(typeAddress("javascript:alert(1)"));
        form.Send(MsgLinkToWebsite);
        caretToEnd(text);
        form.answers.push_back(typeAddress("crafted"));
        form.Send(MsgLinkToEmail);
        for (int i = 0; i < text->ItemCount(); ++i)
            if (text->GetItemTag(i) == std::optional<QString>("EML:crafted"))
                text->SetItemTagEd(i, QString("EML:javascript:alert(2)"));
        caretToEnd(text);
        form.answers.push_back(typeAddress("nowhere"));
        form.Send(MsgLinkToWebsite);
        for (int i = 0; i < text->ItemCount(); ++i)
            if (text->GetItemTag(i) == std::optional<QString>("EXT:nowhere"))
                text->SetItemTagEd(i, QString("LOC:99999"));
        EXPECT_TRUE(form.answers.empty());
        EXPECT_TRUE(form.dialogs.contains("Link to Another Website"));
        EXPECT_TRUE(form.dialogs.contains("Link to email address"));

        form.Form()->TntButtonEnableLinks->click();
        ASSERT_TRUE(form.Page().LinksMode());
        form.dialogs.clear();

        // The web link opens only once the user agrees, with "http://".
        QString memo;
        form.answers.push_back(press("TntButtonCancel", &memo));
        clickOnWord(text, "example.com");
        EXPECT_EQ(memo, "example.com");
        EXPECT_TRUE(recorder.opened.isEmpty());
        form.answers.push_back(press("TntButtonOK"));
        clickOnWord(text, "example.com");
        EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl("http://example.com")});
        form.answers.push_back(press("TntButtonOK", &memo));
        clickOnWord(text, "someone@");
        EXPECT_EQ(memo, "someone@example.com");
        EXPECT_EQ(form.dialogs, (QStringList{"Visit Another Website", "Visit Another Website", "Compose Email"}));
        EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl("http://example.com"), QUrl("mailto:someone@example.com")}));

        // Nothing else ever opens, and nothing asks first.
        form.messages.clear();
        clickOnWord(text, "file:");
        clickOnWord(text, "javascript:");
        clickOnWord(text, "crafted");
        EXPECT_EQ(recorder.opened.size(), 2);
        EXPECT_EQ(form.dialogs.size(), 3);
        EXPECT_EQ(form.messages.size(), 3);

        // A page link to a page that is not there leaves the user where
        // they are, and says so.
        form.messages.clear();
        clickOnWord(text, "nowhere");
        ASSERT_TRUE(processUntil([&] { return !form.messages.isEmpty(); })) << "the missing page was not reported";
        EXPECT_EQ(form.messages, QStringList{"Page \"99999\" cannot be loaded."});
        EXPECT_EQ(form.Page().PageID, "1");
        EXPECT_EQ(form.Page().PageHistory, QList<QByteArray>{"1"});

        // The page link, then Back and Forward.
        clickOnWord(text, otherTitle);
        ASSERT_TRUE(processUntil([&] { return form.Page().PageID == other; }));
        EXPECT_EQ(form.TitleLine(), otherTitle);
        form.Form()->GButtonBack->click();
        ASSERT_TRUE(processUntil([&] { return form.Page().PageID == "1"; }));
        EXPECT_FALSE(form.Form()->GButtonBack->isEnabled());
        EXPECT_TRUE(form.Form()->GButtonForward->isEnabled());
        form.Form()->GButtonForward->click();
        ASSERT_TRUE(processUntil([&] { return form.Page().PageID == other; }));
        form.Form()->GButtonBack->click();
        ASSERT_TRUE(processUntil([&] { return form.Page().PageID == "1"; }));
        form.close();
    }

    LinkForm again;
    again.Start();
    ASSERT_EQ(again.Page().PageID, "1");
    const QMap<QString, QString> kept = links(again.Block(0, 1));
    EXPECT_EQ(kept.value("LOC:" + other), otherTitle);
    EXPECT_EQ(kept.value("EXT:example.com"), "example.com");
    EXPECT_EQ(kept.value("EML:someone@example.com"), "someone@example.com");
    EXPECT_EQ(kept.value("LOC:99999"), "nowhere");
    again.close();
}

TEST(LinksRoadTest, LinkingAgainReplacesTheTagAndRemovingTakesItAway)
{
    test::PrivateUser user;
    makeClub(user);
    LinkForm form;
    form.Start();
    form.Form()->TntButtonDisableLinks->click();
    TITextControl* text = form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    caretToEnd(text);
    form.answers.push_back(typeAddress("example.com"));
    form.Send(MsgLinkToWebsite);

    // The caret in the link proposes its address; a new one replaces it.
    const int at = text->toPlainText().indexOf("example.com");
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(at + 3);
    text->setTextCursor(cursor);
    QString proposed;
    form.answers.push_back([&](QDialog& dialog) {
        proposed = dialog.findChild<QLineEdit*>()->text();
        dialog.findChild<QLineEdit*>()->clear();
        typeAddress("https://example.org")(dialog);
    });
    cursor.setPosition(at);
    cursor.setPosition(at + 11, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    form.Send(MsgLinkToWebsite);
    EXPECT_EQ(proposed, "example.com");
    EXPECT_EQ(links(text), (QMap<QString, QString>{{"EXT:https://example.org", "example.com"}}));

    form.Send(MsgRemoveLink);
    EXPECT_TRUE(links(text).isEmpty());
    for (int i = 0; i < text->ItemCount(); ++i)
        EXPECT_FALSE(form.Page().RVStyleText().TextStyles[text->GetItemStyle(i)].Jump) << i;
    form.close();
}

// The link text goes into the paragraph the caret is in and leaves its
// alignment as it was, here and after a restart.
TEST(LinksRoadTest, ALinkTypedIntoAnAlignedParagraphKeepsItsAlignment)
{
    test::PrivateUser user;
    makeClub(user);
    const struct {
        int align;
        int para;
    } cases[] = {{MsgAlignCenter, 1}, {MsgAlignRight, 2}};
    for (const auto& aligned : cases) {
        SCOPED_TRACE(aligned.para);
        {
            LinkForm form;
            form.Start();
            form.Form()->TntButtonDisableLinks->click();
            TITextControl* text = form.Block(0, 1);
            ASSERT_NE(text, nullptr);
            clickAt(text);
            text->selectAll();
            form.Send(aligned.align);
            clickAt(text);
            ASSERT_EQ(text->CurParaStyleNo(), aligned.para);
            form.answers.push_back(typeAddress("example.com"));
            form.Send(MsgLinkToWebsite);
            ASSERT_TRUE(links(text).contains("EXT:example.com"));
            for (int i = 0; i < text->ItemCount(); ++i)
                EXPECT_EQ(text->GetItemPara(i), aligned.para) << i;
            form.close();
        }
        LinkForm again;
        again.Start();
        TITextControl* text = again.Block(0, 1);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(links(text).contains("EXT:example.com"));
        for (int i = 0; i < text->ItemCount(); ++i)
            EXPECT_EQ(text->GetItemPara(i), aligned.para) << i;
        again.close();
    }
}

TEST(LinksRoadTest, DonateOpensTheDonationPageOnlyWhenChosen)
{
    test::PrivateUser user;
    makeClub(user);
    UrlRecorder recorder;
    LinkForm form;
    form.Start();
    form.answers.push_back(press("TntButtonLater"));
    form.Form()->GButtonDonate->click();
    EXPECT_TRUE(recorder.opened.isEmpty());
    form.answers.push_back(press("TntButtonDonate"));
    form.Form()->GButtonDonate->click();
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(kDonationAddress)});
    EXPECT_EQ(form.dialogs, (QStringList{"Donate", "Donate"}));
    form.close();
}

} // namespace
} // namespace kavro

#include "LinksRoadTest.moc"
