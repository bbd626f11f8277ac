/*
 * Draws a fixed 48×20 grip tab and turns a left-button drag on it into three callbacks: press with
 * the global Y, each move while pressed with the global Y, and release. pressed_ ties them
 * together, so moves and the release are reported only after a left press on the tab.
 */
#include "controls/PanelSizer.h"

#include <QMouseEvent>
#include <QPainter>

namespace kavro {

TPanelSizer::TPanelSizer(QWidget* owner) : QWidget(owner)
{
    setFixedSize(kWidth, kHeight);
    setToolTip(QStringLiteral("Drag this to resize the Picture"));
    setCursor(Qt::SizeVerCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TPanelSizer::paintEvent(QPaintEvent*)
{
    // A raised tab with three grip lines and arrows up and down.
    QPainter p(this);
    p.fillRect(rect(), QColor(0xEA, 0xEA, 0xEA));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0x40, 0x40, 0x40));
    // Three grip lines at y 8, 10 and 12, each starting 16 px in from the left and ending 17 px
    // short of the right edge.
    for (int y = 8; y <= 12; y += 2)
        p.drawLine(16, y, kWidth - 17, y);
    const int cx = kWidth / 2;
    p.setBrush(QColor(0x40, 0x40, 0x40));
    const QPoint up[] = {{cx - 3, 5}, {cx + 3, 5}, {cx, 2}};
    const QPoint down[] = {{cx - 3, 15}, {cx + 3, 15}, {cx, 18}};
    p.drawPolygon(up, 3);
    p.drawPolygon(down, 3);
}

void TPanelSizer::mousePressEvent(QMouseEvent* event)
{
    // Other buttons neither start a drag nor, below, end one.
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    if (OnMouseDown)
        OnMouseDown(int(event->globalPosition().y()));
}

void TPanelSizer::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_ && OnMouseMove)
        OnMouseMove(int(event->globalPosition().y()));
}

void TPanelSizer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (OnMouseUp)
        OnMouseUp();
}

} // namespace kavro
