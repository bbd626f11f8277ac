// The address, page-title and donate dialogs: what the user can't type or
// paste, when OK is possible, and what each hands back.
#include "editor/dialogs/DonateDialog.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "editor/dialogs/LinkDialog.h"
#include "editor/dialogs/LinkEmailDialog.h"
#include "editor/dialogs/PageTitleDialog.h"

#include "ui_DonateDialog.h"
#include "ui_LinkConfirmationDialog.h"
#include "ui_LinkDialog.h"
#include "ui_LinkEmailDialog.h"
#include "ui_PageTitleDialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace kavro {
namespace {

// Records what the dialog would have told the user.
template <class Dialog>
class Watched : public Dialog {
public:
    // Each ShowMessageText call is stored here instead of being shown, so a case can join the list
    // and compare it with the expected report. Beep calls are counted in beeps.
    QStringList messages;
    int beeps = 0;
    void ShowMessageText(const QString& text) override { messages << text; }
    void Beep() override { ++beeps; }
};

TEST(AddressDialogs, TypedRefusedCharactersBeepAndPastedOnesAreRemovedAndReported)
{
    // In each case, pasted goes into the edit in one insert, kept is the text the edit must then
    // hold, and report is the joined messages, which is empty when nothing was removed.
    struct Case {
        const char* what;
        bool email;
        QString pasted, kept, report;
    } cases[] = {
        {"a space in a web address", false, QStringLiteral("www.exa mple.com"),
         QStringLiteral("www.example.com"), QStringLiteral("Following characters were removed.\n\n' '")},
        {"an ordinary e-mail address", true, QStringLiteral("first.last-x_y\"q\"@example.com"),
         QStringLiteral("first.last-x_y\"q\"@example.com"), QString()},
        {"reported in list order, each once", true, QStringLiteral("a<b c<d<e@x.org"),
         QStringLiteral("abcde@x.org"), QStringLiteral("Following characters were removed.\n\n' ', '<'")},
        {"a backslash and a slash", true, QStringLiteral("a\\b/c@x.org"), QStringLiteral("abc@x.org"),
         QStringLiteral("Following characters were removed.\n\n'\\', '/'")},
    };
    // Each case makes a new dialog, so messages and removed characters from one paste never reach
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both Watched kinds are owned through the TAddressDialog pointer, while edit and messages
        // point into that same dialog. They stay valid only until the next iteration resets it.
        std::unique_ptr<TAddressDialog> dialog;
        QLineEdit* edit;
        QStringList* messages;
        if (c.email) {
            auto* d = new Watched<TLinkEmailDialog>;
            dialog.reset(d), edit = d->Form()->TntEditEmail, messages = &d->messages;
        } else {
            auto* d = new Watched<TLinkDialog>;
            dialog.reset(d), edit = d->Form()->TntEditURL, messages = &d->messages;
        }
        edit->insert(c.pasted);  // as a paste arrives
        EXPECT_EQ(edit->text(), c.kept);
        EXPECT_EQ(messages->join(u'|'), c.report);
    }

    Watched<TLinkDialog> dialog;
    dialog.show();
    // keyClicks sends "a", space and "b" one key at a time, unlike the single insert above. The
    // space is dropped, and the one refused key gives exactly one beep.
    QTest::keyClicks(dialog.Form()->TntEditURL, QStringLiteral("a b"));
    EXPECT_EQ(dialog.Form()->TntEditURL->text(), QStringLiteral("ab"));
    EXPECT_EQ(dialog.beeps, 1);
    // The web dialog refuses only the space. The e-mail dialog's list is pinned by its count of 28
    // rather than entry by entry.
    EXPECT_EQ(dialog.InvalidChars, QStringList{QStringLiteral(" ")});
    EXPECT_EQ(Watched<TLinkEmailDialog>().InvalidChars.size(), 28);
}

TEST(AddressDialogs, OkHandsBackTheAddressAndCancelKeepsIt)
{
    TLinkDialog dialog;
    dialog.Address = QStringLiteral("www.old.org");
    // The zero timer fires inside exec's event loop, after the edit has been filled from Address,
    // which is why the old address is already there.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.Form()->TntEditURL->text(), QStringLiteral("www.old.org"));
        dialog.Form()->TntEditURL->setText(QStringLiteral("www.new.org"));
        dialog.Form()->TntButtonOk->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Address, QStringLiteral("www.new.org"));

    TLinkEmailDialog email;
    email.Address = QStringLiteral("me@x.org");
    QTimer::singleShot(0, &email, [&] {
        email.Form()->TntEditEmail->setText(QStringLiteral("other@x.org"));
        email.Form()->TntButtonCancel->click();
    });
    EXPECT_EQ(email.exec(), QDialog::Rejected);
    // Cancel leaves Address untouched even though the edit text was changed before the click.
    EXPECT_EQ(email.Address, QStringLiteral("me@x.org"));
    email.CenterOnRect(QRect(0, 0, 1001, 601));
    // The expected position implies a 376 by 138 dialog centred with integer division: (1001 -
    // 376) / 2 = 312 and (601 - 138) / 2 = 231.
    EXPECT_EQ(email.pos(), QPoint((1001 - 376) / 2, (601 - 138) / 2));
}

TEST(PageTitleDialog, OkOnlyForATitleThatIsNotBlankAndTheTitleKeepsItsSpaces)
{
    TPageTitleDialog dialog;
    EXPECT_FALSE(dialog.Form()->TntButtonOk->isEnabled());
    dialog.Form()->TntEditTitle->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.Form()->TntButtonOk->isEnabled());
    dialog.Form()->TntEditTitle->setText(QStringLiteral(" Home "));
    EXPECT_TRUE(dialog.Form()->TntButtonOk->isEnabled());
    EXPECT_EQ(dialog.GetTitle(), QStringLiteral(" Home "));
}

TEST(LinkConfirmationDialog, EmptyTextsKeepTheWebWordingAndOthersReplaceIt)
{
    TLinkComfirmationDialog dialog;
    auto* ui = dialog.Form();
    // The five strings are read in the order of SetTexts' arguments: title, first message,
    // address, second message and OK button text.
    const auto texts = [&] {
        return QStringList{dialog.windowTitle(), ui->TntLabelMessage1->text(), ui->TntMemo1->toPlainText(),
                           ui->TntLabelMessage2->text(), ui->TntButtonOK->text()};
    };
    // With all arguments empty, every text keeps its web wording except the address memo, which
    // stays empty.
    dialog.SetTexts({}, {}, {}, {}, {});
    EXPECT_EQ(texts(), (QStringList{"Visit Another Website", "Would you like to visit this website?", "",
                                    "Click 'Visit Website' to browse the website in your web browser.",
                                    "Visit Website"}));
    // Only non-empty arguments replace their text, so the second and fourth strings keep the web
    // wording.
    dialog.SetTexts("C", {}, "a@b.c", {}, "OK now");
    EXPECT_EQ(texts(), (QStringList{"C", "Would you like to visit this website?", "a@b.c",
                                    "Click 'Visit Website' to browse the website in your web browser.", "OK now"}));
    // Return in the address confirms instead of breaking the line.
    dialog.show();
    QTest::keyClick(ui->TntMemo1, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ui->TntMemo1->toPlainText(), "a@b.c");
}

TEST(DonateDialog, DonateLaterAndEscapeAnswerNo)
{
    for (bool escape : {false, true}) {
        TDonateDialog dialog;
        // The dialog is the timer's context, so the click or key runs inside exec's loop and ends
        // it.
        QTimer::singleShot(0, &dialog, [&] {
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.Form()->TntButtonLater->click();
        });
        // Both Donate Later and Escape end exec with No.
        EXPECT_EQ(dialog.exec(), TDonateDialog::No);
        EXPECT_TRUE(dialog.Form()->TntLabelText->text().startsWith(QStringLiteral("Kavro is freeware")));
    }
    TDonateDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { dialog.Form()->TntButtonDonate->click(); });
    // Only the Donate button answers Yes.
    EXPECT_EQ(dialog.exec(), TDonateDialog::Yes);
}

} // namespace
} // namespace kavro
