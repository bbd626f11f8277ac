/*
 * Builds a white canvas inside the form's scroll box, holding the picture label, a mask widget and
 * two handle labels. The picture sits kMargin pixels in from the canvas edge, so a canvas position
 * minus the image's position gives a picture pixel. On the first show, FormShow reads
 * PictureStream, flattens any transparency and turns CropX to CropY2 into outline_, the crop in
 * canvas coordinates; if loading fails the dialog rejects. The event filter drives handle drags
 * through press, move and release, which move the handles and rebuild outline_. OK turns the
 * handle positions back into CropX to CropY2.
 */
#include "editor/dialogs/CropDialog.h"

#include "controls/IScrollBox.h"
#include "model/PictureEffect.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureOps.h"

#include "ui_CropDialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace kavro {

namespace {

constexpr int kMargin = 30;      // white space around the picture
constexpr int kHandleSize = 27;

// A corner marker pointing at the crop rectangle's corner it holds.
QPixmap handlePicture(bool topLeft)
{
    QPixmap pixmap(kHandleSize, kHandleSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x33, 0x66, 0xCC));
    // e is the last pixel index. The top-left handle's L shape hugs its own bottom-right corner,
    // which touches the outline, and the other handle's shape hugs its top-left corner.
    const int e = kHandleSize - 1;
    QPolygon corner;
    if (topLeft)
        corner << QPoint(e, e) << QPoint(e - 18, e) << QPoint(e - 18, e - 6) << QPoint(e - 6, e - 6)
               << QPoint(e - 6, e - 18) << QPoint(e, e - 18);
    else
        corner << QPoint(0, 0) << QPoint(18, 0) << QPoint(18, 6) << QPoint(6, 6) << QPoint(6, 18)
               << QPoint(0, 18);
    p.drawPolygon(corner);
    return pixmap;
}

// Whites out the picture outside the outline and draws the outline dotted,
// so it shows on any picture. It lies over the picture and passes the mouse
// through.
class TCropMask : public QWidget {
public:
    TCropMask(QWidget* parent, const TCropDialog& dialog) : QWidget(parent), dialog_(dialog)
    {
        // The mask spans the whole canvas; letting mouse events pass through keeps the scroll
        // box's wheel handling working beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect o = dialog_.Outline();
        const QLabel* image = dialog_.Image();
        if (!image)
            return;
        QPainter p(this);
        // Four white bands cover the picture outside the outline: a full-height strip on the left,
        // a band above, a full-height strip on the right and a band below. normalized() keeps a
        // band valid when the outline touches the picture's edge.
        if (dialog_.MaskShown()) {
            const int right = image->x() + image->width();
            const int bottom = image->y() + image->height();
            const int ol = o.left(), ot = o.top(), oRight = o.left() + o.width(),
                      oBottom = o.top() + o.height();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRect(QPoint(image->x(), image->y()), QPoint(ol, bottom)).normalized());
            p.drawRect(QRect(QPoint(ol, image->y()), QPoint(oRight, ot)).normalized());
            p.drawRect(QRect(QPoint(oRight, image->y()), QPoint(right, bottom)).normalized());
            p.drawRect(QRect(QPoint(ol, oBottom), QPoint(oRight, bottom)).normalized());
        }
        p.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen draws a rectangle one pixel wider and taller than the rectangle itself, so
        // shrinking it by one keeps the line inside the outline.
        p.drawRect(o.adjusted(0, 0, -1, -1));
    }

private:
    const TCropDialog& dialog_;
};

} // namespace

TCropDialog::TCropDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TCropDialog>())
{
    ui_->setupUi(this);
    setFixedSize(788, 551);
    QPalette white = ui_->IScrollBox1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui_->IScrollBox1->setPalette(white);
    ui_->IScrollBox1->setAutoFillBackground(true);
    // The viewport's wheel events come to eventFilter, which scrolls the box vertically.
    ui_->IScrollBox1->viewport()->installEventFilter(this);

    // After setWidget the scroll box owns the canvas, and the canvas owns the labels and the mask.
    canvas_ = new QWidget;
    canvas_->setAutoFillBackground(true);
    canvas_->setPalette(white);
    image_ = new QLabel(canvas_);
    image_->setObjectName(QStringLiteral("TntImageOriginal"));
    mask_ = new TCropMask(canvas_, *this);
    mask_->setObjectName(QStringLiteral("TntPaintBox1"));
    topLeft_ = new QLabel(canvas_);
    topLeft_->setObjectName(QStringLiteral("TntImageTopLeft"));
    bottomRight_ = new QLabel(canvas_);
    bottomRight_->setObjectName(QStringLiteral("TntImageBottomRight"));
    for (QLabel* handle : {topLeft_, bottomRight_}) {
        handle->setFixedSize(kHandleSize, kHandleSize);
        handle->setPixmap(handlePicture(handle == topLeft_));
        handle->setCursor(Qt::SizeFDiagCursor);
        // The handles' mouse events reach eventFilter, which turns them into drags.
        handle->installEventFilter(this);
        // The handles stay hidden until a picture has loaded, and TntButtonOkClick checks this
        // before reading them.
        handle->hide();
    }
    ui_->IScrollBox1->setWidget(canvas_);

    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &TCropDialog::TntButtonOkClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TCropDialog::~TCropDialog() = default;

void TCropDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // loaded_ limits loading to the first show. On failure the reject is queued with a zero timer,
    // so it runs after the show has finished instead of inside showEvent.
    if (!loaded_ && !FormShow())
        QTimer::singleShot(0, this, &QDialog::reject);
}

bool TCropDialog::FormShow()
{
    // loaded_ is set before any check, so a failed load is not retried on a later show.
    loaded_ = true;
    if (!PictureStream || PictureStream->GetSize() <= 0)
        return false;
    const int64_t size = PictureStream->GetSize();
    // A QByteArray is allocated here with an int-sized length, so a stream larger than INT_MAX is
    // refused.
    if (size > INT_MAX)
        return false;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    PictureStream->SetPosition(0);
    // A short read counts as a failed load.
    if (PictureStream->Read(bytes.data(), size) != size)
        return false;
    QImage picture = LoadPicture(bytes);
    if (picture.isNull())
        return false;
    if (HasAlpha(picture))
        picture = RemoveAlpha(picture, TColorToQColor(BackgroundColor));

    image_->setPixmap(QPixmap::fromImage(picture));
    // The picture is placed at the margin, and the canvas adds the margin on every side; a 400x300
    // picture gives a 460x360 canvas with the image at (30,30).
    image_->setGeometry(kMargin, kMargin, picture.width(), picture.height());
    canvas_->resize(picture.width() + 2 * kMargin, picture.height() + 2 * kMargin);
    mask_->setGeometry(canvas_->rect());

    // An empty or inverted rectangle (the whole-picture values -1 among
    // them) means the whole picture; the rest is held to the picture.
    if (CropX2 - CropX < 1 || CropY2 - CropY < 1) {
        CropX = 0;
        CropY = 0;
        CropX2 = picture.width();
        CropY2 = picture.height();
    }
    const QRect crop = ClampCrop(QRect(QPoint(CropX, CropY), QSize(CropX2 - CropX, CropY2 - CropY)),
                                 picture.size());
    // When clamping leaves an empty rectangle, the whole picture is outlined instead.
    outline_ = crop.isEmpty() ? QRect(0, 0, picture.width(), picture.height()) : crop;
    // From here on, outline_ is in canvas coordinates.
    outline_.translate(kMargin, kMargin);
    placeHandles();
    topLeft_->show();
    bottomRight_->show();
    // Keeps the handles above the picture and the mask.
    topLeft_->raise();
    bottomRight_->raise();
    // Scrolls the box so the bottom-right handle, and with it the outline's far corner, can be
    // seen.
    ui_->IScrollBox1->ensureWidgetVisible(bottomRight_, 0, 0);
    return true;
}

void TCropDialog::placeHandles()
{
    // The top-left handle sits wholly above and left of the outline, and the bottom-right handle's
    // own corner sits on the outline's exclusive corner. For an outline at (30,30) sized 400x300,
    // the handles go to (3,3) and (430,330).
    topLeft_->move(outline_.left() - kHandleSize, outline_.top() - kHandleSize);
    bottomRight_->move(outline_.left() + outline_.width(), outline_.top() + outline_.height());
    mask_->update();
}

void TCropDialog::handlePress(QLabel* handle, const QPoint& inHandle)
{
    dragging_ = handle;
    // The press point inside the handle is kept, so the handle stays gripped at that point instead
    // of jumping to the mouse.
    dragOffset_ = inHandle;
    // The white mask is hidden while dragging, but the dotted outline is still drawn.
    maskShown_ = false;
    mask_->update();
}

void TCropDialog::handleMove(const QPoint& canvasPos)
{
    const QRect picture = image_->geometry();
    QPoint pos = canvasPos - dragOffset_;
    if (dragging_ == topLeft_) {
        // Its inner corner stays between the picture's top-left corner and
        // the other handle's corner, so the crop can become empty but never
        // inverted.
        QPoint corner = pos + QPoint(kHandleSize, kHandleSize);
        // std::max keeps clamp's upper bound no lower than its lower bound, which std::clamp
        // requires.
        corner.setX(std::clamp(corner.x(), picture.left(), std::max(picture.left(), bottomRight_->x())));
        corner.setY(std::clamp(corner.y(), picture.top(), std::max(picture.top(), bottomRight_->y())));
        topLeft_->move(corner - QPoint(kHandleSize, kHandleSize));
    } else {
        const int minX = topLeft_->x() + kHandleSize, minY = topLeft_->y() + kHandleSize;
        // The bottom-right handle's corner is the exclusive corner of the crop, held between the
        // top-left handle's inner corner and the picture's right and bottom edges. With the
        // picture at (30,30) sized 400x300, it can go no further than (430,330).
        pos.setX(std::clamp(pos.x(), minX, std::max(minX, picture.left() + picture.width())));
        pos.setY(std::clamp(pos.y(), minY, std::max(minY, picture.top() + picture.height())));
        bottomRight_->move(pos);
    }
    const QPoint a = topLeft_->pos() + QPoint(kHandleSize, kHandleSize);
    const QPoint b = bottomRight_->pos();
    // Both corners rebuild the outline; when the corners meet, its width or height is zero.
    outline_ = QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
    // placeHandles moves both handles back onto the new outline and repaints the mask.
    placeHandles();
}

void TCropDialog::handleRelease()
{
    dragging_ = nullptr;
    maskShown_ = true;
    mask_->update();
}

bool TCropDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->IScrollBox1->viewport() && event->type() == QEvent::Wheel) {
        QScrollBar* bar = ui_->IScrollBox1->verticalScrollBar();
        // The wheel is consumed and scrolls the box vertically by the raw angle delta.
        bar->setValue(bar->value() - static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    // qobject_cast yields null for objects that aren't labels, and null matches neither handle.
    auto* handle = qobject_cast<QLabel*>(watched);
    if (handle != topLeft_ && handle != bottomRight_)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The top-left handle answers the left button only, the other any.
        if (handle == topLeft_ && mouse->button() != Qt::LeftButton)
            return true;
        // The press position is in the handle's own coordinates, which is the grip offset
        // handleMove subtracts.
        handlePress(handle, mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        // Only the handle that was pressed follows the mouse, and its moves are mapped into canvas
        // coordinates first.
        if (dragging_ == handle)
            handleMove(handle->mapTo(canvas_, static_cast<QMouseEvent*>(event)->position().toPoint()));
        // Handle mouse events are consumed whether or not a drag is under way.
        return true;
    case QEvent::MouseButtonRelease:
        if (dragging_ == handle)
            handleRelease();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TCropDialog::TntButtonOkClick()
{
    // If nothing loaded, the Crop fields keep the caller's values. Otherwise, handles at (3,3) and
    // (430,330) on an image at (30,30) give 0, 0, 400 and 300.
    if (loaded_ && topLeft_->isVisibleTo(this)) {
        CropX = topLeft_->x() + kHandleSize - image_->x();
        CropY = topLeft_->y() + kHandleSize - image_->y();
        CropX2 = bottomRight_->x() - image_->x();
        CropY2 = bottomRight_->y() - image_->y();
    }
    accept();
}

} // namespace kavro
