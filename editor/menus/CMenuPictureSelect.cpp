/*
 * Builds the picture block's menu, whose clipboard commands act on whole blocks. Paste, the
 * alignment buttons and Delete are enabled from the picture control the main window set; with no
 * control set, only the action states from FormShow apply.
 */
#include "editor/menus/CMenuPictureSelect.h"

#include "editor/Commands.h"

#include "ui_CMenuPictureSelect.h"

namespace kavro {

TCMenuPictureSelect::TCMenuPictureSelect(QWidget* owner)
    : TCMenu(owner, false), ui_(std::make_unique<Ui::TCMenuPictureSelect>())
{
    ui_->setupUi(this);
    Bind({
        {"TntButtonCut", "Cu&t", MsgCutBlock, 0},
        {"TntButtonCopy", "&Copy", MsgCopyBlock, 0},
        {"TntButtonPaste", "&Paste", MsgPasteBlock, 0},
        {"TntButtonUndo", "&Undo", MsgUndo, 0},
        {"TntButtonRedo", "&Redo", MsgRedo, 0},
        {"TntButtonCrop", "&Crop", MsgCropPicture, 0},
        {"TntButtonRotate", "&Rotate", MsgRotatePicture, 0},
        {"TntButtonEffects", "&Effects", MsgPictureEffect, 0},
        {"TntButtonAltText", "&Alt Text", MsgPictureAltText, 0},
        {"TntButtonLeft", "&Left", MsgAlignLeft, 0},
        {"TntButtonCenter", "&Center", MsgAlignCenter, 0},
        {"TntButtonRight", "&Right", MsgAlignRight, 0},
        {"TntButtonDeletePicture", "Delete &Picture", MsgDeleteBlock, 1},
    });
}

TCMenuPictureSelect::~TCMenuPictureSelect() = default;

void TCMenuPictureSelect::ApplyRules()
{
    if (!PictureBlock)
        return;
    Enable("TntButtonPaste", ClipboardHasPicture());
    const TIPictureAlign align = PictureBlock->GetPictureAlign();
    Enable("TntButtonCenter", align != palCenter);
    Enable("TntButtonLeft", align != palLeft);
    // Right is offered only when the picture is centred or left-aligned; any other alignment value
    // disables it while leaving Left and Center on.
    Enable("TntButtonRight", align == palCenter || align == palLeft);
    // Delete needs another block in the cell, so the last picture of a cell stays.
    Enable("TntButtonDeletePicture", CellBlockCount() > 1);
}

} // namespace kavro
