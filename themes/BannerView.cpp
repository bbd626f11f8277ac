/*
 * Shows a theme banner and lets the mouse pick and drag its layers. Painting fills the outer
 * colour, a white page frame starting at the banner's FrameTop, layers from 1 upward, the inner
 * border, and a dotted outline around CurrentLayer. A press hit-tests the layers in reverse with
 * LayerAt and records the drag. Each move emits layerMoving and calls MoveLayer, which clamps the
 * layer inside the banner area. Release emits layerMoved.
 */
#include "themes/BannerView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kavro {

TBannerView::TBannerView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ImageEnBanner"));
    setFixedSize(781, 282);
    // paintEvent fills the whole widget with the outer colour first, so Qt need not erase behind
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TBannerView::FrameRect() const
{
    return QRect(kFrameLeft, banner_ ? banner_->FrameTop : kMaxBannerHeight, kFrameWidth, 300);
}

int TBannerView::LayerAt(const QPoint& pos) const
{
    if (!banner_)
        return 0;
    // Searching from the last layer down finds the one painted on top. Layer 0 is never hit, so 0
    // means no layer.
    for (int i = banner_->LayerCount() - 1; i >= 1; --i)
        if (QRect(banner_->Layers[i].Pos, banner_->Layers[i].Size).contains(pos))
            return i;
    return 0;
}

void TBannerView::MoveLayer(int index, QPoint pos)
{
    if (!banner_ || index < 1 || index >= banner_->LayerCount())
        return;
    TBannerLayer& layer = banner_->Layers[index];
    const int right = kFrameLeft + kFrameWidth - layer.Size.width();
    const int bottom = banner_->FrameTop - layer.Size.height();
    // std::max keeps the range valid when a layer is wider or taller than the area, pinning it to
    // the left or top edge instead.
    pos.setX(std::clamp(pos.x(), kFrameLeft, std::max(kFrameLeft, right)));
    pos.setY(std::clamp(pos.y(), 0, std::max(0, bottom)));
    // An unchanged position skips the repaint.
    if (pos == layer.Pos)
        return;
    // Only the old and new places of the layer are painted again.
    const QRect old(layer.Pos, layer.Size);
    layer.Pos = pos;
    update(old.united(QRect(layer.Pos, layer.Size)));
}

void TBannerView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    const QColor outer = banner_ ? TColorToQColor(banner_->Colors.OuterBorder) : QColor(Qt::white);
    p.fillRect(rect(), outer);
    if (!banner_)
        return;
    const QRect frame = FrameRect();
    p.fillRect(frame, Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 1; i < banner_->LayerCount(); ++i) {
        const TBannerLayer& layer = banner_->Layers[i];
        const QRect target(layer.Pos, layer.Size);
        // Layers outside the repainted region are skipped, as MoveLayer only invalidates the old
        // and new places.
        if (!layer.Bitmap.isNull() && event->region().intersects(target))
            p.drawImage(target, layer.Bitmap);
    }
    p.setPen(TColorToQColor(banner_->Colors.InnerBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    if (CurrentLayer >= 1 && CurrentLayer < banner_->LayerCount()) {
        const TBannerLayer& layer = banner_->Layers[CurrentLayer];
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        p.drawRect(QRect(layer.Pos, layer.Size).adjusted(0, 0, -1, -1));
    }
}

void TBannerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !banner_)
        return;
    const QPoint pos = event->position().toPoint();
    const int index = LayerAt(pos);
    if (index == 0) {
        if (FrameRect().contains(pos))
            emit framePressed();
        return;
    }
    // Zero in dragging_ means no drag, which works because LayerAt never picks layer 0.
    dragging_ = index;
    // Keeping the pointer's offset makes the layer move without jumping to the cursor.
    grab_ = pos - banner_->Layers[index].Pos;
    emit layerSelected(index);
}

void TBannerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    emit layerMoving(dragging_);
    MoveLayer(dragging_, event->position().toPoint() - grab_);
}

void TBannerView::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragging_)
        return;
    const int index = dragging_;
    // The drag is cleared before the signal, so handlers already see it ended.
    dragging_ = 0;
    emit layerMoved(index);
}

} // namespace kavro
