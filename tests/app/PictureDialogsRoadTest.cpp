// A user crops, turns and frames a picture through the picture dialogs;
// what they chose is still there after a restart, and the stored original
// never changes.
#include "EditingFixture.h"

#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/PictureEffectDialog.h"
#include "editor/dialogs/RotateDialog.h"

#include "ui_PictureEffectDialog.h"
#include "ui_RotateDialog.h"

#include <QLabel>
#include <QRadioButton>

namespace kavro {
namespace {

// Answers each picture dialog as a user would: drags, clicks, OK.
class PictureDialogForm : public EditorForm {
public:
    QStringList shown;

protected:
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
            QTest::mouseClick(rotate->Form()->TntImage180, Qt::LeftButton);
            rotate->TntButtonOkClick();
        } else if (auto* effect = dynamic_cast<TPictureEffectDialog*>(&dialog)) {
            shown << "effect";
            effect->Form()->TntListBox1->setCurrentRow(1);
            effect->Form()->TntRadioButtonChunky->click();
            effect->Form()->TntComboBoxDropShadow->setCurrentIndex(6);
            effect->Form()->TntButtonOk->click();
        }
        return dialog.result() == QDialog::Accepted;
    }

private:
    static void drag(QLabel* handle, const QPoint& by)
    {
        const QPoint start(13, 13);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + by), handle->mapToGlobal(QPointF(start + by)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + by);
    }
};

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
        form.pictureFile = pictureFile;
        form.Start();
        form.Form()->TntButtonDisableLinks->click();
        form.Block(0, 1)->setFocus();
        form.Send(MsgInsertPicture);
        TIPictureControl* picture = dynamic_cast<TIPictureControl*>(form.GridLayer().ActiveBlock());
        ASSERT_NE(picture, nullptr);
        controlID = picture->ControlID();
        original = test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\P1\\OrigPics\\C" + controlID + ".png");
        ASSERT_FALSE(original.isEmpty());

        form.Send(MsgCropPicture);
        EXPECT_EQ(picture->EffectInfo().CropX, 40);
        EXPECT_EQ(picture->EffectInfo().CropY, 20);
        EXPECT_EQ(picture->EffectInfo().CropX2, 300);
        EXPECT_EQ(picture->EffectInfo().CropY2, 200);
        form.Send(MsgRotatePicture);
        EXPECT_EQ(picture->EffectInfo().RotateDegree, 180);
        form.Send(MsgPictureEffect);
        EXPECT_EQ(form.shown, QStringList({"crop", "rotate", "effect"}));
        EXPECT_EQ(picture->EffectInfo().EffectType, effectSquareBorder);
        EXPECT_EQ(picture->EffectInfo().BorderSize, 19);
        EXPECT_EQ(picture->EffectInfo().DropShadowStyle, dssHard);
        // The floating copy shows what the block now holds.
        EXPECT_EQ(form.IPictureControl()->Picture().size(), picture->Picture().size());
        shownSize = picture->Picture().size();
        form.close();
    }
    {
        EditorForm form;
        form.Start();
        TIPictureControl* picture = nullptr;
        TGridLayerCell* cell = form.GridLayer().GetCell(0, 1);
        for (int i = 0; i < cell->Count(); ++i)
            if (auto* p = dynamic_cast<TIPictureControl*>(cell->GetControl(i)); p && p->ControlID() == controlID)
                picture = p;
        ASSERT_NE(picture, nullptr);
        const TIPictureEffectInfo& info = picture->EffectInfo();
        EXPECT_EQ(QRect(QPoint(info.CropX, info.CropY), QPoint(info.CropX2, info.CropY2)),
                  QRect(QPoint(40, 20), QPoint(300, 200)));
        EXPECT_EQ(info.RotateDegree, 180);
        EXPECT_EQ(info.EffectType, effectSquareBorder);
        EXPECT_EQ(info.BorderSize, 19);
        EXPECT_EQ(info.DropShadowStyle, dssHard);
        EXPECT_EQ(picture->Picture().size(), shownSize);
        EXPECT_EQ(test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\P1\\OrigPics\\C" + controlID + ".png"),
                  original);
        form.close();
    }
}

} // namespace
} // namespace kavro
