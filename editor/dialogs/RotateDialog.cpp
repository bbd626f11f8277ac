/*
 * Shows a picture turned by 90, 180 and 270 degrees in three small previews, and lets the user
 * pick a turn by its radio button or by clicking its preview. SetPicture scales the picture to fit
 * the preview size, then rotates it three times. Mouse presses on the preview images reach
 * eventFilter, which checks the matching button. OK copies the checked button into RotateDegree
 * before accepting.
 */
#include "editor/dialogs/RotateDialog.h"

#include "platform/picture/PictureHelpers.h"
#include "platform/picture/PictureOps.h"
#include "platform/picture/Resample.h"

#include "ui_RotateDialog.h"

#include <QMouseEvent>

#include <algorithm>

namespace kavro {

namespace {
// This is the largest width and height of a preview. The bound is square, so it holds after a
// quarter turn too.
constexpr int kPreviewMax = 170;
}

TRotateDialog::TRotateDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TRotateDialog>())
{
    ui_->setupUi(this);
    setFixedSize(649, 280);
    // The three preview images report their events to this dialog's eventFilter.
    for (QWidget* image : {static_cast<QWidget*>(ui_->TntImage90), static_cast<QWidget*>(ui_->TntImage180),
                           static_cast<QWidget*>(ui_->TntImage270)})
        image->installEventFilter(this);
    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &TRotateDialog::TntButtonOkClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRotateDialog::~TRotateDialog() = default;

void TRotateDialog::CenterOnRect(const QRect& rect)
{
    // For example, a rect at left 100 with width 800 and a 649-wide dialog gives x = 100 + 151 / 2
    // = 175.
    move(rect.left() + (rect.width() - width()) / 2, rect.top() + (rect.height() - height()) / 2);
}

void TRotateDialog::SetPicture(const QImage& bitmap)
{
    // A null or empty picture returns at once, and the previews keep what they showed.
    if (bitmap.isNull() || bitmap.width() < 1 || bitmap.height() < 1)
        return;
    QImage small = bitmap.convertToFormat(QImage::Format_RGB32);
    // Width is fitted first, then height, keeping the aspect ratio. For example, 340 x 200 becomes
    // 170 x 100, and 200 x 400 becomes 85 x 170. The max with 1 keeps a very thin picture at least
    // one pixel across.
    if (small.width() > kPreviewMax)
        small = ResamplePicture(small, kPreviewMax,
                                std::max(MulDiv(small.height(), kPreviewMax, small.width()), 1),
                                TResampleFilter::Lanczos3);
    if (small.height() > kPreviewMax)
        small = ResamplePicture(small, std::max(MulDiv(small.width(), kPreviewMax, small.height()), 1),
                                kPreviewMax, TResampleFilter::Lanczos3);
    // The same direction the renderer turns a picture by its rotation.
    ui_->TntImage90->setPixmap(QPixmap::fromImage(RotatePicture(small, -90, false, Qt::white)));
    ui_->TntImage180->setPixmap(QPixmap::fromImage(RotatePicture(small, -180, false, Qt::white)));
    ui_->TntImage270->setPixmap(QPixmap::fromImage(RotatePicture(small, -270, false, Qt::white)));
}

void TRotateDialog::TntImage90Click()
{
    ui_->TntRadioButton90->setChecked(true);
    ui_->TntRadioButton90->setFocus();
}

void TRotateDialog::TntImage180Click()
{
    ui_->TntRadioButton180->setChecked(true);
    ui_->TntRadioButton180->setFocus();
}

void TRotateDialog::TntImage270Click()
{
    ui_->TntRadioButton270->setChecked(true);
    ui_->TntRadioButton270->setFocus();
}

void TRotateDialog::TntButtonOkClick()
{
    // With no button checked, RotateDegree keeps its earlier value.
    if (ui_->TntRadioButton90->isChecked())
        RotateDegree = 90;
    else if (ui_->TntRadioButton180->isChecked())
        RotateDegree = 180;
    else if (ui_->TntRadioButton270->isChecked())
        RotateDegree = 270;
    accept();
}

bool TRotateDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui_->TntImage90)
            TntImage90Click();
        else if (watched == ui_->TntImage180)
            TntImage180Click();
        else if (watched == ui_->TntImage270)
            TntImage270Click();
    }
    // The press is passed on rather than consumed.
    return QDialog::eventFilter(watched, event);
}

} // namespace kavro
