// Keeps the commands sent to the main window instead of running them, for
// tests about what reaches the window.
#pragma once

#include "editor/CommandMessages.h"

#include <QObject>

#include <utility>
#include <vector>

namespace kavro::test {

using Posted = std::vector<std::pair<int, int>>;  // message, wParam

class CommandRecorder : public QObject {
public:
    Posted posted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != TCommandEvent::EventType())
            return false;
        auto* command = static_cast<TCommandEvent*>(event);
        posted.push_back({command->Message(), command->WParam()});
        return true;
    }
};

} // namespace kavro::test
