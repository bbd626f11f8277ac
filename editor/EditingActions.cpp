/*
 * Keeps a table of commands, each paired with its QAction; triggering one runs BeforeEach, the
 * command's Run, then AfterEach. Keys reach an action through ForKey. Menu picks go through Pick,
 * which posts a TPickEvent that event() turns into a trigger on a later loop pass.
 */
#include "editor/EditingActions.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>

namespace kavro {

QEvent::Type TPickEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TEditingActions::TEditingActions(QObject* owner) : QObject(owner) {}

TEditingActions::~TEditingActions() = default;

QAction* TEditingActions::Add(TCommand command)
{
    auto* action = new QAction(QString::fromUtf8(command.Name), this);
    action->setShortcuts(command.Shortcuts);
    // Shortcuts are taken by the window's key handling (ForKey), as the
    // text controls would claim Ctrl+C and the like for themselves first.
    action->setShortcutContext(Qt::WidgetShortcut);
    // The lambda keeps the entry's index rather than a reference, since later Add calls may
    // reallocate entries_; entries are only appended, so the index stays valid.
    connect(action, &QAction::triggered, this, [this, at = entries_.size()] {
        // A copy: the command may add actions or end the window's hooks.
        const TCommand command = entries_[at].Command;
        if (BeforeEach)
            BeforeEach(command);
        if (command.Run)
            command.Run();
        if (AfterEach)
            AfterEach(command);
    });
    entries_.push_back({action, std::move(command)});
    return action;
}

QAction* TEditingActions::Action(int id, int param) const
{
    // A linear search: when two entries share an id and param, the first one added is returned.
    for (const Entry& entry : entries_)
        if (entry.Command.Id == id && entry.Command.Param == param)
            return entry.Action;
    return nullptr;
}

std::pair<int, int> TEditingActions::CommandOf(const QAction* action) const
{
    for (const Entry& entry : entries_)
        if (entry.Action == action)
            return {entry.Command.Id, entry.Command.Param};
    return {0, 0};
}

std::vector<QAction*> TEditingActions::All() const
{
    std::vector<QAction*> all;
    for (const Entry& entry : entries_)
        all.push_back(entry.Action);
    return all;
}

void TEditingActions::Update()
{
    for (const Entry& entry : entries_)
        if (entry.Command.Applies)
            entry.Action->setEnabled(entry.Command.Applies());
}

void TEditingActions::Attach(QAction* action, QAbstractButton* button)
{
    // Copies the current state once; the connection keeps the button in step afterwards.
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
}

QAction* TEditingActions::ForKey(const QKeySequence& key)
{
    for (const Entry& entry : entries_) {
        if (!entry.Command.Shortcuts.contains(key))
            continue;
        // Only the first entry listing the key is consulted. A refusing KeyTaken, or that entry
        // ending up disabled, returns null so the key goes on to the focused control.
        if (entry.Command.KeyTaken && !entry.Command.KeyTaken())
            return nullptr;
        if (entry.Command.Applies)
            entry.Action->setEnabled(entry.Command.Applies());
        return entry.Action->isEnabled() ? entry.Action : nullptr;
    }
    return nullptr;
}

void TEditingActions::Pick(int id, int param)
{
    QCoreApplication::postEvent(this, new TPickEvent(id, param));
}

bool TEditingActions::event(QEvent* event)
{
    if (event->type() != TPickEvent::EventType())
        return QObject::event(event);
    const auto* pick = static_cast<TPickEvent*>(event);
    // Refreshed first, as states may have changed since the pick was posted. An unknown or
    // disabled command instead reports a default TCommand with Id MsgMenuClosed to AfterEach.
    Update();
    QAction* action = Action(pick->Id(), pick->Param());
    if (action && action->isEnabled())
        action->trigger();
    else if (AfterEach) {
        TCommand closed;
        closed.Id = MsgMenuClosed;
        AfterEach(closed);
    }
    return true;
}

} // namespace kavro
