// Every command of the editor as one QAction. Its name, shortcut, the rule
// that says when it applies and what it does are given once, in one table
// (TMainForm::SetUpActions); the context-menu windows, the toolbar and the
// keyboard all trigger that action and nothing else.
//
// A command picked in a context-menu window or by a key runs once the event
// loop comes back: after the menu window has closed, and never inside the
// key event of a block the command may delete.
#pragma once

#include "editor/Commands.h"

#include <QEvent>
#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class QAction;

namespace kavro {

// One command: its number (and parameter, for the commands a menu sends
// with one), its name as the user reads it, its shortcut, what it does, and
// when it applies (none: always, or as the window sets it).
struct TCommand {
    int Id = 0;
    int Param = 0;
    const char* Name = "";
    QList<QKeySequence> Shortcuts;
    std::function<void()> Run;
    std::function<bool()> Applies;
    // A shortcut that is also a key of the text (Delete) is taken only
    // while this holds; otherwise the key goes on to the focused control.
    std::function<bool()> KeyTaken;
    // The undo step what it changes on the page becomes ("Insert Picture");
    // none for a command that changes nothing of the page.
    const char* Step = nullptr;
};

// A pick on its way to its action.
class TPickEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TPickEvent(int id, int param) : QEvent(EventType()), id_(id), param_(param) {}
    int Id() const { return id_; }
    int Param() const { return param_; }

private:
    int id_;
    int param_;
};

class TEditingActions : public QObject {
    Q_OBJECT
public:
    explicit TEditingActions(QObject* owner = nullptr);
    ~TEditingActions() override;

    QAction* Add(TCommand command);
    // The action of a command; null for a number no command has.
    QAction* Action(int id, int param = 0) const;
    // The number and parameter of an action; {0, 0} for another.
    std::pair<int, int> CommandOf(const QAction* action) const;
    std::vector<QAction*> All() const;

    // Every action with a rule is enabled as its rule says now.
    void Update();
    // The button shows the action's enabled state and triggers it.
    void Attach(QAction* action, QAbstractButton* button);

    // The action one of whose shortcuts `key` is and that takes it now: enabled,
    // and for a key of the text, one that applies; null for none.
    QAction* ForKey(const QKeySequence& key);

    // Runs the command once the event loop comes back (a menu's pick, a
    // key). MsgMenuClosed and a command that does not apply now run only
    // AfterEach.
    void Pick(int id, int param = 0);

    // Run before and after every triggered action with its command, and
    // after a pick that ran none with MsgMenuClosed's: the window makes
    // the page's undo steps and repaints the page.
    std::function<void(const TCommand&)> BeforeEach;
    std::function<void(const TCommand&)> AfterEach;

protected:
    bool event(QEvent* event) override;

private:
    struct Entry {
        QAction* Action;
        TCommand Command;
    };
    std::vector<Entry> entries_;
};

} // namespace kavro
