/*
 * Builds the heading menu's command table and decides which clipboard, size and delete buttons
 * apply, reading the text control the main window set. Without that control, no rule here runs and
 * the buttons keep the states FormShow gave them.
 */
#include "editor/menus/CMenuHeadInsert.h"

#include "editor/Commands.h"
#include "platform/richtext/RVStyle.h"

#include "ui_CMenuHeadInsert.h"

namespace kavro {

TCMenuHeadInsert::TCMenuHeadInsert(QWidget* owner)
    : TCMenu(owner, false), ui_(std::make_unique<Ui::TCMenuHeadInsert>())
{
    ui_->setupUi(this);
    // The three size buttons send one message and differ only in the parameter 0, 1 or 2.
    Bind({
        {"TntButtonCut", "Cu&t", MsgCut, 0},
        {"TntButtonCopy", "&Copy", MsgCopy, 0},
        {"TntButtonPaste", "&Paste", MsgPaste, 0},
        {"TntButtonUndo", "&Undo", MsgUndo, 0},
        {"TntButtonRedo", "&Redo", MsgRedo, 0},
        {"TntButtonRegular", "&Regular", MsgApplyTextStyle, 0},
        {"TntButtonSmall", "&Small", MsgApplyTextStyle, 1},
        {"TntButtonExtraSmall", "&Extra Small", MsgApplyTextStyle, 2},
        {"TntButtonEditColor", "&Edit Color", MsgEditTheme, 1},
        {"TntButtonDeleteHeading", "Delete &Heading", MsgDeleteBlock, 1},
    });
}

TCMenuHeadInsert::~TCMenuHeadInsert() = default;

void TCMenuHeadInsert::ApplyRules()
{
    if (!TextEdit)
        return;
    const bool selection = TextEdit->SelectionExists();
    Enable("TntButtonCut", selection);
    Enable("TntButtonCopy", selection);
    Enable("TntButtonPaste", TextEdit->CanPaste());
    // The size the caret already has is not offered, whether the heading
    // is bold, italic or plain there.
    const int size = HeadingSizeOf(TextEdit->CurTextStyleNo());
    Enable("TntButtonRegular", size != 0);
    Enable("TntButtonSmall", size != 1);
    // Extra Small is offered only from sizes 0 and 1. At size 2, Regular and Small are on and
    // Extra Small is off.
    Enable("TntButtonExtraSmall", size == 0 || size == 1);
    // The last block of a cell stays.
    Enable("TntButtonDeleteHeading", CellBlockCount() > 1);
}

} // namespace kavro
