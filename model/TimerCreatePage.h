// The one-shot timer that re-creates a page whose document was lost; it
// carries the number and title of the page to create.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

namespace kavro {

class TTimerCreatePage : public QTimer {
public:
    using QTimer::QTimer;

    QByteArray NewPageID;
    QString NewPageTitle;
};

} // namespace kavro
