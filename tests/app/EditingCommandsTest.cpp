// The editing commands' rules and the faults they must not have: what has
// the focus decides what Cut, Copy and Paste act on, the box limits, the
// last block of a cell, the block clipboard's record, pictures that cannot
// be read, and the limits of a picture resize.
#include "EditingFixture.h"

#include "editor/BlockClipboard.h"
#include "editor/menus/CMenuPictureSelect.h"
#include "model/PageConstants.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureCodec.h"
#include "tests/support/ManyScanJpeg.h"
#include "tests/support/PictureBytes.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>

namespace kavro {
namespace {

// Each test builds its own club. The user's club is made first, then a 300 by 200 gradient PNG is
// written to the file the insert-picture command reads, and only then is the form started and its
// links button clicked.
struct EditClub {
    test::PrivateUser user;
    // Declared after the user, so it is destroyed before the user's club goes away, since members
    // are destroyed in reverse order.
    EditorForm form;
    EditClub()
    {
        makeClub(user);
        form.pictureFile = user.Path("photo.png");
        gradientPicture(300, 200).save(form.pictureFile);
        form.Start();
        form.Form()->TntButtonDisableLinks->click();
    }
    TIFileManager& site() { return form.IFileManagerWebsite(); }
    // Counts the C* folders under page P1, so a test can show that a refused picture left no new
    // folder behind.
    int blockFolders()
    {
        QStringList folders;
        site().FindFolders("\\Website1\\P1\\C*", "", folders);
        return int(folders.size());
    }
    // A picture inserted after the first text block, selected.
    TIPictureControl* insertPicture()
    {
        // The second block of the first cell gets the focus, so the picture is expected at index 2
        // of that cell. Callers check the result against nullptr before they use it.
        form.Block(0, 1)->setFocus();
        form.Send(MsgInsertPicture);
        return form.Picture(0, 2);
    }
};

void setClipboard(QMimeData* data)
{
    // The clipboard takes ownership of the mime data. Processing events lets the change arrive
    // before the next command reads the clipboard.
    QApplication::clipboard()->setMimeData(data);
    QCoreApplication::processEvents();
}

TEST(EditingCommandsTest, TheTitleLineKeepsCutCopyAndPasteToItself)
{
    EditClub c;
    TITextControl* text = c.form.Block(0, 1);
    const QString blockText = text->toPlainText();
    text->setFocus();
    text->selectAll();
    // Saving first clears the modified flag, so the checks below see only what each command
    // changes.
    c.form.Page().SavePage();
    ASSERT_FALSE(c.form.Page().PageModified());

    // Copy of a text selection leaves the page as it was.
    c.form.Send(MsgCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), blockText);
    EXPECT_FALSE(c.form.Page().PageModified());

    // With the title focused, the active block is not touched.
    QLineEdit* title = c.form.Form()->TntEditTitle;
    title->setFocus();
    title->selectAll();
    const QString oldTitle = title->text();
    // The cut goes to the title's selection, while the block keeps its own full selection and its
    // text.
    c.form.Send(MsgCut);
    EXPECT_EQ(title->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), oldTitle);
    EXPECT_EQ(text->toPlainText(), blockText);
    // A picture on the clipboard does not become a block from the title.
    auto* data = new QMimeData;
    // The clipboard holds both a picture and text; the title takes only the text, and no block is
    // added.
    data->setImageData(gradientPicture(20, 10));
    data->setText("New title");
    setClipboard(data);
    const int blocks = c.form.CellCount(0);
    c.form.Send(MsgPaste);
    EXPECT_EQ(title->text(), "New title");
    EXPECT_EQ(c.form.CellCount(0), blocks);

    // Back in the block, Cut takes its selection.
    text->setFocus();
    text->selectAll();
    c.form.Send(MsgCut);
    EXPECT_EQ(text->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), blockText);
    EXPECT_TRUE(c.form.Page().PageModified());
    c.form.close();
}

// The Ctrl keys as the user presses them, one after another: in a text
// block, in the title line and on a picture, each with what it did.
TEST(EditingCommandsTest, CtrlKeysWorkWhereTheUserTypes)
{
    EditClub c;
    TIPictureControl* picture = c.insertPicture();
    ASSERT_NE(picture, nullptr);
    // The picture is already in the main column here, so the Ctrl+V on it at the end of the table
    // must raise this count by exactly one.
    const int blocks = c.form.CellCount(0);
    TITextControl* text = c.form.Block(0, 1);
    QLineEdit* title = c.form.Form()->TntEditTitle;
    title->setText("Our club");
    clickAt(text);
    text->selectAll();
    QTest::keyClicks(text, "club news");
    ASSERT_EQ(text->toPlainText(), "club news");
    // The caret goes to the end with nothing selected, so it is Ctrl+A itself that makes the
    // selection the next row checks.
    text->moveCursor(QTextCursor::End);
    QClipboard* clipboard = QApplication::clipboard();
    // A different value on the clipboard, so the copy check proves Ctrl+C replaced it.
    clipboard->setText("old");

    // One key press: its description, the widget that receives it, the key pressed with Ctrl, and
    // the check run after it.
    struct Press {
        const char* what;
        QWidget* where;
        Qt::Key key;
        std::function<void()> expect;
    };
    // The rows run in order and each one builds on the last: Ctrl+X cuts what Ctrl+A selected,
    // Ctrl+V puts back what Ctrl+X took, and the title's Ctrl+V restores the "Our club" its Ctrl+X
    // put on the clipboard.
    const Press presses[] = {
        {"Ctrl+A selects the block", text, Qt::Key_A,
         [&] { EXPECT_EQ(text->textCursor().selectedText(), "club news"); }},
        {"Ctrl+C copies the selection", text, Qt::Key_C,
         [&] {
             EXPECT_EQ(clipboard->text(), "club news");
             EXPECT_TRUE(clipboard->mimeData()->hasFormat(kRVFClipboardFormat));
         }},
        {"Ctrl+X cuts it", text, Qt::Key_X, [&] { EXPECT_EQ(text->toPlainText(), ""); }},
        {"Ctrl+V pastes it", text, Qt::Key_V, [&] { EXPECT_EQ(text->toPlainText(), "club news"); }},
        {"Ctrl+Tab is dropped", text, Qt::Key_Tab,
         [&] {
             EXPECT_EQ(text->toPlainText(), "club news");
             EXPECT_TRUE(text->hasFocus());
         }},
        {"Ctrl+A in the title selects the title", title, Qt::Key_A,
         [&] { EXPECT_EQ(title->selectedText(), "Our club"); }},
        {"Ctrl+X in the title cuts the title, not the block", title, Qt::Key_X,
         [&] {
             EXPECT_EQ(title->text(), "");
             EXPECT_EQ(clipboard->text(), "Our club");
             EXPECT_EQ(text->toPlainText(), "club news");
         }},
        {"Ctrl+V in the title pastes there", title, Qt::Key_V, [&] { EXPECT_EQ(title->text(), "Our club"); }},
        {"Ctrl+C on a picture copies the picture", picture, Qt::Key_C,
         [&] {
             EXPECT_TRUE(clipboard->mimeData()->hasImage());
             EXPECT_EQ(c.form.CellCount(0), blocks);
         }},
        {"Ctrl+V pastes it as a new block", picture, Qt::Key_V, [&] { EXPECT_EQ(c.form.CellCount(0), blocks + 1); }},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        // A widget is clicked only when it lacks the focus, so rows that follow each other in the
        // text block keep the selection and caret the row before left behind.
        if (!press.where->hasFocus())
            QTest::mouseClick(press.where, Qt::LeftButton, Qt::NoModifier, press.where->rect().center());
        QTest::keyClick(press.where, press.key, Qt::ControlModifier);
        // Events posted to the form's action object are delivered before the check runs; the row's
        // check could otherwise see the state from before the key.
        QCoreApplication::sendPostedEvents(&c.form.Actions());
        QCoreApplication::processEvents();
        press.expect();
    }
    // None of the presses may have raised a question to the user.
    EXPECT_TRUE(c.form.questions.isEmpty());
    c.form.close();
}

TEST(EditingCommandsTest, PasteTakesRichTextOnlyIntoTextBlocks)
{
    EditClub c;
    TITextControl* text = c.form.Block(0, 1);
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "bold");
    text->selectAll();
    // With all of "bold" selected, the bold command styles it, and the copy then puts the RVF
    // format on the clipboard.
    c.form.Send(MsgBold);
    c.form.Send(MsgCopy);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kRVFClipboardFormat));

    TITextControl* side = c.form.Block(1, 1);  // the side column's text
    side->setFocus();
    side->selectAll();
    c.form.Send(MsgPaste);
    EXPECT_EQ(side->toPlainText(), "bold");
    // In a text block the pasted item keeps style 1; the heading below takes the same words with
    // style 0.
    EXPECT_EQ(side->GetItemStyle(0), 1);

    TITextControl* heading = c.form.Block(0, 0);
    heading->setFocus();
    heading->selectAll();
    c.form.Send(MsgPaste);
    EXPECT_EQ(heading->toPlainText(), "bold");
    EXPECT_EQ(heading->GetItemStyle(0), 0);
    c.form.close();
}

TEST(EditingCommandsTest, BoxLimitsWarnAndRefuse)
{
    EditClub c;
    TPageModel& page = c.form.Page();
    // Text blocks are added to cell 1 until both cells together hold the given total. An ASSERT
    // inside the lambda returns only from the lambda, not from the test.
    const auto fillTo = [&](int count) {
        while (c.form.CellCount(0) + c.form.CellCount(1) < count)
            ASSERT_NE(page.InsertTextBlock(1, 1, false, "x", -1), nullptr);
    };
    c.form.Block(0, 1)->setFocus();
    // The totals at which the commands are tried. At 59 there is no message; at 60 and 70 the
    // warning comes but the block is still added; at 80 the command is refused with the full-page
    // message.
    const struct {
        int blocks;
        QString message;
        bool added;
    } cases[] = {
        {59, "", true},
        {60, "Almost Full: Your page has almost reached the 80 box limit.\n\n"
             "Please keep your page short and concise. Your visitors will love it!", true},
        {70, "Almost Full: Your page has almost reached the 80 box limit.\n\n"
             "Please keep your page short and concise. Your visitors will love it!", true},
        {80, "Page is full: You page is full.\n\nPlease create a new page or remove some boxes to make room.", false},
    };
    for (const auto& k : cases) {
        fillTo(k.blocks);
        c.form.messages.clear();
        for (const int command : {MsgInsertHeading, MsgInsertText, MsgPasteBlock}) {
            const int before = c.form.CellCount(0);
            c.form.messages.clear();
            if (command == MsgPasteBlock) {
                if (k.added)
                    continue;  // a paste below the limit is shown elsewhere
                // The clipboard is emptied before the paste, and at 80 boxes the expected message
                // is still the full-page one, not a "NotFound", so the limit is what stops the
                // paste.
                setClipboard(new QMimeData);
            }
            c.form.Send(command);
            EXPECT_EQ(c.form.messages.value(0), k.message) << k.blocks << " " << command;
            EXPECT_EQ(c.form.CellCount(0), before + (k.added ? 1 : 0)) << k.blocks << " " << command;
            // Back to the count under test.
            if (k.added) {
                c.form.Send(MsgDeleteBlock, 0);
                c.form.Block(0, 1)->setFocus();
            }
        }
    }
    c.form.close();
}

TEST(EditingCommandsTest, TheLastBlockOfACellStaysAndSaysWhy)
{
    EditClub c;
    // The side column: heading and text; the text goes, the heading stays.
    TITextControl* sideText = c.form.Block(1, 1);
    sideText->setFocus();
    // The side column holds a heading and a text, so deleting the text leaves one block and raises
    // no message.
    c.form.Send(MsgDeleteBlock, 0);
    ASSERT_EQ(c.form.CellCount(1), 1);
    EXPECT_TRUE(c.form.messages.isEmpty());
    c.form.Block(1, 0)->setFocus();
    // With only the heading left, both delete requests are refused; each gives a message and
    // neither asks a question.
    c.form.Send(MsgDeleteBlock, 0);
    c.form.Send(MsgDeleteBlock, 1);
    EXPECT_EQ(c.form.CellCount(1), 1);
    EXPECT_TRUE(c.form.questions.isEmpty());
    EXPECT_EQ(c.form.messages.size(), 2);

    // A picture alone in its column, clicked: the Delete key, Ctrl+X and
    // the picture menu's Cut each say why it stays, and neither delete nor
    // copy it.
    TIPictureControl* picture = c.insertPicture();
    ASSERT_NE(picture, nullptr);
    // The insert left the main column with heading, text and picture. Deleting its first block
    // twice leaves the picture alone, as the next check confirms.
    c.form.Page().DeleteBlock(c.form.Block(0, 0), 0, 0, 1);
    c.form.Page().DeleteBlock(c.form.Block(0, 0), 0, 0, 1);
    ASSERT_EQ(c.form.CellCount(0), 1);
    // The focus first goes elsewhere, so it is the mouse click that makes the picture the active
    // block.
    c.form.Block(1, 0)->setFocus();
    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
    ASSERT_EQ(c.form.GridLayer().ActiveBlock(), picture);
    // An empty clipboard lets the last check prove that no route copied the picture.
    setClipboard(new QMimeData);
    c.form.messages.clear();
    const QString why =
        "This box is the only one in its column, so it can't be cut or deleted.\n\nAdd another box to the column first.";
    QTest::keyClick(picture, Qt::Key_Delete);
    QCoreApplication::sendPostedEvents(&c.form.Actions());
    EXPECT_EQ(c.form.messages, QStringList{why});
    QTest::keyClick(picture, Qt::Key_X, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(&c.form.Actions());
    EXPECT_EQ(c.form.messages, QStringList(2, why));
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), picture->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(picture, &right);
    ASSERT_TRUE(c.form.CMenuPictureSelect().isVisible());
    // In the picture menu, Delete is disabled, yet Cut can still be clicked; it answers with the
    // same message as the keys.
    EXPECT_FALSE(c.form.CMenuPictureSelect().Button("TntButtonDeletePicture")->isEnabled());
    c.form.CMenuPictureSelect().Button("TntButtonCut")->click();
    QCoreApplication::sendPostedEvents(&c.form.Actions());
    EXPECT_EQ(c.form.messages, QStringList(3, why));
    EXPECT_TRUE(c.form.questions.isEmpty());
    EXPECT_EQ(c.form.CellCount(0), 1);
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasImage());
    c.form.close();
}

TEST(EditingCommandsTest, PastedPicturesFromEveryKindOfClipboard)
{
    EditClub c;
    TIPictureControl* picture = c.insertPicture();
    ASSERT_NE(picture, nullptr);
    picture->setFocus();
    // A border colour set on the original picture; each paste below must carry it over.
    picture->EffectInfo().BorderColor = 0x123456;  // carried with the copy
    c.form.Send(MsgCopyBlock);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasImage());
    const QByteArray privateData = copied->data(kBlockClipboardMime);
    ASSERT_FALSE(privateData.isEmpty());

    // Loads the stored original of a picture block from OrigPics, named C plus its control ID plus
    // its original format.
    const auto pastedOriginal = [&](TIPictureControl* block) {
        return test::LoadBytes(c.site(), "\\Website1\\P1\\OrigPics\\C" + block->ControlID()
                                             + QString::fromLatin1(block->OriginalPicFormat()));
    };
    const QByteArray original = pastedOriginal(picture);

    // From an earlier run: the index names nothing here, the record does.
    {
        // The copied record is decoded, its run ID and item index are changed, and it is encoded
        // again. With the form's own block clipboard cleared, the paste can only work from the
        // record's contents.
        TBlockClip clip;
        TIPictureControlInfo record;
        ASSERT_TRUE(DecodeBlockClip(privateData, clip, record));
        clip.RunID = "an earlier run";
        clip.ItemIndex = "7";
        auto* data = new QMimeData;
        data->setData(kBlockClipboardMime, EncodeBlockClip(clip, record));
        setClipboard(data);
        c.form.BlockClipboard().Clear();
        c.form.Send(MsgPasteBlock);
        // Pastes land after the copied picture at index 2, so this one is at 3 and the next at 4.
        TIPictureControl* pasted = c.form.Picture(0, 3);
        ASSERT_NE(pasted, nullptr);
        EXPECT_NE(pasted->ControlID(), picture->ControlID());
        EXPECT_EQ(pastedOriginal(pasted), original);
        EXPECT_EQ(pasted->EffectInfo().BorderColor, 0x123456u);
    }
    // A bitmap from another program becomes a PNG original.
    {
        auto* data = new QMimeData;
        data->setImageData(gradientPicture(64, 32));
        setClipboard(data);
        c.form.Send(MsgPasteBlock);
        TIPictureControl* pasted = c.form.Picture(0, 4);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->OriginalPicFormat(), ".png");
        TPictureFormat format;
        // The decoder reports the stored file's format through the pointer, alongside the 64 by 32
        // size.
        EXPECT_EQ(LoadPicture(pastedOriginal(pasted), &format).size(), QSize(64, 32));
        EXPECT_EQ(format, TPictureFormat::Png);
    }
    // Nothing to paste.
    {
        setClipboard(new QMimeData);
        const int before = c.form.CellCount(0);
        c.form.Send(MsgPasteBlock);
        // With nothing on the clipboard, the paste gives the single message "NotFound" and adds no
        // block.
        EXPECT_EQ(c.form.messages, QStringList{"NotFound"});
        EXPECT_EQ(c.form.CellCount(0), before);
    }
    c.form.close();
}

// A picture from the user's disk that cannot be read, or asks far more of
// the decoder than any picture needs, makes no block and no file and says
// why: a small one at once, a large one once a worker has found it out.
TEST(EditingCommandsTest, APictureThatCannotBeReadMakesNothingAndSaysWhy)
{
    // Both too-many-passes cases expect this message, which names the file; the unreadable-file
    // message does not name it.
    const QString passes = "The picture \"photo.png\" cannot be opened: "
                           + PictureRefusalWords(TPictureRefusal::TooManyPasses) + ".";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"not a picture", "\x89PNG\r\n\x1a\n but not a picture",
         "The picture cannot be opened: its format is not known or the file is damaged."},
        {"small, of too many passes", test::ManyScanJpeg(400, 300, 3000), passes},
        {"large, of too many passes", test::ManyScanJpeg(1100, 1000, 3000), passes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new club, so folder counts and files from one case cannot affect the
        // next.
        EditClub club;
        QFile bad(club.form.pictureFile);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(c.bytes);
        bad.close();
        const int folders = club.blockFolders();
        const int blocks = club.form.CellCount(0);
        club.form.Block(0, 1)->setFocus();
        club.form.Send(MsgInsertPicture);
        // Up to 30 seconds, because the large case reports only after the worker has read the
        // file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !club.form.messages.isEmpty(); }, 30000));
        EXPECT_EQ(club.form.messages, QStringList{c.message});
        EXPECT_EQ(club.form.CellCount(0), blocks);
        EXPECT_EQ(club.blockFolders(), folders);
        QStringList originals;
        // The new club has no OrigPics folder under P1 until an original is written, so finding
        // none shows that no original file was made.
        club.site().FindFolders("\\Website1\\P1\\OrigPics", "", originals);
        EXPECT_TRUE(originals.isEmpty());
        club.form.close();
    }
}

// A large photograph is read and made the page's original on a worker
// thread; its block comes after the active one when that is done.
TEST(EditingCommandsTest, ALargePictureIsInsertedWhenItIsReady)
{
    EditClub c;
    ASSERT_TRUE(c.form.pictureFile.endsWith(".png"));
    // The picture file becomes a JPEG, so the inserted original is expected to keep the .jpg
    // format.
    c.form.pictureFile.replace(".png", ".jpg");
    QFile photo(c.form.pictureFile);
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(SaveJpeg(test::PhotographLike(2400, 1800), 90));
    photo.close();
    const int blocks = c.form.CellCount(0);
    c.form.Block(0, 1)->setFocus();
    c.form.Send(MsgInsertPicture);
    // Waits up to 30 seconds for the block, which appears only once the worker has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.form.CellCount(0) == blocks + 1; }, 30000));
    TIPictureControl* picture = c.form.Picture(0, 2);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->HasPicture());
    // Both the control and the stored original have the reduced size, not the photo's 2400 by
    // 1800.
    EXPECT_EQ(picture->GetOriginalWidth(), pagelayout::kOriginalMaxWidth);
    EXPECT_EQ(picture->GetOriginalHeight(), 768);
    EXPECT_EQ(picture->OriginalPicFormat(), ".jpg");
    const QImage original = LoadPicture(test::LoadBytes(
        c.site(), website::OriginalPicturePath("1", "1", picture->ControlID(), ".jpg")));
    EXPECT_EQ(original.size(), QSize(pagelayout::kOriginalMaxWidth, 768));
    EXPECT_TRUE(c.form.messages.isEmpty()) << c.form.messages.join("\n").toStdString();
    c.form.close();
}

TEST(EditingCommandsTest, ResizeStaysWithinItsLimits)
{
    EditClub c;
    TIPictureControl* picture = c.insertPicture();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(c.form.PanelSizer()->isVisible());
    const QSize shown = picture->ImageRect().size();

    // Let go where it started: nothing changes.
    c.form.Page().SavePage();
    // A drag of zero marks nothing modified, starts no resampling and shows no size hint.
    c.form.DragSizer(0);
    EXPECT_FALSE(c.form.Page().PageModified());
    EXPECT_FALSE(c.form.TimerResamplePicture().isActive());
    EXPECT_FALSE(c.form.TntStaticTextSizeHint()->isVisible());

    // Far down: no larger than at the full column width.
    c.form.DragSizer(5000);
    EXPECT_GT(picture->ImageRect().height(), shown.height());
    // The one pixel of slack allows for rounding the height at the full column width; the width
    // stays inside the padding on both sides.
    EXPECT_LE(picture->ImageRect().height(), picture->FullWidthHeight() + 1);
    EXPECT_LE(picture->ImageRect().width(), picture->width() - 2 * picture->Padding());

    // Far up: the floating copy keeps at least 20 pixels.
    c.form.DragSizer(-5000);
    // The floating copy is kept at least 20 pixels high, while the picture's own image rectangle
    // may go down to 1.
    EXPECT_GE(c.form.IPictureControl()->height(), 20);
    EXPECT_GE(picture->ImageRect().height(), 1);
    EXPECT_TRUE(c.form.Page().PageModified());
    EXPECT_TRUE(picture->Changed());
    c.form.close();
}

TEST(EditingCommandsTest, AMissingOriginalKeepsAndScalesThePicture)
{
    EditClub c;
    TIPictureControl* picture = c.insertPicture();
    ASSERT_NE(picture, nullptr);
    // With its stored original gone, the picture can only be scaled from what it already shows.
    ASSERT_TRUE(c.site().DeleteFile("\\Website1\\P1\\OrigPics\\C" + picture->ControlID() + ".png").Done());
    c.form.DragSizer(-50);
    // Waits up to two seconds for the resampling to finish before the image size is compared.
    ASSERT_TRUE(processUntil([&] { return !c.form.ResamplePending(); }, 2000));
    ASSERT_TRUE(picture->HasPicture());
    EXPECT_EQ(picture->Picture().size(), picture->ImageRect().size());

    // Its copy pastes what it shows.
    c.form.Send(MsgCopyBlock);
    c.form.Send(MsgPasteBlock);
    TIPictureControl* pasted = c.form.Picture(0, 3);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->ImageRect().size(), picture->ImageRect().size());
    c.form.close();
}

TEST(EditingCommandsTest, TypingInALeftBlockIsUndoneAsOneStep)
{
    EditClub c;
    TITextControl* text = c.form.Block(0, 1);
    const QString before = text->toPlainText();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, " more");
    // Moving the focus away and back ends the block's visit; its typing is then one step of the
    // page's undo.
    c.form.Block(0, 0)->setFocus();
    text->setFocus();
    // The block's own undo went with the visit: the page's step takes all
    // of the typing back at once.
    EXPECT_FALSE(text->UndoAvailable());
    c.form.Send(MsgUndo);
    // The block is read again from the form, and the text is back to how it was before all of the
    // typing.
    EXPECT_EQ(c.form.Block(0, 1)->toPlainText(), before);
    c.form.close();
}

TEST(EditingCommandsTest, AlignmentAndHeadingStylesStayAfterLeavingThePage)
{
    EditClub c;
    TIPictureControl* picture = c.insertPicture();
    ASSERT_NE(picture, nullptr);
    c.form.Send(MsgAlignRight);
    EXPECT_EQ(picture->GetPictureAlign(), palRight);
    // QRect's right() is left plus width minus one. A 500-pixel-wide control with padding 4 gives
    // 495, the last pixel inside the padding.
    EXPECT_EQ(picture->ImageRect().right(), picture->width() - picture->Padding() - 1);
    EXPECT_EQ(c.form.IPictureControl()->GetPictureAlign(), palRight);

    // The heading menu's style for the whole heading; the caret stays.
    TITextControl* heading = c.form.Block(0, 0);
    heading->setFocus();
    // These bounds leave no selection, only a caret at 2; the style still goes to every item of
    // the heading, and the caret stays where it was.
    heading->SetSelectionBounds(0, 2, 0, 2);
    c.form.Send(MsgApplyTextStyle, 2);
    for (int i = 0; i < heading->ItemCount(); ++i)
        EXPECT_EQ(heading->GetItemStyle(i), 2);
    EXPECT_FALSE(heading->SelectionExists());
    EXPECT_EQ(heading->textCursor().position(), 2);

    const QString home = c.form.Page().PageID;
    // The form goes to another page and back, and waits for each load to finish. The alignment and
    // the style must come back from storage.
    c.form.RequestPage(c.form.OtherPage().toInt());
    ASSERT_TRUE(processUntil([&] { return c.form.Page().PageID != home && c.form.Page().PageLoaded; }));
    c.form.RequestPage(home.toInt());
    ASSERT_TRUE(processUntil([&] { return c.form.Page().PageID == home && c.form.Page().PageLoaded; }));
    ASSERT_NE(c.form.Picture(0, 2), nullptr);
    EXPECT_EQ(c.form.Picture(0, 2)->GetPictureAlign(), palRight);
    EXPECT_EQ(c.form.Block(0, 0)->GetItemStyle(0), 2);
    c.form.close();
}

TEST(EditingCommandsTest, AClickUnderAColumnsLastBlockFocusesIt)
{
    EditClub c;
    // The four blocks lengthen the main column, so the viewport reaches below the side column's
    // last block; the two checks below confirm the point is empty and inside the viewport.
    for (int i = 0; i < 4; ++i)
        c.form.Page().InsertTextBlock(0, 1, false, "A longer main column", -1);
    QCoreApplication::processEvents();
    TITextControl* last = c.form.Block(1, 1);
    c.form.Block(0, 0)->setFocus();
    QWidget* free = c.form.GridLayer().viewport();
    // A point 20 pixels to the right of and 30 below the bottom-left corner of the side column's
    // last block.
    const QPoint below = last->geometry().bottomLeft() + QPoint(20, 30);
    ASSERT_EQ(free->childAt(below), nullptr);
    ASSERT_LT(below.y(), free->height());
    QTest::mouseClick(free, Qt::LeftButton, {}, below);
    EXPECT_TRUE(last->hasFocus());
    EXPECT_EQ(c.form.GridLayer().ActiveBlock(), last);
    c.form.close();
}

} // namespace
} // namespace kavro
