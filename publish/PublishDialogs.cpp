#include "publish/PublishDialogs.h"

#include <QScreen>
#include <QWidget>

namespace kavro {

void CenterOnOwner(QWidget* window)
{
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = owner ? owner->frameGeometry()
                             : (window->screen() ? window->screen()->availableGeometry() : QRect());
    if (area.isEmpty())
        return;
    window->move(area.left() + (area.width() - window->width()) / 2,
                 area.top() + (area.height() - window->height()) / 2);
}

} // namespace kavro
