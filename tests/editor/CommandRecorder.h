// Keeps the commands picked for the main window's actions instead of running
// them, for tests about what reaches them.
#pragma once

#include "editor/EditingActions.h"

#include <QObject>

#include <utility>
#include <vector>

namespace kavro::test {

using Posted = std::vector<std::pair<int, int>>;  // command number, parameter

class CommandRecorder : public QObject {
public:
    Posted posted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != TPickEvent::EventType())
            return false;
        auto* pick = static_cast<TPickEvent*>(event);
        posted.push_back({pick->Id(), pick->Param()});
        return true;
    }
};

} // namespace kavro::test
