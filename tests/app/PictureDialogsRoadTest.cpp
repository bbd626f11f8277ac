// A user crops, turns and frames a picture through the picture dialogs;
// what they chose is still there after a restart, and the stored original
// never changes.
#include "EditingFixture.h"

#include "editor/dialogs/AltTextDialog.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/PictureEffectDialog.h"
#include "editor/dialogs/RotateDialog.h"
#include "store/DirectoryElement.h"

#include "ui_PictureEffectDialog.h"
#include "ui_RotateDialog.h"

#include <QLabel>
#include <QRadioButton>

namespace kavro {
namespace {

// Answers each picture dialog as a user would: drags, clicks, OK.
class PictureDialogForm : public EditorForm {
public:
    // The dialogs answered so far, in the order they came up. A test compares it with the sequence
    // it expects, and an empty list means that no picture dialog was opened.
    QStringList shown;

protected:
    // The dialog is shown rather than run modally, so the scripted clicks and drags can reach its
    // widgets. Each dialog type is found with dynamic_cast and answered in its own way. A dialog
    // of any other type gets no answer. The return value is true only when the dialog ended
    // accepted, which is what the caller gets back.
    bool ExecPictureDialog(QDialog& dialog) override
    {
        dialog.show();
        if (auto* crop = dynamic_cast<TCropDialog*>(&dialog)) {
            shown << "crop";
            // The top-left corner 40 pixels right and 20 down.
            drag(crop->TopLeftHandle(), QPoint(40, 20));
            crop->TntButtonOkClick();
        } else if (auto* rotate = dynamic_cast<TRotateDialog*>(&dialog)) {
            shown << "rotate";
            // The 180 choice; the test then expects RotateDegree to be 180.
            QTest::mouseClick(rotate->Form()->TntImage180, Qt::LeftButton);
            rotate->TntButtonOkClick();
        } else if (auto* alt = dynamic_cast<TAltTextDialog*>(&dialog)) {
            shown << "alt text";
            // The words are set straight on the dialog and it is accepted, without typing into its
            // form.
            alt->SetAltText(QStringLiteral("A new description"));
            alt->accept();
        } else if (auto* effect = dynamic_cast<TPictureEffectDialog*>(&dialog)) {
            shown << "effect";
            // The first test expects row 1, Chunky and drop-shadow index 6 to come back as
            // effectSquareBorder with BorderSize 19 and dssHard.
            effect->Form()->TntListBox1->setCurrentRow(1);
            effect->Form()->TntRadioButtonChunky->click();
            effect->Form()->TntComboBoxDropShadow->setCurrentIndex(6);
            effect->Form()->TntButtonOk->click();
        }
        return dialog.result() == QDialog::Accepted;
    }

private:
    // Presses inside the handle, sends one move with the left button held, and releases at the end
    // point. The move is built as a QMouseEvent so that its buttons carry the held left button.
    // Only the offset between press and release is the drag.
    static void drag(QLabel* handle, const QPoint& by)
    {
        // The press point inside the handle; the release lands at this point plus `by`.
        const QPoint start(13, 13);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + by), handle->mapToGlobal(QPointF(start + by)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + by);
    }
};

// The window started on the website with `pictureFile` put, in edit mode,
// into the block below the heading: the new picture block, or none.
TIPictureControl* startAndInsertPicture(PictureDialogForm& form, const QString& pictureFile)
{
    // Set before Start, so the insert command finds the file to put in.
    form.pictureFile = pictureFile;
    form.Start();
    form.Form()->TntButtonDisableLinks->click();
    // The text block below the heading takes focus, so the new block lands after it, in the main
    // column.
    form.Block(0, 1)->setFocus();
    form.Send(MsgInsertPicture);
    // nullptr when the insertion left a block other than a picture active.
    return dynamic_cast<TIPictureControl*>(form.GridLayer().ActiveBlock());
}

TEST(PictureDialogsRoadTest, CropTurnAndFrameSurviveARestart)
{
    test::PrivateUser user;
    makeClub(user);
    const QString pictureFile = user.Path("photo.png");
    ASSERT_TRUE(gradientPicture(300, 200).save(pictureFile));
    QString controlID;
    QByteArray original;
    QSize shownSize;
    {
        PictureDialogForm form;
        TIPictureControl* picture = startAndInsertPicture(form, pictureFile);
        ASSERT_NE(picture, nullptr);
        controlID = picture->ControlID();
        // The stored original, kept for comparison after the restart to show that none of the
        // three edits rewrote it.
        original = test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\P1\\OrigPics\\C" + controlID + ".png");
        ASSERT_FALSE(original.isEmpty());

        // Each Send opens its dialog through ExecPictureDialog above, and each one's result is
        // checked before the next.
        form.Send(MsgCropPicture);
        EXPECT_EQ(picture->EffectInfo().CropX, 40);
        EXPECT_EQ(picture->EffectInfo().CropY, 20);
        EXPECT_EQ(picture->EffectInfo().CropX2, 300);
        EXPECT_EQ(picture->EffectInfo().CropY2, 200);
        form.Send(MsgRotatePicture);
        EXPECT_EQ(picture->EffectInfo().RotateDegree, 180);
        form.Send(MsgPictureEffect);
        // The order shows that each command opened its own dialog and that the alt text dialog
        // never came up.
        EXPECT_EQ(form.shown, QStringList({"crop", "rotate", "effect"}));
        EXPECT_EQ(picture->EffectInfo().EffectType, effectSquareBorder);
        EXPECT_EQ(picture->EffectInfo().BorderSize, 19);
        EXPECT_EQ(picture->EffectInfo().DropShadowStyle, dssHard);
        // The floating copy shows what the block now holds.
        EXPECT_EQ(form.IPictureControl()->Picture().size(), picture->Picture().size());
        // After the restart the picture must come out at this same size, shown from the stored
        // crop, turn and frame.
        shownSize = picture->Picture().size();
        form.close();
    }
    {
        EditorForm form;
        form.Start();
        TIPictureControl* picture = nullptr;
        // The block is found by its ControlID in the main column's cell, not by its position.
        TGridLayerCell* cell = form.GridLayer().GetCell(0, 1);
        for (int i = 0; i < cell->Count(); ++i)
            if (auto* p = dynamic_cast<TIPictureControl*>(cell->GetControl(i)); p && p->ControlID() == controlID)
                picture = p;
        ASSERT_NE(picture, nullptr);
        const TIPictureEffectInfo& info = picture->EffectInfo();
        // Both crop corners are compared at once as one rectangle.
        EXPECT_EQ(QRect(QPoint(info.CropX, info.CropY), QPoint(info.CropX2, info.CropY2)),
                  QRect(QPoint(40, 20), QPoint(300, 200)));
        EXPECT_EQ(info.RotateDegree, 180);
        EXPECT_EQ(info.EffectType, effectSquareBorder);
        EXPECT_EQ(info.BorderSize, 19);
        EXPECT_EQ(info.DropShadowStyle, dssHard);
        EXPECT_EQ(picture->Picture().size(), shownSize);
        // Byte for byte the original that was read before any edit.
        EXPECT_EQ(test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\P1\\OrigPics\\C" + controlID + ".png"),
                  original);
        form.close();
    }
}

// What is stored of one picture block: its folder and its original.
QMap<QString, QByteArray> pictureFiles(TIFileManager& site, const QString& controlID)
{
    // Each file in the block's folder is keyed by its name, and the original is keyed by its full
    // path. Comparing two such maps therefore catches a file that was rewritten, added or removed.
    QMap<QString, QByteArray> files;
    const QString folder = website::BlockFolder("1", "1", controlID);
    TIFileSearchRec found;
    // FindFirst and FindNext return 0 while they find a file; FindClose ends the search once none
    // is left.
    for (int r = site.FindFirst(folder + "\\*.*", faAnyFile, found); r == 0; r = site.FindNext(found))
        files.insert(found.Name, test::LoadBytes(site, folder + '\\' + found.Name));
    site.FindClose(found);
    const QString original = website::OriginalPicturePath("1", "1", controlID, ".png");
    files.insert(original, test::LoadBytes(site, original));
    return files;
}

// A picture block whose settings can't be read (they are damaged, or larger
// than a block's settings are ever read) is shown locked: the user is told
// once that it is kept as stored, no picture command changes it, nothing
// saves over it, and Delete still takes it off the page.
TEST(PictureDialogsRoadTest, APictureWhoseSettingsCannotBeReadIsNeverWrittenOver)
{
    // Ends every expected message, after the reason of its case.
    const std::string kept = " It is kept as it is stored, and can't be changed.";
    // A truncated settings document, and one byte over 4 * 1024 * 1024 (4,194,305 bytes), each
    // with the reason the user should hear.
    const struct {
        const char* name;
        QByteArray settings;
        std::string told;
    } cases[] = {
        {"damaged", "<Control ControlType = \"102\"", " could not be read: its settings are damaged."},
        {"too large", QByteArray(4 * 1024 * 1024 + 1, ' '), " is too large: it holds more than 4 MB."},
    };
    // Each case gets a fresh user and website, so the first case's files do not reach the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateUser user;
        makeClub(user);
        const QString pictureFile = user.Path("photo.png");
        ASSERT_TRUE(gradientPicture(300, 200).save(pictureFile));
        QString controlID;
        {
            PictureDialogForm form;
            auto* picture = startAndInsertPicture(form, pictureFile);
            ASSERT_NE(picture, nullptr);
            controlID = picture->ControlID();
            form.close();
        }
        QMap<QString, QByteArray> stored;
        {
            TIFileManager site;
            ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
            // Written over the block's settings only after the first window has closed, so that
            // window does not save over them again.
            test::SaveBytes(site, website::BlockDocumentPath("1", "1", controlID), c.settings);
            stored = pictureFiles(site, controlID);
            // The map holds the original and the folder's files, so three or more means the folder
            // holds at least two files.
            ASSERT_GE(stored.size(), 3);
        }
        // Block 3 is the block at index 2 of column 0, where Picture(0, 2) looks.
        const QString told = QString::fromStdString("Parts of this page could not be read:\n\nThe picture in block 3 "
                                                    "of the main column" + c.told + kept);
        // Two starts on the same stored files. The first tries every command that could change the
        // block and then checks that the files are unchanged. The second deletes the block. The
        // order matters, because after the delete there is nothing left to test.
        for (int round = 0; round < 2; ++round) {
            {
                PictureDialogForm form;
                form.Start();
                // The message comes once at each start, the second start too, since nothing was
                // written over the bad settings.
                EXPECT_EQ(form.messages, QStringList(told));
                TIPictureControl* picture = form.Picture(0, 2);
                ASSERT_NE(picture, nullptr);
                ASSERT_EQ(picture->ControlID(), controlID);
                EXPECT_EQ(picture->toolTip(),
                          "This picture could not be shown. It is kept as it is stored, and can't be changed.");
                form.Form()->TntButtonDisableLinks->click();
                picture->setFocus();
                // The locked block can still be selected; only changing it is refused.
                ASSERT_EQ(form.GridLayer().ActiveBlock(), picture);
                if (round == 0) {
                    for (const int command : {MsgAlignRight, MsgPictureAltText, MsgCropPicture, MsgRotatePicture,
                                              MsgPictureEffect, MsgCutBlock})
                        form.Send(command);
                    // No command opened a dialog; a dialog that did would have added its name to
                    // shown.
                    EXPECT_TRUE(form.shown.isEmpty()) << form.shown.join(", ").toStdString();
                    EXPECT_EQ(form.Picture(0, 2), picture);
                    form.Block(0, 1)->setFocus();
                } else {
                    // Delete still works on the locked block.
                    form.Send(MsgDeleteBlock, 0);
                    EXPECT_EQ(form.Picture(0, 2), nullptr);
                }
                form.close();
                // Closing asked none of the questions it puts about losing changes.
                EXPECT_TRUE(form.lossQuestions.isEmpty()) << form.lossQuestions.join('\n').toStdString();
            }
            TIFileManager site;
            ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
            if (round == 0)
                EXPECT_EQ(pictureFiles(site, controlID), stored);
            else
                EXPECT_FALSE(site.DirExists(website::BlockFolder("1", "1", controlID)));
        }
    }
}

} // namespace
} // namespace kavro
