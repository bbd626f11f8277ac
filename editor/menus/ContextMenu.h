// The context-menu windows: frameless windows, one for each kind of element
// the user works on, that show its commands as buttons grouped in rounded
// panels. A window decides from the main window's state which buttons apply
// and hands the chosen command to its action (see EditingActions.h), which
// runs once the window has closed; it never edits anything itself. The windows are made once with the main window and
// only shown and hidden.
//
// Keyboard: with Alt held (the menu opens on Alt+M) the user picks a group by
// its letter, then a button by its letter; letting Alt go closes the menu.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kavro {

class TFlatPanel;
class TMainForm;

// One button of a menu: its caption with the letter it gets while its group
// is chosen, and the number and parameter of the command it picks (0: none).
struct TMenuCommand {
    const char* Button;       // object name in the form
    const char* Accelerator;  // caption with "&" before the letter
    int Message;
    int WParam;
};

class TCMenu : public QWidget {
    Q_OBJECT
public:
    ~TCMenu() override;

    // Left edge, then top edge, in screen pixels.
    void SetPosition(int left, int top);

    // Set by the main window before each showing; the menus that read the
    // page look at its grid.
    QPointer<TMainForm> MainWindow;

    TFlatPanel* ChosenGroup() const;
    QPushButton* ChosenButton() const { return chosenButton_; }
    // The command of a button of the groups; Message 0 for other buttons.
    TMenuCommand CommandOf(const QPushButton* button) const;
    QPushButton* Button(const char* objectName) const;
    QPushButton* CancelButton() const { return cancel_; }
    // Every group button, in the order of the command table.
    std::vector<QPushButton*> GroupButtons() const;

    // Handlers of the window.
    void FormShow();
    void FormClose();
    // True when the key was taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyUp(int key);
    void FormDeactivate();
    void TntButtonClick(QPushButton* button);
    void TntButtonCancelClick();

protected:
    // `dialogKeys`: Tab and the arrow keys move between the buttons, Enter
    // presses the focused one and Escape presses Cancel; without it those
    // keys do nothing beyond what FormKeyDown gives them.
    TCMenu(QWidget* owner, bool dialogKeys);

    // For the subclass, once its form is set up: the command table of the
    // groups after Insert, which every menu shares, and the handlers of
    // every button.
    void Bind(std::initializer_list<TMenuCommand> commands);

    // The menu's own enabling rules, run at each showing.
    virtual void ApplyRules() {}
    // The heading menu shows with no button focused.
    virtual bool ClearFocusOnShow() const { return false; }

    // Helpers of the rules.
    void Enable(const char* button, bool enabled);
    // A whole group: panel, title and buttons.
    void EnableGroup(const char* panel, bool enabled);
    // The blocks in the grid's current cell; -1 without a grid.
    int CellBlockCount() const;
    // The clipboard holds a copied picture block or a plain bitmap.
    static bool ClipboardHasPicture();

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Group {
        TFlatPanel* Panel = nullptr;
        QLabel* Title = nullptr;
        QChar Letter;
        std::vector<QPushButton*> Buttons;
    };
    void ChooseGroup(Group* group);
    bool PressAccelerator(int key);
    bool DialogKey(int key, Qt::KeyboardModifiers shift);
    void DisableGroups();

    std::vector<Group> groups_;
    std::vector<std::pair<QPushButton*, TMenuCommand>> commands_;
    QPushButton* cancel_ = nullptr;
    Group* chosenGroup_ = nullptr;
    QPushButton* chosenButton_ = nullptr;
    bool dialogKeys_;
    bool showing_ = false;
};

} // namespace kavro
