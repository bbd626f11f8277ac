#include "editor/BannerPanel.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kavro {

namespace {

// Focus that leaves for a popup or another window (a dialog the banner's
// menu opened) and comes back neither enters nor leaves the banner, as it
// neither enters nor leaves a block: only the user moves into the banner.
bool isWindowFocusChange(const QFocusEvent* event)
{
    return event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
}

} // namespace

TBannerPanel::TBannerPanel(QWidget* owner)
    : QWidget(owner)
{
    setFocusPolicy(Qt::ClickFocus);
    setToolTip(QStringLiteral("Theme picture"));
}

void TBannerPanel::SetImage(const QImage& image)
{
    image_ = image;
    resize(image.size());
    update();
}

void TBannerPanel::SetOutline(TBannerOutline outline)
{
    if (outline_ == outline)
        return;
    outline_ = outline;
    update();
}

void TBannerPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
    if (outline_ == boHidden)
        return;
    QPen pen(outline_ == boSolid ? palette().color(QPalette::Highlight) : QColor(0x80, 0x80, 0x80));
    pen.setStyle(outline_ == boSolid ? Qt::SolidLine : Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TBannerPanel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (OnEnter && !isWindowFocusChange(event))
        OnEnter(this);
}

void TBannerPanel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (OnExit && !isWindowFocusChange(event))
        OnExit(this);
}

void TBannerPanel::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event);
    QWidget::mousePressEvent(event);
}

} // namespace kavro
