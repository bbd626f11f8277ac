/*
 * Paints a page card widget: a face filled with the shape's brush, then a title band in a larger
 * font cut to one line, then the summary word-wrapped by WrapAndElide below it, and last an
 * outline. Setters store a value and call update(), most of them returning early on an equal
 * value, so every visible change goes through paintEvent. The face, the band and the outline all
 * start from shapeRect, which insets the client rectangle by half the pen. Enter and leave events
 * flip mouseOver_, which switches the outline to the highlight pen, and then call the optional
 * callbacks.
 */
#include "controls/PageSummary.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace kavro {

QStringList WrapAndElide(const QString& text, const QFont& font, const QRect& rect)
{
    QStringList lines;
    // A zero or negative size gives an empty list, so nothing is drawn and no layout is built.
    if (rect.width() <= 0 || rect.height() <= 0)
        return lines;
    const QFontMetrics metrics(font);
    // Counts the lines that fit whole: a 50 px high rect with 17 px line spacing gives 2. A rect
    // lower than one line still gets 1, and the inner max guards a zero spacing.
    const int maxLines = std::max(rect.height() / std::max(metrics.lineSpacing(), 1), 1);
    QTextLayout layout(text, font);
    QTextOption option;
    // Words with no break point are cut anywhere, so no laid-out line is wider than the rect.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        if (lines.size() == maxLines - 1) {
            // The last line that fits takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, rect.width());
            break;
        }
        // Each earlier line is cut from the original text by the layout's start and length, with
        // the space or break at its end trimmed.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

TPageSummary::TPageSummary(QWidget* owner)
    : QWidget(owner), titleBackColor_(palette().color(QPalette::ToolTipBase)),
      pen_(Qt::black), brush_(Qt::white)
{
    // The title font is copied from the inherited font before setFont below changes it, so the
    // title keeps the inherited family at 18 px while the body uses 14 px.
    titleFont_ = font();
    titleFont_.setPixelSize(18);
    titleFontColor_ = palette().color(QPalette::WindowText);
    QFont own = font();
    own.setPixelSize(14);
    setFont(own);
    setAttribute(Qt::WA_Hover);
}

void TPageSummary::SetTitle(const QString& value)
{
    // Equal values return early so an unchanged setting causes no repaint; the title font and both
    // pen setters have no such check and repaint every time.
    if (value == title_)
        return;
    title_ = value;
    update();
}

void TPageSummary::SetSummary(const QString& value)
{
    if (value == summary_)
        return;
    summary_ = value;
    update();
}

void TPageSummary::SetTitleFont(const QFont& value)
{
    titleFont_ = value;
    update();
}

void TPageSummary::SetHighlightPen(const QPen& value)
{
    highlightPen_ = value;
    update();
}

void TPageSummary::SetTitleBackColor(const QColor& value)
{
    if (value == titleBackColor_)
        return;
    titleBackColor_ = value;
    update();
}

void TPageSummary::SetPadding(int value)
{
    if (value == padding_)
        return;
    padding_ = value;
    update();
}

void TPageSummary::SetRounding(int value)
{
    if (value == rounding_)
        return;
    rounding_ = value;
    update();
}

void TPageSummary::SetSelected(bool value)
{
    if (value == selected_)
        return;
    selected_ = value;
    update();
}

void TPageSummary::SetShape(TShapeType value)
{
    if (value == shape_)
        return;
    shape_ = value;
    update();
}

void TPageSummary::SetPen(const QPen& value)
{
    pen_ = value;
    update();
}

int TPageSummary::TitleBandHeight() const
{
    // A font set in points reports pixelSize -1, so the metrics height is used instead; pixel size
    // 18 with padding 4 gives a 26 px band.
    const int height = titleFont_.pixelSize() > 0 ? titleFont_.pixelSize()
                                                  : QFontMetrics(titleFont_).height();
    return std::abs(height) + 2 * padding_;
}

QRect TPageSummary::shapeRect() const
{
    // A pen of width 0 counts as 1. Odd widths inset by width/2 on every side, while even widths
    // push right and bottom back out by one: on a 100 px widget, width 3 gives left 1 and width
    // 98, and width 2 gives left 1 and width 99.
    const int pw = std::max(pen_.width(), 1);
    int left = pw / 2, top = pw / 2, right = width() - pw / 2, bottom = height() - pw / 2;
    if (pw % 2 == 0) {
        ++right;
        ++bottom;
    }
    return QRect(left, top, right - left, bottom - top);
}

void TPageSummary::drawShape(QPainter& painter, const QRectF& rect) const
{
    // Square and circle draw like rectangle and ellipse over the whole rect; a rounded rect uses
    // half of rounding_ as both radii.
    switch (shape_) {
    case stRectangle:
    case stSquare: painter.drawRect(rect); break;
    case stRoundRect: painter.drawRoundedRect(rect, rounding_ / 2.0, rounding_ / 2.0); break;
    case stEllipse:
    case stCircle: painter.drawEllipse(rect); break;
    case stRoundSquare: break;
    }
}

void TPageSummary::DrawFace(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush_);
    drawShape(painter, QRectF(shapeRect()));
}

void TPageSummary::DrawBorder(QPainter& painter)
{
    painter.setBrush(Qt::NoBrush);
    // The highlight pen is used whenever the card is selected or hovered, and its width, not
    // pen_'s, sets the inset below.
    QPen pen = (selected_ || mouseOver_) ? highlightPen_ : pen_;
    painter.setPen(pen);
    // The pen runs inside the shape's rectangle.
    const qreal half = std::max(pen.width(), 1) / 2.0;
    // A 4 px pen is drawn on a path 2 px in, so its stroke, centred on the path, ends at the
    // rect's edge.
    drawShape(painter, QRectF(shapeRect()).adjusted(half, half, -half, -half));
}

void TPageSummary::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    DrawFace(painter);

    // Title band, its lower corners square.
    const QRect r = shapeRect();
    const int pw = std::max(pen_.width(), 1);
    const int band = TitleBandHeight();
    // A selected card takes the palette's highlight colours for band and title in place of
    // titleBackColor_ and titleFontColor_.
    const QColor back = selected_ ? palette().color(QPalette::Highlight) : titleBackColor_;
    const QColor ink = selected_ ? palette().color(QPalette::HighlightedText) : titleFontColor_;
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    // The band runs from the shape's top to y = band, counted from the widget's top, with all four
    // corners rounded.
    painter.drawRoundedRect(QRect(QPoint(r.left(), r.top()), QPoint(r.right() + 1, band)),
                            rounding_ / 2.0, rounding_ / 2.0);
    // Paints over the band's lowest rounding_ rows, inset by the pen width at the sides, which
    // turns the rounded lower corners square.
    painter.fillRect(QRect(QPoint(r.left() + pw, band - rounding_), QPoint(r.right() - pw + 1, band)),
                     back);

    // The title box is padded on top and sides and ends one pixel above the band's bottom; the
    // title is elided to its width so it never wraps.
    const QRect titleRect(QPoint(r.left() + padding_, r.top() + padding_),
                          QPoint(r.right() - padding_, band - 1));
    painter.setFont(titleFont_);
    painter.setPen(ink);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QFontMetrics(titleFont_).elidedText(title_, Qt::ElideRight, titleRect.width()));

    // The summary starts padding_ below the band; each line WrapAndElide returns gets its own row,
    // one line spacing high.
    const QRect summaryRect(QPoint(r.left() + padding_, band + padding_),
                            QPoint(r.right() - padding_, r.bottom() - padding_));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QStringList lines = WrapAndElide(summary_, font(), summaryRect);
    const int spacing = QFontMetrics(font()).lineSpacing();
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(summaryRect.left(), summaryRect.top() + i * spacing,
                               summaryRect.width(), spacing),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[i]);

    // Drawn last so the outline lies over the face, the band and any text reaching the edge.
    DrawBorder(painter);
    painter.restore();
}

void TPageSummary::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Set before update() and the callback, so both the repaint and the callback see MouseOver()
    // true.
    mouseOver_ = true;
    update();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TPageSummary::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseOver_ = false;
    update();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

} // namespace kavro
