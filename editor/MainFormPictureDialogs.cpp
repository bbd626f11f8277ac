// The picture dialogs of the active picture block: effects, crop and
// rotation. Each works from the block's stored original, which it never
// changes; on OK the block and its floating copy are rendered anew from
// the original with the new parameters.
#include "editor/MainForm.h"

#include "editor/dialogs/AltTextDialog.h"

#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "editor/dialogs/AltTextDialog.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/PictureEffectDialog.h"
#include "editor/dialogs/RotateDialog.h"
#include "model/PictureEffect.h"

namespace kavro {

namespace {

// A picture command opens its dialog on the editable picture block and, on OK, passes a changed
// copy of the block's effect info to ApplyPictureEffect. ApplyPictureEffect renders the picture
// again from the bytes LoadOriginalPicture returns and marks the block and the page modified.
// streamOf wraps those bytes in a memory stream rewound to position 0, so each reader starts at
// the first byte. Each command on a picture block ends with ShowPictureResizer, whether or not its
// dialog was accepted.
TMemoryStream streamOf(const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    return stream;
}

} // namespace

bool TMainForm::ExecPictureDialog(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

// Rendering goes into a copy, so an empty original or a failed render returns false with the block
// untouched. The render width is the block's width less its padding on both sides: a block 400
// wide with padding 10 renders at 380. The callers ignore the result.
bool TMainForm::ApplyPictureEffect(TIPictureControl* block, const TIPictureEffectInfo& info,
                                   const QByteArray& original)
{
    TMemoryStream stream = streamOf(original);
    TIPictureEffectInfo next;
    next.Assign(&info);
    QImage bitmap;
    if (original.isEmpty() ||
        !RenderPictureEffect(bitmap, next, &stream, block->width() - 2 * block->Padding()))
        return false;
    block->EffectInfo().Assign(&next);
    block->SetData(bitmap.convertToFormat(QImage::Format_RGB888));
    block->SetChanged(true);
    page_->SetPageModified(true);
    page_->RestartSaveTimer();
    return true;
}

void TMainForm::PictureEffectCommand()
{
    TIPictureControl* block = EditablePicture();
    if (!block)
        return;
    const QByteArray original = LoadOriginalPicture(block);
    // The dialog reads its own stream; ApplyPictureEffect makes a fresh one from the same bytes.
    TMemoryStream stream = streamOf(original);
    TPictureEffectDialog dialog(this);
    dialog.SetPicture(block, &stream);
    if (ExecPictureDialog(dialog))
        ApplyPictureEffect(block, dialog.EffectInfo, original);
    // The floating copy and its handle follow the block's new size.
    ShowPictureResizer();
}

void TMainForm::CropPictureCommand()
{
    TIPictureControl* block = EditablePicture();
    if (!block)
        return;
    const QByteArray original = LoadOriginalPicture(block);
    TMemoryStream stream = streamOf(original);
    TCropDialog dialog(this);
    dialog.PictureStream = &stream;
    const TIPictureEffectInfo& current = block->EffectInfo();
    dialog.CropX = current.CropX;
    dialog.CropY = current.CropY;
    dialog.CropX2 = current.CropX2;
    dialog.CropY2 = current.CropY2;
    dialog.BackgroundColor = 0xFFFFFF;
    if (ExecPictureDialog(dialog)) {
        TIPictureEffectInfo info;
        info.Assign(&current);
        info.CropX = dialog.CropX;
        info.CropY = dialog.CropY;
        info.CropX2 = dialog.CropX2;
        info.CropY2 = dialog.CropY2;
        // A crop with nothing left in it keeps the whole picture.
        if (info.CropX2 - info.CropX < 1 || info.CropY2 - info.CropY < 1) {
            info.CropX = info.CropY = 0;
            info.CropX2 = info.CropY2 = -1;
        }
        ApplyPictureEffect(block, info, original);
    }
    ShowPictureResizer();
}

void TMainForm::PictureAltTextCommand(bool inText)
{
    TAltTextDialog dialog(this);
    if (inText) {
        TITextControl* text = ActiveText();
        // With no active text, or no picture at the caret, the index is -1 and no dialog opens.
        const int picture = text ? text->PictureAtCaret() : -1;
        if (picture < 0)
            return;
        dialog.SetAltText(text->PictureAltText(picture));
        // The text's own change marks the page and the block modified.
        if (ExecPictureDialog(dialog))
            text->SetPictureAltText(picture, dialog.AltText());
        return;
    }
    TIPictureControl* block = EditablePicture();
    if (!block)
        return;
    dialog.SetAltText(block->AltText());
    // Only a changed text marks the block and the page modified and restarts the save timer.
    if (ExecPictureDialog(dialog) && dialog.AltText() != block->AltText()) {
        block->SetAltText(dialog.AltText());
        block->SetChanged(true);
        page_->SetPageModified(true);
        page_->RestartSaveTimer();
    }
    ShowPictureResizer();
}

void TMainForm::RotatePictureCommand()
{
    TIPictureControl* block = EditablePicture();
    if (!block)
        return;
    TRotateDialog dialog(this);
    dialog.CenterOnRect(QRect(mapToGlobal(QPoint(0, 0)), size()));
    dialog.SetPicture(block->Picture());
    // A rotation of 0 is treated like Cancel. RotatePictureEffect changes only the copied info,
    // and the original is loaded after the dialog closes.
    if (ExecPictureDialog(dialog) && dialog.RotateDegree != 0) {
        TIPictureEffectInfo info;
        info.Assign(&block->EffectInfo());
        RotatePictureEffect(info, dialog.RotateDegree, block->width() - 2 * block->Padding());
        ApplyPictureEffect(block, info, LoadOriginalPicture(block));
    }
    ShowPictureResizer();
}

} // namespace kavro
