// What the program writes of a text, it can read back: a paste or typing
// that would take a text block past what the window lays out in time, or
// past what is read back, is refused with the block and the size named, and
// nothing is stored; a word far longer than a line is broken anywhere on
// screen and kept whole; a stored text over the limits is not shown, not
// written over, and an export says it left it out.
#include "AppFixture.h"

#include "controls/TextLimits.h"
#include "publish/GenerationService.h"
#include "store/ReadCeilings.h"

#include <QClipboard>
#include <QMimeData>

namespace kavro {
namespace {

void clip(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

// Characters of a text, its paragraph breaks left out.
qint64 characters(const QString& text)
{
    return text.size() - text.count(u'\n');
}
qint64 characters(const TITextControl* control)
{
    return control->document()->characterCount() - control->document()->blockCount();
}

// Ctrl+V in the block, as the user pastes.
void pasteInto(TITextControl* control)
{
    QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(TextLimitsRoadTest, APasteOrTypingPastTheLimitsIsRefusedAndNamed)
{
    ActiveClub c;
    TestForm& form = c.form;
    c.Edit();
    TITextControl* text = form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    const QString name = "the text in block 2 of the main column";
    const QString stored = StoredText(form, text);
    clickAt(text);

    // Characters past the limit, in paragraphs that lay out quickly.
    QString many;
    while (many.size() < 2 * textlimit::kCharacters)
        many += QString(99, u'x') + u'\n';
    const qint64 held = characters(text);
    clip(many);
    pasteInto(text);
    ASSERT_EQ(form.messages.size(), 1);
    EXPECT_EQ(form.messages[0], "Nothing was pasted: " + name + " would then hold "
                                    + QLocale(QLocale::English).toString(held + characters(many))
                                    + " characters, and it can hold at most 32,768.");
    // More lines than a block holds, each short.
    clip(QString("line\n").repeated(int(textlimit::kLines) + 1));
    pasteInto(text);
    ASSERT_EQ(form.messages.size(), 2);
    EXPECT_TRUE(form.messages[1].startsWith("Nothing was pasted: " + name + " would then hold "));
    EXPECT_TRUE(form.messages[1].endsWith(" lines, and it can hold at most 2,000.")) << form.messages[1].toStdString();
    EXPECT_EQ(characters(text), held);

    // Up to the limit by pasting, then one letter too many by typing: told
    // once, however often the user tries.
    clip(QString(int(textlimit::kCharacters - held), u'y'));
    pasteInto(text);
    EXPECT_EQ(form.messages.size(), 2);
    EXPECT_EQ(characters(text), textlimit::kCharacters);
    QTest::keyClicks(text, "zz");
    ASSERT_EQ(form.messages.size(), 3);
    EXPECT_EQ(form.messages[2], "Nothing more can be typed into " + name
                                    + ": it would then hold 32,769 characters, and it can hold at most 32,768.");
    EXPECT_EQ(characters(text), textlimit::kCharacters);
    // Room made again, typing goes on.
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClicks(text, "z");
    EXPECT_TRUE(text->toPlainText().endsWith("yz"));

    // What was refused never reached the website file; what was taken did.
    clickAt(form.Block(0, 0));
    EXPECT_EQ(characters(StoredText(form, text)), textlimit::kCharacters);
    EXPECT_TRUE(StoredText(form, text).startsWith(stored));
    c.Close();

    TestForm again;
    again.Start();
    ASSERT_NE(again.Block(0, 1), nullptr);
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join('\n').toStdString();
    EXPECT_EQ(characters(again.Block(0, 1)), textlimit::kCharacters);
    EXPECT_TRUE(again.Block(0, 1)->toPlainText().endsWith("yz"));
    again.close();
}

// One unbroken word of many lines' length is pasted, shown broken anywhere,
// and stored and opened again exactly as pasted.
TEST(TextLimitsRoadTest, AWordLongerThanManyLinesIsKeptWhole)
{
    ActiveClub c;
    TestForm& form = c.form;
    c.Edit();
    TITextControl* text = form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    clickAt(text);
    const QString before = text->toPlainText();
    QString word;
    for (int i = 0; word.size() < 20000; ++i)
        word += QChar(u'a' + i % 26);
    clip(word);
    pasteInto(text);
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('\n').toStdString();
    EXPECT_EQ(text->toPlainText(), before + word);
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAnywhere);
    clickAt(form.Block(0, 0));
    c.Close();

    TestForm again;
    again.Start();
    ASSERT_NE(again.Block(0, 1), nullptr);
    EXPECT_EQ(again.Block(0, 1)->toPlainText(), before + word);
    EXPECT_EQ(again.Block(0, 1)->wordWrapMode(), QTextOption::WrapAnywhere);
    again.close();
}

// A text stored by another program (or an older one) past the limits: the
// page says so, the block keeps it as stored whatever the user types, and
// an export names what it left out. One past the characters a block shows,
// one past the bytes a text is read with.
TEST(TextLimitsRoadTest, AStoredTextPastTheLimitsIsKeptAndNamed)
{
    test::PrivateUser user;
    makeClub(user);
    QString mainText, sideText;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(form.Block(0, 1) && form.Block(1, 1));
        mainText = form.Block(0, 1)->ControlID();
        sideText = form.Block(1, 1)->ControlID();
        form.close();
    }
    const TRVStyle sheet = MakeRVStyleText();
    TRichTextDocument wide(&sheet);
    wide.RVFOptions = kTextBlockRVFOptions;
    for (int i = 0; i < 400; ++i)
        wide.AddNL(QString(100, u'w'), 0, 0);
    TMemoryStream rvf;
    ASSERT_TRUE(wide.SaveRVFToStream(rvf, false));
    const QByteArray tooLong(reinterpret_cast<const char*>(rvf.Memory()), qsizetype(rvf.GetSize()));
    const QByteArray tooLarge(readceiling::kRichText.Bytes + 1, 'x');
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        test::SaveBytes(site, website::BlockRichTextPath("1", "1", mainText), tooLong);
        test::SaveBytes(site, website::BlockRichTextPath("1", "1", sideText), tooLarge);
    }
    {
        TestForm form;
        InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
        form.Start();
        ASSERT_EQ(form.messages.size(), 1);
        EXPECT_EQ(form.messages[0], "Parts of this page could not be read:\n\nThe text in block 2 of the main column "
                                    "can't be shown: it holds 40,000 characters, and it can show at most 32,768. It is "
                                    "kept as it is stored, and can't be changed.\nThe text in block 2 of the side "
                                    "column is too large: it holds more than 32 MB. It is kept as it is stored, and "
                                    "can't be changed.");
        form.Form()->TntButtonDisableLinks->click();
        for (TITextControl* text : {form.Block(0, 1), form.Block(1, 1)}) {
            ASSERT_NE(text, nullptr);
            clickAt(text);
            QTest::keyClicks(text, "typed over");
            EXPECT_TRUE(text->toPlainText().isEmpty());
        }
        clickAt(form.Block(0, 0));
        ASSERT_TRUE(form.ExportHtml(false, user.Path("exports") + "/")) << form.messages.join("\n").toStdString();
        EXPECT_EQ(form.leftOutPages.join('|').toStdString(),
                  "page 1: the text in block 2 of the side column is too large for a rich text: it holds more than "
                  "32 MB");
        form.close();
    }
    TIFileManager site;
    ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
    EXPECT_EQ(test::LoadBytes(site, website::BlockRichTextPath("1", "1", mainText)), tooLong);
    EXPECT_EQ(test::LoadBytes(site, website::BlockRichTextPath("1", "1", sideText)).size(), tooLarge.size());
}

} // namespace
} // namespace kavro
