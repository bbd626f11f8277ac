/*
 * Draws a flat filled panel whose shape is a rectangle, a rounded rectangle or an ellipse. Setters
 * return early when the value is unchanged. The shape and rounding setters rebuild the widget mask
 * through updateRegion, while the colour and border setters only repaint. A paint fills the face,
 * then calls OnPaint while Canvas() points at the live painter, then draws the border frame, so
 * anything the owner draws lies under the frame.
 */
#include "controls/FlatPanel.h"

#include <QPainter>

#include <algorithm>

namespace kavro {

// The result is the union of two bands and four corner ellipses. Example: a 100×40 rect with
// rounding 20 gives d=20 and r=10. The bands span x 10..89 and y 10..29, and the ellipses sit at
// (0,0), (80,0), (0,20) and (80,20).
QRegion RoundRectRegion(const QRect& rect, int rounding)
{
    // The diameter is kept between 0 and the shorter side; below 2 there is nothing to round, so
    // the plain rectangle is returned.
    const int d = std::clamp(rounding, 0, std::min(rect.width(), rect.height()));
    if (d < 2)
        return QRegion(rect);
    const int r = d / 2;
    QRegion region(rect.adjusted(r, 0, -r, 0));
    region += QRegion(rect.adjusted(0, r, 0, -r));
    const int right = rect.x() + rect.width() - d, bottom = rect.y() + rect.height() - d;
    region += QRegion(rect.x(), rect.y(), d, d, QRegion::Ellipse);
    region += QRegion(right, rect.y(), d, d, QRegion::Ellipse);
    region += QRegion(rect.x(), bottom, d, d, QRegion::Ellipse);
    region += QRegion(right, bottom, d, d, QRegion::Ellipse);
    return region;
}

// A pixel stays in the eroded region only if the pixels `width` to either side and `height` above
// and below are inside too. Example: a 10×10 square with sizes of 1 erodes to its 8×8 interior,
// leaving a one-pixel ring. When both sizes are zero or less the frame is empty.
QRegion FrameRegion(const QRegion& region, int width, int height)
{
    if (width <= 0 && height <= 0)
        return {};
    // What stays when the region is eroded by the frame's size.
    QRegion inner = region;
    inner &= region.translated(width, 0);
    inner &= region.translated(-width, 0);
    inner &= region.translated(0, height);
    inner &= region.translated(0, -height);
    return region - inner;
}

TFlatPanel::TFlatPanel(QWidget* owner) : QWidget(owner), color_(palette().color(QPalette::Window))
{
    // The face covers every pixel of the shape: no background is erased.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The mask is set from the initial size, so even the first paint is cut to the shape.
    updateRegion();
}

void TFlatPanel::SetBorderStyle(TIBorderStyle value)
{
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    update();
}

void TFlatPanel::SetBorderColor(const QColor& value)
{
    if (value == borderColor_)
        return;
    borderColor_ = value;
    update();
}

void TFlatPanel::SetBorderWidth(int value)
{
    if (value == borderWidth_)
        return;
    borderWidth_ = value;
    update();
}

void TFlatPanel::SetPanelShape(TIPanelShape value)
{
    if (value == panelShape_)
        return;
    panelShape_ = value;
    updateRegion();
}

void TFlatPanel::SetRoundingSize(int value)
{
    if (value == roundingSize_)
        return;
    roundingSize_ = value;
    updateRegion();
}

void TFlatPanel::SetColor(const QColor& value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

QRegion TFlatPanel::ShapeRegion() const
{
    const int w = width(), h = height();
    switch (panelShape_) {
    case ipsRoundRect: return RoundRectRegion(QRect(0, 0, w + 1, h + 1), roundingSize_);
    case ipsCircle: return QRegion(0, 0, w + 1, h + 1, QRegion::Ellipse);
    case ipsRect: break;
    }
    return QRegion(0, 0, w, h);
}

void TFlatPanel::updateRegion()
{
    // Qt neither shows nor sends mouse input to the parts outside the mask, so the cut-off corners
    // are not drawn and not clickable.
    setMask(ShapeRegion());
    update();
}

void TFlatPanel::DrawFace(QPainter& painter)
{
    painter.save();
    painter.setClipRegion(ShapeRegion());
    painter.fillRect(rect(), color_);
    painter.restore();
}

void TFlatPanel::DrawBorder(QPainter& painter)
{
    painter.save();
    // Framed as it shows: the shape reaches one pixel past the panel.
    painter.setClipRegion(FrameRegion(ShapeRegion() & rect(), borderWidth_, borderWidth_));
    painter.fillRect(rect(), borderColor_);
    painter.restore();
}

void TFlatPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawFace(painter);
    // Canvas() is valid only during the OnPaint call, because the painter lives on this stack
    // frame.
    canvas_ = &painter;
    if (OnPaint)
        OnPaint(this);
    canvas_ = nullptr;
    DrawBorder(painter);
}

void TFlatPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The shape depends on the size, so every resize rebuilds the mask.
    updateRegion();
}

void TFlatPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TFlatPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

} // namespace kavro
