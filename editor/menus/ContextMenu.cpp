/*
 * Provides the shared base of the context-menu windows. A subclass sets up its form, then calls
 * Bind, which collects the rounded group panels, joins the shared Insert commands to the
 * subclass's table and wires every button and key. On each showing, FormShow re-enables every
 * group, strips the button letters, copies each command's enabled state and tooltip from the main
 * window's actions, then runs the subclass's ApplyRules. Keys reach FormKeyDown through the event
 * filter: a group letter calls ChooseGroup, and a later button letter calls PressAccelerator.
 * Every way of hiding ends in hideEvent, which calls FormClose once per showing to hand the picked
 * command, or MsgMenuClosed, to the actions.
 */
#include "editor/menus/ContextMenu.h"

#include "controls/FlatPanel.h"
#include "controls/GridLayer.h"
#include "editor/BlockClipboard.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/MainForm.h"
#include "platform/Color.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>

namespace kavro {

namespace {

// Stored colours (platform/Color.h): 485118 is an orange, 15658734 a light
// grey.
const QColor kFrameColour = TColorToQColor(485118);
const QColor kGroupColour = TColorToQColor(15658734);

// Returns the letter after the first '&' of a caption, upper-cased, or a null QChar when there is
// no '&' or it ends the caption: "Cu&t" gives 'T', "Delete &Page" gives 'P'.
QChar letterOf(const QString& caption)
{
    const int at = caption.indexOf(u'&');
    return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toUpper() : QChar();
}

// The letter a key stands for, whatever modifiers are held.
QChar keyLetter(int key)
{
    // Qt's key codes for A–Z and 0–9 run in order, so Qt::Key_C gives 'C'. Any other key gives a
    // null QChar, which callers test before matching any letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(u'A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(u'0' + (key - Qt::Key_0));
    return {};
}

} // namespace

TCMenu::TCMenu(QWidget* owner, bool dialogKeys) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint),
                                                  dialogKeys_(dialogKeys)
{
    // Closing only hides the window, so the same object is shown again on each use.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // The layouts were drawn for a small sans-serif face.
    QFont face(QStringLiteral("MS Sans Serif"));
    face.setPixelSize(11);
    face.setStretch(QFont::SemiCondensed);
    setFont(face);
    setFocusPolicy(Qt::StrongFocus);
}

TCMenu::~TCMenu() = default;

void TCMenu::Bind(std::initializer_list<TMenuCommand> commands)
{
    // Every menu is fixed at the same size. Bind must come after setupUi, because the panels,
    // labels and buttons it looks up are made there.
    setFixedSize(657, 312);
    QFont titleFace(QStringLiteral("Arial Black"));
    titleFace.setPixelSize(19);
    titleFace.setWeight(QFont::Black);
    // Only panels that are direct children of the window become groups. Each group's title is its
    // first direct QLabel child, whose '&' letter picks the group.
    for (TFlatPanel* panel : findChildren<TFlatPanel*>(Qt::FindDirectChildrenOnly)) {
        panel->SetPanelShape(ipsRoundRect);
        panel->SetColor(kGroupColour);
        panel->SetBorderColor(kGroupColour);
        panel->SetBorderWidth(1);
        Group group;
        group.Panel = panel;
        group.Title = panel->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        if (group.Title) {
            group.Title->setFont(titleFace);
            group.Title->setAttribute(Qt::WA_TranslucentBackground);
            group.Letter = letterOf(group.Title->text());
        }
        groups_.push_back(group);
    }
    // Every menu opens with the same Insert group.
    static constexpr TMenuCommand kInsertGroup[] = {
        {"TntButtonPage", "&Page", MsgNewPage, 0},
        {"TntButtonHeading", "&Heading", MsgInsertHeading, 0},
        {"TntButtonPicture", "P&icture", MsgInsertPicture, 0},
        {"TntButtonText", "&Text", MsgInsertText, 0},
    };
    // The Insert commands come first, so commands_ and GroupButtons list them before the
    // subclass's, and the first enabled Insert button gets the focus on show unless
    // ClearFocusOnShow says otherwise.
    std::vector<TMenuCommand> all(std::begin(kInsertGroup), std::end(kInsertGroup));
    all.insert(all.end(), commands.begin(), commands.end());
    for (const TMenuCommand& command : all) {
        // findChild searches the whole tree. A name missing from the form asserts in debug builds
        // and is skipped otherwise.
        auto* button = findChild<QPushButton*>(QLatin1String(command.Button));
        Q_ASSERT(button);
        if (!button)
            continue;
        commands_.push_back({button, command});
        // A button joins only the group whose panel is its direct parent; a button nested deeper,
        // or outside every panel, belongs to no group and never gets a letter.
        for (Group& g : groups_)
            if (button->parentWidget() == g.Panel)
                g.Buttons.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, button] { TntButtonClick(button); });
    }
    // Cancel is optional: without it, Escape as a dialog key is still taken but does nothing.
    cancel_ = findChild<QPushButton*>(QStringLiteral("TntButtonCancel"));
    if (cancel_)
        connect(cancel_, &QPushButton::clicked, this, &TCMenu::TntButtonCancelClick);
    // The window sees every key before its buttons do.
    installEventFilter(this);
    // Only widgets that exist at this point get the filter; a widget added to the form later would
    // receive its keys unfiltered.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TCMenu::SetPosition(int left, int top)
{
    // Moves horizontally, keeping the current top, then vertically, keeping the new left.
    move(left, y());
    move(x(), top);
}

TFlatPanel* TCMenu::ChosenGroup() const
{
    return chosenGroup_ ? chosenGroup_->Panel : nullptr;
}

TMenuCommand TCMenu::CommandOf(const QPushButton* button) const
{
    for (const auto& [b, command] : commands_)
        if (b == button)
            return command;
    // Returns an entry with Message 0, which FormClose treats like Cancel and reports as
    // MsgMenuClosed.
    return {nullptr, nullptr, 0, 0};
}

QPushButton* TCMenu::Button(const char* objectName) const
{
    return findChild<QPushButton*>(QLatin1String(objectName));
}

std::vector<QPushButton*> TCMenu::GroupButtons() const
{
    std::vector<QPushButton*> buttons;
    for (const auto& entry : commands_)
        buttons.push_back(entry.first);
    return buttons;
}

// ---- showing ----

void TCMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only show requests from the program start a showing, not ones from the window system.
    // showing_ lets hideEvent and TntButtonClick act once per showing.
    if (!event->spontaneous()) {
        showing_ = true;
        FormShow();
    }
}

void TCMenu::FormShow()
{
    // Clears the last showing's choice, so a hide with no new click reports MsgMenuClosed.
    chosenButton_ = nullptr;
    chosenGroup_ = nullptr;
    for (Group& g : groups_) {
        // Undoes the last showing's ChooseGroup and DisableGroups before any rule runs.
        g.Panel->setEnabled(true);
        for (QWidget* child : g.Panel->findChildren<QWidget*>())
            child->setEnabled(true);
        // No button shows a letter while no group is chosen.
        for (QPushButton* button : g.Buttons)
            button->setText(button->text().remove(u'&'));
    }
    // A command that does not apply now is not offered, whichever menu
    // shows it.
    if (MainWindow) {
        // Refreshes the actions first, so the states copied below match the document as it is now.
        MainWindow->Actions().Update();
        for (const auto& [button, command] : commands_)
            if (const QAction* action = MainWindow->Actions().Action(command.Message, command.WParam)) {
                // A button stays enabled only when both it and its action are; a command with no
                // matching action keeps its button's state.
                button->setEnabled(button->isEnabled() && action->isEnabled());
                // What the command does now ("Undo Insert Picture").
                button->setToolTip(action->text());
            }
    }
    if (ClearFocusOnShow()) {
        setFocus(Qt::PopupFocusReason);
    } else {
        // Focuses the first enabled button in command-table order.
        for (const auto& entry : commands_)
            if (entry.first->isEnabled()) {
                entry.first->setFocus(Qt::PopupFocusReason);
                break;
            }
    }
    // The subclass's rules run last, so an Enable there overrides the action's state in either
    // direction.
    ApplyRules();
}

void TCMenu::Enable(const char* button, bool enabled)
{
    if (QPushButton* b = Button(button))
        b->setEnabled(enabled);
}

void TCMenu::EnableGroup(const char* panel, bool enabled)
{
    if (auto* p = findChild<TFlatPanel*>(QLatin1String(panel))) {
        p->setEnabled(enabled);
        for (QWidget* child : p->findChildren<QWidget*>())
            child->setEnabled(enabled);
    }
}

int TCMenu::CellBlockCount() const
{
    // Callers compare the count with > 1. So -1 here, the 0 below, and a cell holding a single
    // block all leave the delete buttons disabled.
    if (!MainWindow)
        return -1;
    TGridLayer& grid = MainWindow->GridLayer();
    if (!grid.InRange(grid.CurrentCol(), grid.CurrentRow()))
        return 0;
    TGridLayerCell* cell = grid.GetCell(grid.CurrentCol(), grid.CurrentRow());
    return cell ? cell->Count() : 0;
}

bool TCMenu::ClipboardHasPicture()
{
    return HasBlockOrBitmap(QApplication::clipboard()->mimeData());
}

void TCMenu::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The frame: a 2-pixel line just inside the edge.
    QPainter painter(this);
    QPen pen(kFrameColour);
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on a rectangle inset by 1, so it fills exactly the two outermost
    // pixel rows and columns: at width 657 the right line sits at x=656 and covers pixels 655 and
    // 656.
    painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}

// ---- keyboard ----

bool TCMenu::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (chosenGroup_) {
        // The choice of a group is made once; only its buttons' letters and,
        // where the menu keeps them, the dialog keys still act.
        if (PressAccelerator(key))
            return true;
        if (dialogKeys_)
            DialogKey(key, shift);
        // Every other key is swallowed while a group is chosen. Without dialog keys, Escape then
        // does nothing, though letting go of Alt still closes the menu.
        return true;
    }
    // F4 takes the road of Escape: the menu closes and nothing is applied.
    if (key == Qt::Key_Escape || key == Qt::Key_F4) {
        close();
        return true;
    }
    // Group letters are tried before the dialog keys, so a letter that names a group is never
    // passed on.
    const QChar letter = keyLetter(key);
    if (!letter.isNull())
        for (Group& g : groups_)
            if (g.Letter == letter) {
                ChooseGroup(&g);
                return true;
            }
    if (dialogKeys_)
        return DialogKey(key, shift);
    // Tab, the arrows, Enter and the rest do nothing here.
    return key != Qt::Key_Space;
}

void TCMenu::ChooseGroup(Group* group)
{
    chosenGroup_ = group;
    // The choice is set before the enabled test, so a disabled group still ends group choosing.
    // Later letters reach PressAccelerator, which finds the panel disabled and presses nothing.
    if (!group->Panel->isEnabled())
        return;  // the choice is used up all the same
    for (Group& g : groups_) {
        if (&g == group)
            continue;
        g.Panel->setEnabled(false);
        for (QWidget* child : g.Panel->findChildren<QWidget*>())
            child->setEnabled(false);
    }
    // Puts the '&' captions back only in the chosen group, so only its buttons have letters for
    // PressAccelerator to match.
    for (QPushButton* button : group->Buttons)
        button->setText(QString::fromLatin1(CommandOf(button).Accelerator));
    group->Panel->setFocus(Qt::ShortcutFocusReason);
}

bool TCMenu::PressAccelerator(int key)
{
    const QChar letter = keyLetter(key);
    if (letter.isNull() || !chosenGroup_ || !chosenGroup_->Panel->isEnabled())
        return false;
    // Matches against the current caption, which has an '&' only after ChooseGroup. The first
    // enabled match in the group's order wins, so of two buttons with the same letter the earlier
    // is pressed.
    for (QPushButton* button : chosenGroup_->Buttons)
        if (button->isEnabled() && letterOf(button->text()) == letter) {
            button->click();
            return true;
        }
    return false;
}

bool TCMenu::DialogKey(int key, Qt::KeyboardModifiers shift)
{
    // With Alt held, every key is taken and does nothing, so Alt with Tab or an arrow never moves
    // the focus.
    if (shift & Qt::AltModifier)
        return true;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return true;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a focused, enabled push button is clicked. Focus on a panel or on the window itself
        // leaves Enter taken but unused.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_F4:
        if (cancel_)
            cancel_->click();
        return true;
    case Qt::Key_Space:
        return false;  // the focused button takes it
    default:
        return true;
    }
}

void TCMenu::FormKeyUp(int key)
{
    if (key == Qt::Key_Alt)
        close();
}

bool TCMenu::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Letters with Alt are the menu's own: no shortcut machinery runs
        // for them, the key press comes to FormKeyDown.
        event->accept();
        return true;
    case QEvent::Shortcut:
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        return FormKeyDown(key->key(), key->modifiers());
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // An auto-repeated release comes while the key is still held, so only the real release of
        // Alt closes the menu.
        if (!key->isAutoRepeat())
            FormKeyUp(key->key());
        // Releases are never consumed.
        return false;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// ---- choosing and closing ----

void TCMenu::DisableGroups()
{
    for (Group& g : groups_) {
        g.Panel->setEnabled(false);
        for (QWidget* child : g.Panel->findChildren<QWidget*>())
            child->setEnabled(false);
    }
}

void TCMenu::TntButtonClick(QPushButton* button)
{
    // A click that arrives outside a showing picks nothing.
    if (!showing_)
        return;
    // No second click can land while the window goes.
    DisableGroups();
    // Stored before close(), because close() hides the window and hideEvent reads this choice
    // through FormClose.
    chosenButton_ = button;
    close();
}

void TCMenu::TntButtonCancelClick()
{
    close();
}

void TCMenu::FormDeactivate()
{
    // The visibility test keeps close() from running again on a window that is already hidden.
    if (isVisible())
        close();
}

bool TCMenu::event(QEvent* event)
{
    // Losing activation closes the menu with no command chosen.
    if (event->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    return QWidget::event(event);
}

void TCMenu::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Whatever hid the window (a choice, Cancel, a click elsewhere, Alt let
    // go), one command goes to the main window.
    if (showing_ && !event->spontaneous()) {
        // Cleared before FormClose, so a second hide in the same showing sends nothing.
        showing_ = false;
        FormClose();
    }
}

void TCMenu::FormClose()
{
    int id = MsgMenuClosed;
    int param = 0;
    if (chosenButton_) {
        const TMenuCommand command = CommandOf(chosenButton_);
        // A chosen button with Message 0 reports MsgMenuClosed, the same as Cancel or Escape.
        if (command.Message != 0) {
            id = command.Message;
            param = command.WParam;
        }
    }
    // Without a main window, the choice is dropped.
    if (MainWindow)
        MainWindow->Actions().Pick(id, param);
}

} // namespace kavro
