/*
 * Builds the theme banner's menu of four theme commands after Insert, with dialog keys on. It adds
 * no rules of its own, so its buttons follow only the main window's action states.
 */
#include "editor/menus/CMenuThemeSelect.h"

#include "editor/Commands.h"

#include "ui_CMenuThemeSelect.h"

namespace kavro {

TCMenuThemeSelect::TCMenuThemeSelect(QWidget* owner)
    : TCMenu(owner, true), ui_(std::make_unique<Ui::TCMenuThemeSelect>())
{
    ui_->setupUi(this);
    Bind({
        {"TntButtonChooseTheme", "&Choose Theme", MsgChooseTheme, 0},
        {"TntButtonEditTheme", "&Edit Theme", MsgEditTheme, 0},
        {"TntButtonCreateTheme", "Cre&ate Theme", MsgCreateTheme, 0},
        {"TntButtonManageThemes", "&Manage Theme", MsgManageThemes, 0},
    });
}

TCMenuThemeSelect::~TCMenuThemeSelect() = default;

} // namespace kavro
