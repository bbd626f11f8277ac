// The crop, rotate and effect dialogs: what each hands back, and the limits
// the user's dragging and clicking can't pass.
#include "controls/PictureControl.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/PictureEffectDialog.h"
#include "editor/dialogs/RotateDialog.h"
#include "platform/picture/PictureCodec.h"

#include "ui_PictureEffectDialog.h"
#include "ui_RotateDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace kavro {
namespace {

TMemoryStream pngStream(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 40));
    const QByteArray png = SavePng(img, 6);
    TMemoryStream s;
    s.WriteBuffer(png.constData(), png.size());
    s.SetPosition(0);
    return s;
}

// Drags a handle by `by` pixels with the given button.
void drag(QLabel* handle, const QPoint& by, Qt::MouseButton button)
{
    const QPoint start(13, 13);
    QTest::mousePress(handle, button, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + by), handle->mapToGlobal(QPointF(start + by)),
                     Qt::NoButton, button, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, button, {}, start + by);
}

TEST(CropDialog, WholePictureValuesOutlineThePictureAndComeBackAsItsSize)
{
    TMemoryStream picture = pngStream(300, 200);
    TCropDialog dialog;
    dialog.PictureStream = &picture;
    ASSERT_TRUE(dialog.FormShow());  // CropX2 and CropY2 are -1
    dialog.TntButtonOkClick();
    EXPECT_EQ(QRect(QPoint(dialog.CropX, dialog.CropY), QPoint(dialog.CropX2, dialog.CropY2)),
              QRect(QPoint(0, 0), QPoint(300, 200)));
}

TEST(CropDialog, HandlesStopWhereTheCropBecomesEmptyAndAnswerTheirButtons)
{
    TMemoryStream picture = pngStream(300, 200);
    TCropDialog dialog;
    dialog.PictureStream = &picture;
    dialog.CropX = 10, dialog.CropY = 20, dialog.CropX2 = 110, dialog.CropY2 = 120;
    ASSERT_TRUE(dialog.FormShow());

    // The right button moves the bottom-right handle only.
    drag(dialog.TopLeftHandle(), QPoint(15, 15), Qt::RightButton);
    drag(dialog.BottomRightHandle(), QPoint(40, 30), Qt::RightButton);
    dialog.TntButtonOkClick();
    EXPECT_EQ(QRect(QPoint(dialog.CropX, dialog.CropY), QPoint(dialog.CropX2, dialog.CropY2)),
              QRect(QPoint(10, 20), QPoint(150, 150)));

    // Far past the other handle: the crop ends empty, never inverted.
    drag(dialog.TopLeftHandle(), QPoint(500, 500), Qt::LeftButton);
    dialog.TntButtonOkClick();
    EXPECT_EQ(dialog.CropX, 150);
    EXPECT_EQ(dialog.CropY, 150);
    EXPECT_EQ(dialog.CropX2, 150);
    EXPECT_EQ(dialog.CropY2, 150);
    // And the bottom-right handle never leaves the picture.
    drag(dialog.BottomRightHandle(), QPoint(900, 900), Qt::LeftButton);
    dialog.TntButtonOkClick();
    EXPECT_EQ(dialog.CropX2, 300);
    EXPECT_EQ(dialog.CropY2, 200);
}

TEST(CropDialog, NoPictureMeansCancel)
{
    TMemoryStream empty;
    TCropDialog dialog;
    dialog.PictureStream = &empty;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(RotateDialog, PreviewsStayWithinTheirCellsAndOkReportsTheTurn)
{
    struct Case {
        QSize picture, turned90;
    } cases[] = {
        {{100, 60}, {60, 100}},    // small pictures keep their size
        {{680, 340}, {85, 170}},   // wide ones fit 170 wide
        {{200, 800}, {170, 43}},   // tall ones then fit 170 high
    };
    for (const Case& c : cases) {
        TRotateDialog dialog;
        QImage img(c.picture, QImage::Format_RGB32);
        img.fill(Qt::blue);
        dialog.SetPicture(img);
        EXPECT_EQ(dialog.Form()->TntImage90->pixmap().size(), c.turned90) << c.picture.width();
        EXPECT_EQ(dialog.Form()->TntImage180->pixmap().size(), c.turned90.transposed());
    }
    TRotateDialog dialog;
    QTest::mouseClick(dialog.Form()->TntImage270, Qt::LeftButton);
    EXPECT_TRUE(dialog.Form()->TntRadioButton270->isChecked());
    dialog.TntButtonOkClick();
    EXPECT_EQ(dialog.RotateDegree, 270);
    dialog.CenterOnRect(QRect(0, 0, 1001, 700));
    EXPECT_EQ(dialog.pos(), QPoint((1001 - 649) / 2, (700 - 280) / 2));
}

TEST(PictureEffectDialog, ChoicesStoreTheirParametersAndThePreviewFollows)
{
    TMemoryStream picture = pngStream(120, 80);
    TIPictureControl block;
    block.resize(400, 300);
    block.EffectInfo().EffectType = effectSquareBorder;
    block.EffectInfo().BorderSize = 4;  // no button has it: shown as the smallest
    TPictureEffectDialog dialog;
    dialog.SetPicture(&block, &picture);
    auto* ui = dialog.Form();
    EXPECT_TRUE(ui->TntRadioButtonExtraSmall->isChecked());
    EXPECT_EQ(dialog.EffectInfo.BorderSize, 1);
    EXPECT_FALSE(ui->TntGroupBoxBorder->isHidden());

    ui->TntListBox1->setCurrentRow(0);  // "Plain"
    EXPECT_TRUE(ui->TntGroupBoxBorder->isHidden());
    EXPECT_EQ(ui->TntGroupBoxDropShadow->geometry(), QRect(112, 8, 145, 424));
    ui->TntListBox1->setCurrentRow(1);  // "Square borders"
    EXPECT_FALSE(ui->TntGroupBoxBorder->isHidden());
    EXPECT_EQ(ui->TntGroupBoxDropShadow->geometry(), QRect(112, 176, 145, 256));
    EXPECT_EQ(dialog.EffectInfo.EffectType, effectSquareBorder);

    ui->TntRadioButtonChunky->click();
    EXPECT_EQ(dialog.EffectInfo.BorderSize, 19);
    ui->TntComboBoxDropShadow->setCurrentIndex(6);  // "Hard"
    EXPECT_EQ(dialog.EffectInfo.DropShadowStyle, dssHard);
    EXPECT_EQ(dialog.EffectInfo.DropShadowIntensity, 100);
    EXPECT_FLOAT_EQ(dialog.EffectInfo.DropShadowWidth, 6.0f);

    // A burst of changes renders once, a moment after the last.
    EXPECT_TRUE(dialog.TimerRenderPreview.isActive());
    EXPECT_TRUE(ui->ImageEnViewPreview->pixmap().isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ui->ImageEnViewPreview->pixmap().isNull(); }, 2000));
    EXPECT_GT(ui->ImageEnViewPreview->pixmap().width(), 120);  // the border and shadow add to it
}

} // namespace
} // namespace kavro
