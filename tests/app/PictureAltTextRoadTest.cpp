// A user says what the pictures of a page show: a picture block through the
// picture menu's "Alt Text", a picture in a text through the text menu's.
// The words are kept with the pictures, come back after a restart, and are
// what the exported page gives a screen reader; a picture without words of
// its own is described by its file's name, never by nothing.
#include "EditingFixture.h"

#include "editor/dialogs/AltTextDialog.h"
#include "platform/picture/PictureCodec.h"
#include "publish/GenerationService.h"
#include "tests/support/TextPicture.h"

#include "ui_AltTextDialog.h"

#include <QRegularExpression>

namespace kavro {
namespace {

// The alternative-text dialog answered as the user does: the words typed
// over what it shows, then OK.
void describeNextPicture(const QString& words, QString* shown = nullptr)
{
    answerNextDialog<TAltTextDialog>([words, shown](TAltTextDialog* dialog) {
        if (shown)
            *shown = dialog->Form()->TntEditAltText->text();
        QTest::keyClicks(dialog->Form()->TntEditAltText, words);
        dialog->Form()->TntButtonOk->click();
    });
}

TITextControl* textBlock(TestForm& form)
{
    for (int i = 0; TITextControl* block = form.Block(0, i); ++i)
        if (block->IControlType() == ictText)
            return block;
    return nullptr;
}

TEST(PictureAltTextRoadTest, TheUsersWordsForAPictureReachTheExportedPage)
{
    test::PrivateUser user;
    makeClub(user);
    // A picture in the home page's text, as a website made elsewhere holds
    // one, and a photograph on the disk named as a camera names it.
    QString textID;
    TRVStyle textStyle;
    {
        TestForm form;
        form.Start();
        TITextControl* text = textBlock(form);
        ASSERT_NE(text, nullptr);
        textID = text->ControlID();
        textStyle = form.Page().RVStyleText();
        form.close();
    }
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        ASSERT_TRUE(test::AppendTextPicture(site, textStyle, "1", textID, SaveJpeg(gradientPicture(120, 80), 85)));
    }
    const QString photo = user.Path("sunset_over-the_bay.jpg");
    ASSERT_TRUE(gradientPicture(400, 300).save(photo, "JPEG", 90));

    {
        EditorForm form;
        form.Start();
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* text = textBlock(form);
        ASSERT_NE(text, nullptr);
        text->setFocus();
        form.pictureFile = photo;
        form.Send(MsgInsertPicture);
        TIPictureControl* picture = nullptr;
        for (int i = 0; i < form.CellCount(0); ++i)
            if (form.Picture(0, i))
                picture = form.Picture(0, i);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->FileName(), "sunset_over-the_bay.jpg");
        EXPECT_TRUE(picture->AltText().isEmpty());

        // The picture menu's "Alt Text": the words, non-Latin ones too.
        picture->setFocus();
        describeNextPicture(QString::fromUtf8("Sunset over the bay at \xc3\x85lesund"));
        form.Send(MsgPictureAltText, 0);
        EXPECT_EQ(picture->AltText(), QString::fromUtf8("Sunset over the bay at \xc3\x85lesund"));

        // The text menu's "Alt Text" for the picture the caret stands by,
        // back in the window once the dialog has gone.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        text->setFocus();
        QTextCursor cursor = text->textCursor();
        cursor.movePosition(QTextCursor::End);
        text->setTextCursor(cursor);
        ASSERT_GE(text->PictureAtCaret(), 0);
        QString before;
        describeNextPicture("A map of the bay", &before);
        form.Send(MsgPictureAltText, 1);
        EXPECT_TRUE(before.isEmpty());
        EXPECT_EQ(text->PictureAltText(text->PictureAtCaret()), "A map of the bay");
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Form()->TntEditTitle->setFocus();  // click elsewhere
        QCoreApplication::processEvents();
        form.close();
    }

    // After a restart the words are there, and the export carries them.
    EditorForm form;
    InstallSiteGeneration(form, [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
    form.Start();
    form.Form()->TntButtonDisableLinks->click();
    TIPictureControl* picture = nullptr;
    for (int i = 0; i < form.CellCount(0); ++i)
        if (form.Picture(0, i))
            picture = form.Picture(0, i);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->AltText(), QString::fromUtf8("Sunset over the bay at \xc3\x85lesund"));
    TITextControl* text = textBlock(form);
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    text->setTextCursor(cursor);
    ASSERT_GE(text->PictureAtCaret(), 0);
    EXPECT_EQ(text->PictureAltText(text->PictureAtCaret()), "A map of the bay");

    // A second picture from the same file, of which the user says nothing.
    form.pictureFile = photo;
    picture->setFocus();
    form.Send(MsgInsertPicture);
    form.Form()->TntEditTitle->setFocus();
    QCoreApplication::processEvents();
    const QString exports = user.Path("exports");
    ASSERT_TRUE(form.ExportHtml(true, exports + "/")) << form.messages.join("\n").toStdString();
    QFile home(exports + "/Club.qrz-export-2026_01_02_03_04_05/index.html");
    ASSERT_TRUE(home.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(home.readAll());
    QStringList alts;
    const QRegularExpression img("<img [^>]*alt=\"([^\"]*)\"");
    for (const auto& m : img.globalMatch(html))
        alts << m.captured(1);
    EXPECT_TRUE(alts.contains(QString::fromUtf8("Sunset over the bay at \xc3\x85lesund"))) << html.toStdString();
    EXPECT_TRUE(alts.contains("sunset over the bay")) << "the file's name, cleaned";
    EXPECT_TRUE(alts.contains("A map of the bay"));
    EXPECT_TRUE(alts.contains("Club")) << "the banner says the website's name";
    EXPECT_FALSE(alts.contains("")) << "no picture goes without words";
}

} // namespace
} // namespace kavro
