// The toolbar's Help button: one help window at a time, beside the main
// window and owned by none, reading the topics of the data container.
#include "editor/dialogs/KavroHelpDialog.h"
#include "editor/MainForm.h"

namespace kavro {

void TMainForm::GButtonHelpClick()
{
    TKavroHelpDialog::Open(&editing_->IFileManagerMain, window());
}

} // namespace kavro
