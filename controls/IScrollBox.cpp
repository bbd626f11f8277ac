#include "controls/IScrollBox.h"

#include <QMouseEvent>

namespace kavro {

TIScrollBox::TIScrollBox(QWidget* owner) : QScrollArea(owner)
{
    // A click on the box's own surface, or on what it holds that takes no
    // focus (a picture's floating copy, its resize handle), leaves the focus
    // where it is: taking it would leave the block being worked on.
    setFocusPolicy(Qt::NoFocus);
}

bool TIScrollBox::focusNextPrevChild(bool next)
{
    // Moves the focus like any widget, without the scroll area's
    // ensureWidgetVisible().
    return QWidget::focusNextPrevChild(next);
}

void TIScrollBox::focusInEvent(QFocusEvent* event)
{
    QScrollArea::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}

void TIScrollBox::focusOutEvent(QFocusEvent* event)
{
    QScrollArea::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
}

void TIScrollBox::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QScrollArea::mousePressEvent(event);
}

void TIScrollBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QScrollArea::mouseReleaseEvent(event);
    if (click && OnClick)
        OnClick(this);
}

} // namespace kavro
