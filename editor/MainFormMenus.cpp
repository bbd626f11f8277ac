// The main window's context menus and keyboard: which element's menu opens
// next, how the user opens it (right or middle button, the menu key, the
// menu panel, Alt+M) and where it shows.
#include "editor/MainForm.h"

#include "controls/FlatPanel.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "editor/BannerPanel.h"
#include "editor/menus/CMenuHeadInsert.h"
#include "editor/menus/CMenuPageAddress.h"
#include "editor/menus/CMenuPictureSelect.h"
#include "editor/menus/CMenuTextInsert.h"
#include "editor/menus/CMenuThemeSelect.h"
#include "editor/menus/CMenuTitle.h"
#include "platform/Color.h"

#include "ui_MainForm.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kavro {

namespace {

// Each element kind the user can be in maps to one context menu, made on first use and kept.
// menuKind_ records the current kind and the panel's label shows it. The event filter keeps
// menuKind_ following the focus, and turns context-menu events and middle clicks into
// ShowContextMenu; the title and page-address lines send their own menu requests the same way.
// ShowContextMenu turns links mode off, gives the menu the widget it acts on, and places it under
// the menu panel. Kinds 105, 108 and 109 have no block behind them; menuLabel and ContextMenuFor
// must list the same kinds, or a kind could be chosen and still open no menu.
constexpr int kMenuKindTheme = 105;
constexpr int kMenuKindTitle = 108;
constexpr int kMenuKindPageAddress = 109;

// Stored colours (platform/Color.h): 485118 is 0x0766FE, an orange.
constexpr TColor kMenuPanelFill = 485118;
constexpr TColor kMenuPanelBorder = 0x008080;  // olive

// Returns null for any kind without a menu, and SetMenuKind relies on that to ignore such kinds.
const char* menuLabel(int kind)
{
    switch (kind) {
    case ictHeading: return "Heading Menu";
    case ictText: return "Text Menu";
    case ictPicture: return "Picture Menu";
    case kMenuKindTheme: return "Theme Menu";
    case ictNavBar: return "Navigation Menu";
    case kMenuKindTitle: return "Page Title Menu";
    case kMenuKindPageAddress: return "Page Address Menu";
    default: return nullptr;
    }
}

} // namespace

void TMainForm::SetUpContextMenus()
{
    ui_->FlatPanelMenu->SetColor(TColorToQColor(kMenuPanelFill));
    ui_->FlatPanelMenu->SetBorderColor(TColorToQColor(kMenuPanelBorder));
    ui_->FlatPanelMenu->SetBorderWidth(1);
    ui_->FlatPanelMenu->OnMouseEnter = [this](TFlatPanel*) { FlatPanelMenuMouseEnter(); };
    ui_->FlatPanelMenu->OnMouseLeave = [this](TFlatPanel*) { FlatPanelMenuMouseLeave(); };
    connect(ui_->TntEditTitle, &QWidget::customContextMenuRequested, this,
            [this] { TntEditTitleContextPopup(ui_->TntEditTitle); });
    connect(ui_->TntEditPageAddress, &QWidget::customContextMenuRequested, this,
            [this] { TntEditTitleContextPopup(ui_->TntEditPageAddress); });
}

// An unknown kind leaves both menuKind_ and the panel's label as they were, so the last valid menu
// stays current.
void TMainForm::SetMenuKind(int kind)
{
    const char* label = menuLabel(kind);
    if (!label)
        return;
    menuKind_ = kind;
    ui_->TntLabelMenu->setText(QString::fromLatin1(label));
}

// The pointer is taken by reference so that the first call stores the new menu in menus_. The
// const_cast lets these const accessors pass the window as the menu's parent.
template <class Menu>
Menu& TMainForm::madeMenu(Menu*& menu) const
{
    // Made once, hidden, owned by the window; each opening only shows it
    // again.
    if (!menu)
        menu = new Menu(const_cast<TMainForm*>(this));
    return *menu;
}

TCMenuHeadInsert& TMainForm::CMenuHeadInsert() const { return madeMenu(menus_.HeadInsert); }
TCMenuPictureSelect& TMainForm::CMenuPictureSelect() const { return madeMenu(menus_.PictureSelect); }
TCMenuTextInsert& TMainForm::CMenuTextInsert() const { return madeMenu(menus_.TextInsert); }
TCMenuThemeSelect& TMainForm::CMenuThemeSelect() const { return madeMenu(menus_.ThemeSelect); }
TCMenuTitle& TMainForm::CMenuTitle() const { return madeMenu(menus_.Title); }
TCMenuPageAddress& TMainForm::CMenuPageAddress() const { return madeMenu(menus_.PageAddress); }

// Text and navigation blocks share the text menu. Kind 0 and any kind without a case give null.
TCMenu* TMainForm::ContextMenuFor(int kind) const
{
    switch (kind) {
    case ictHeading: return &CMenuHeadInsert();
    case ictText:
    case ictNavBar: return &CMenuTextInsert();
    case ictPicture: return &CMenuPictureSelect();
    case kMenuKindTheme: return &CMenuThemeSelect();
    case kMenuKindTitle: return &CMenuTitle();
    case kMenuKindPageAddress: return &CMenuPageAddress();
    default: return nullptr;
    }
}

// Links mode is switched off on every path except when the menu is already showing; a second
// request while the menu is open does nothing.
void TMainForm::ShowContextMenu()
{
    TCMenu* menu = ContextMenuFor(menuKind_);
    if (!menu) {
        page_->SetLinksMode(false, false);
        return;
    }
    if (menu->isVisible())
        return;
    page_->SetLinksMode(false, false);
    // The dynamic_casts give null when the current block is not of the kind's type, and the menu
    // then gets a null target.
    TBlockWidget* active = page_->CurrentBlock();
    switch (menuKind_) {
    case ictHeading:
        CMenuHeadInsert().TextEdit = dynamic_cast<TITextControl*>(active);
        break;
    case ictText:
    case ictNavBar:
        CMenuTextInsert().TextEdit = dynamic_cast<TITextControl*>(active);
        break;
    case ictPicture:
        CMenuPictureSelect().PictureBlock = dynamic_cast<TIPictureControl*>(active);
        break;
    case kMenuKindTitle:
        CMenuTitle().LineEdit = ui_->TntEditTitle;
        break;
    case kMenuKindPageAddress:
        CMenuPageAddress().LineEdit = ui_->TntEditPageAddress;
        break;
    default:
        break;
    }
    menu->MainWindow = this;
    // Just under the menu panel, reaching 208 pixels to its left.
    TFlatPanel* panel = ui_->FlatPanelMenu;
    const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
    // The menu's x is the panel's left edge minus 208, and its y is the panel's bottom minus twice
    // the border. For example, a panel at global (500, 40) with height 30 and border 1 puts the
    // menu at (292, 68).
    menu->SetPosition(origin.x() - 208, origin.y() + panel->height() - 2 * panel->BorderWidth());
    menu->show();
}

// Walks from the widget up its parents, stopping at this window, and the nearest match wins.
// Returns 0 when nothing on the way has a menu, which every caller treats as no menu.
int TMainForm::MenuKindOf(const QObject* widget) const
{
    for (const QObject* o = widget; o && o != this; o = o->parent()) {
        if (o == ui_->TntEditTitle)
            return kMenuKindTitle;
        if (o == ui_->TntEditPageAddress)
            return kMenuKindPageAddress;
        if (o == banner_)
            return kMenuKindTheme;
        if (TBlockWidget* block = grid_->BlockOf(o))
            return block->IControlType();
        // A picture block outside the grid is the floating copy of the
        // selected one.
        if (qobject_cast<const TIPictureControl*>(o))
            return ictPicture;
    }
    return 0;
}

// Any other button, the left one included, opens nothing.
void TMainForm::ControlMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton || button == Qt::MiddleButton)
        ShowContextMenu();
}

void TMainForm::TntEditTitleContextPopup(QWidget* line)
{
    // The line's own menu never shows; ours does.
    SetMenuKind(line == ui_->TntEditPageAddress ? kMenuKindPageAddress : kMenuKindTitle);
    ShowContextMenu();
}

void TMainForm::FlatPanelMenuMouseDown()
{
    ShowContextMenu();
}

void TMainForm::FlatPanelMenuMouseEnter()
{
    ui_->FlatPanelMenu->SetBorderColor(TColorToQColor(kMenuPanelFill));
}

void TMainForm::FlatPanelMenuMouseLeave()
{
    ui_->FlatPanelMenu->SetBorderColor(TColorToQColor(kMenuPanelBorder));
}

void TMainForm::ControlMenuExecute()
{
    ShowContextMenu();
}

// True only while the title line or the page-address line has the keyboard focus.
bool TMainForm::LineFocused() const
{
    const QWidget* focused = focusWidget();
    return focused && (focused == ui_->TntEditTitle || focused == ui_->TntEditPageAddress);
}


// Only widgets inside this window are handled; events elsewhere pass on untouched.
bool TMainForm::ContextMenuEventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // The menu follows the element the user went into.
        if (const int kind = MenuKindOf(widget))
            SetMenuKind(kind);
        // Returning false lets the widget take the focus as usual.
        return false;
    case QEvent::ContextMenu: {
        // The right button or the menu key on an element with a menu opens
        // ours instead of the widget's own.
        const int kind = MenuKindOf(widget);
        if (!kind)
            return false;
        SetMenuKind(kind);
        ShowContextMenu();
        // Consuming the event keeps the widget's own context menu from showing.
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Any button on the menu panel opens the menu, and the press goes no further.
        if (watched == ui_->FlatPanelMenu) {
            FlatPanelMenuMouseDown();
            return true;
        }
        // Only the middle button is handled here; the right button arrives as a ContextMenu event.
        if (mouse->button() == Qt::MiddleButton) {
            if (const int kind = MenuKindOf(widget)) {
                // The menu is for the block clicked, which may not have
                // taken the focus by itself.
                for (QObject* o = widget; o && o != this; o = o->parent())
                    if (TBlockWidget* block = grid_->BlockOf(o)) {
                        if (!block->Widget()->hasFocus())
                            block->Widget()->setFocus(Qt::MouseFocusReason);
                        break;
                    }
                // The theme kind runs the banner's own press handler before the menu opens.
                if (kind == kMenuKindTheme)
                    TntPanelBannerMouseDown();
                SetMenuKind(kind);
                ControlMouseDown(mouse->button());
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace kavro
