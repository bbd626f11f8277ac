/*
 * Gives the read-only page-address line a menu whose only live command beside Insert is Copy,
 * enabled when the line has a selection. Cut and Paste are always disabled here and, having
 * Message 0, would report MsgMenuClosed.
 */
#include "editor/menus/CMenuPageAddress.h"

#include "editor/Commands.h"

#include "ui_CMenuPageAddress.h"

namespace kavro {

TCMenuPageAddress::TCMenuPageAddress(QWidget* owner)
    : TCMenu(owner, true), ui_(std::make_unique<Ui::TCMenuPageAddress>())
{
    ui_->setupUi(this);
    // The address is read-only: Cut and Paste have no command.
    Bind({
        {"TntButtonCut", "Cu&t", 0, 0},
        {"TntButtonCopy", "&Copy", MsgCopy, 0},
        {"TntButtonPaste", "&Paste", 0, 0},
    });
}

TCMenuPageAddress::~TCMenuPageAddress() = default;

void TCMenuPageAddress::ApplyRules()
{
    Enable("TntButtonCut", false);
    Enable("TntButtonPaste", false);
    if (LineEdit)
        Enable("TntButtonCopy", LineEdit->selectionLength() > 0);
}

} // namespace kavro
