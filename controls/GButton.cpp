/*
 * Paints a custom push button. DoDrawFace draws the face and border, then DoDrawText draws the
 * glyph and caption, each inside its own save/restore so pen and brush changes stay inside one
 * step. The widget is masked to ShapeRegion, which is rebuilt on shape, border-size, rounding and
 * size changes. With animation on, a click starts a timer whose ticks switch the face between the
 * invert and face colours, then call OnClickAnimation. TwoStateGlyph builds the normal/disabled
 * strip that glyphCell cuts apart again.
 */
#include "controls/GButton.h"

#include "controls/FlatPanel.h"
#include "controls/TrimWideString.h"

#include <QEvent>
#include <QPainter>

namespace kavro {

TGButton::TGButton(QWidget* owner)
    : QPushButton(owner), colorFace_(palette().color(QPalette::Button))
{
    animationTimer_.setInterval(kAnimationInterval);
    connect(&animationTimer_, &QTimer::timeout, this, &TGButton::animationTick);
    // Each click restarts the count at kAnimationSteps, even while an animation is already
    // running.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (animationEnabled_) {
            animationSteps_ = kAnimationSteps;
            animationTimer_.start();
        }
    });
    updateRegion();
}

void TGButton::SetCaption(const QStringList& lines)
{
    caption_ = lines;
    update();
}

QString TGButton::CaptionText() const
{
    return TrimWideString(caption_.join(u'\n'));
}

void TGButton::SetBorderColor(const QColor& value)
{
    if (value == borderColor_)
        return;
    borderColor_ = value;
    update();
}

void TGButton::SetColorFace(const QColor& value)
{
    if (value == colorFace_)
        return;
    colorFace_ = value;
    update();
}

void TGButton::SetColorInvert(const QColor& value)
{
    if (value == colorInvert_)
        return;
    colorInvert_ = value;
    update();
}

void TGButton::SetShape(TButtonShape value)
{
    if (value == shape_)
        return;
    shape_ = value;
    updateRegion();
}

void TGButton::SetGlyph(const QImage& value)
{
    glyph_ = value;
    // The number of cells is how many squares fit across. Example: a 32×16 strip holds 2 cells; a
    // null or zero-height image holds none.
    numGlyph_ = (glyph_.isNull() || glyph_.height() <= 0) ? 0 : glyph_.width() / glyph_.height();
    update();
}

void TGButton::SetSpacing(int value)
{
    if (value == spacing_)
        return;
    spacing_ = value;
    update();
}

void TGButton::SetMouseOverAction(TMouseOverAction value)
{
    if (value == mouseOverAction_)
        return;
    mouseOverAction_ = value;
    update();
}

void TGButton::SetBorderSize(int value)
{
    // A value below 1 becomes 1 before the comparison, so SetBorderSize(0) does nothing when the
    // size is already 1.
    value = std::max(value, 1);
    if (value == borderSize_)
        return;
    borderSize_ = value;
    updateRegion();
}

void TGButton::SetRoundingSize(int value)
{
    if (value == roundingSize_)
        return;
    roundingSize_ = value;
    updateRegion();
}

QRegion TGButton::ShapeRegion() const
{
    const QRect all(0, 0, width(), height());
    switch (shape_) {
    case bshRoundRect: return RoundRectRegion(all, roundingSize_);
    case bshCircle: return QRegion(all, QRegion::Ellipse);
    case bshRect: break;
    }
    return QRegion(all);
}

void TGButton::updateRegion()
{
    setMask(ShapeRegion());
    update();
}

void TGButton::StopAnimation()
{
    animationTimer_.stop();
    update();
}

void TGButton::animationTick()
{
    // A button hidden during the animation stops its timer without OnClickAnimation firing.
    if (!isVisible()) {
        animationTimer_.stop();
        return;
    }
    // Steps count down from 4, so the ticks show invert, face, invert, face; the last colour shown
    // is the face colour.
    animatedColor_ = (animationSteps_ % 2 != 0) ? colorFace_ : colorInvert_;
    // repaint() paints at once instead of queuing, so each colour is shown for its own step.
    repaint();
    if (--animationSteps_ <= 0) {
        animationSteps_ = 0;
        animationTimer_.stop();
        if (OnClickAnimation)
            OnClickAnimation(this);
    }
}

QImage TGButton::glyphCell() const
{
    if (glyph_.isNull() || numGlyph_ <= 0)
        return {};
    QImage cell;
    if (numGlyph_ == 1) {
        cell = glyph_;
    } else {
        const int cellWidth = glyph_.width() / numGlyph_;
        // Cell 0 is used when enabled and cell 1 when disabled. Example: a 48×16 strip of 3 cells
        // gives 16-pixel cells, and a disabled button copies x 16..31.
        cell = glyph_.copy((isEnabled() ? 0 : 1) * cellWidth, 0, cellWidth, glyph_.height());
    }
    if (glyphTransparent_) {
        // The strip's bottom-left colour is its transparent colour. Only
        // that very pixel value is taken out, alpha included: the transparent
        // corner of a glyph with an alpha channel must not take its black
        // strokes with it.
        const QRgb key = glyph_.pixel(0, glyph_.height() - 1);
        // The conversion makes each pixel a 32-bit QRgb that can be compared with the key and set
        // to fully transparent.
        cell = cell.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < cell.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
            for (int x = 0; x < cell.width(); ++x)
                if (line[x] == key)
                    line[x] = 0;
        }
    }
    return cell;
}

void TGButton::DoDrawFace(QPainter& painter, bool hot)
{
    // The animated colour is used only while the timer runs; after StopAnimation the stored face
    // colour returns.
    const QColor face = animationTimer_.isActive() ? animatedColor_ : colorFace_;
    const int w = width(), h = height();
    // With moaShowBorder and no mouse over the button, only the face is filled, with no border or
    // outline; the mask still trims the corners.
    if (mouseOverAction_ == moaShowBorder && !hot) {
        painter.fillRect(0, 0, w, h, face);
        return;
    }
    QPen pen(borderColor_);
    pen.setWidth(borderSize_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(face);
    // The pen runs inside the face.
    const qreal half = borderSize_ / 2.0;
    const QRectF r = QRectF(0, 0, w, h).adjusted(half, half, -half, -half);
    switch (shape_) {
    case bshRect: painter.drawRect(r); break;
    // Qt's rounded rectangle takes radii, so the corner diameter is halved.
    case bshRoundRect: painter.drawRoundedRect(r, roundingSize_ / 2.0, roundingSize_ / 2.0); break;
    case bshCircle: painter.drawEllipse(r); break;
    }
}

void TGButton::DoDrawText(QPainter& painter)
{
    const int cw = width(), ch = height();
    const QString text = CaptionText();
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font());
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The text is measured with the same flags and the full button size used for drawing, so the
    // wrapping matches.
    const QRect measured = painter.fontMetrics().boundingRect(QRect(0, 0, cw, ch), flags, text);
    // An empty caption takes no room, so a glyph on its own is centred vertically.
    const int tw = text.isEmpty() ? 0 : measured.width();
    const int th = text.isEmpty() ? 0 : measured.height();
    int left = (cw - tw) / 2;
    int top = (ch - th) / 2;
    if (!glyph_.isNull()) {
        const int gh = glyph_.height();
        // Glyph, spacing and text are centred as one column, and top is where the text starts.
        // Example: height 60, glyph 16, spacing 4 and text 20 give (60-40)/2 = 10, so the glyph is
        // drawn at 10 and the text at 30.
        top = (ch - (gh + th + spacing_)) / 2 + gh + spacing_;
        const QImage cell = glyphCell();
        if (!cell.isNull())
            painter.drawImage(QPoint((cw - cell.width()) / 2, top - gh - spacing_), cell);
    }
    const QRect textRect(left, top, tw, th);
    // TextDontClip lets the text run past the measured rectangle without being cut.
    const int drawFlags = flags | Qt::TextDontClip;
    if (!isEnabled()) {
        // The back colour is drawn one pixel down and one pixel right (two for a bold font), then
        // the front colour is drawn over it.
        const int shift = font().bold() ? 2 : 1;
        painter.setPen(colorDisabledTextBack_);
        painter.drawText(textRect.translated(shift, 1), drawFlags, text);
        painter.setPen(colorDisabledTextFront_);
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    painter.drawText(textRect, drawFlags, text);
}

void TGButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    DoDrawFace(painter, mouseOver_);
    painter.restore();
    painter.save();
    DoDrawText(painter);
    painter.restore();
}

void TGButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    updateRegion();
}

void TGButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // Font and enabled changes alter the text size and which glyph cell is used, so the button is
    // repainted.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        update();
}

void TGButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // paintEvent passes this flag to DoDrawFace as `hot`.
    mouseOver_ = true;
    update();
}

void TGButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    mouseOver_ = false;
    update();
}

void TGButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A fast second click is a click of its own.
    mousePressEvent(event);
}

// The strip is twice the picture's width: the left half is the picture in ARGB32, and the right
// half is a grey copy that keeps each pixel's alpha. Example: a 16×16 picture gives a 32×16 strip,
// which SetGlyph reads as 2 cells.
QImage TwoStateGlyph(const QImage& glyph)
{
    if (glyph.isNull())
        return {};
    const QImage normal = glyph.convertToFormat(QImage::Format_ARGB32);
    const int w = normal.width(), h = normal.height();
    QImage strip(2 * w, h, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(normal.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < w; ++x) {
            to[x] = from[x];
            // Grey, lighter than the picture and without its colours, in
            // the same shape.
            const int grey = 110 + qGray(from[x]) * 45 / 100;
            to[w + x] = qRgba(grey, grey, grey, qAlpha(from[x]));
        }
    }
    return strip;
}

} // namespace kavro
