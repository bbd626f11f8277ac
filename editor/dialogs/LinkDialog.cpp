/*
 * Builds an address dialog from the form's URL field and its buttons; the only character the base
 * is given to refuse is a space.
 */
#include "editor/dialogs/LinkDialog.h"

#include "ui_LinkDialog.h"

namespace kavro {

TLinkDialog::TLinkDialog(QWidget* owner)
    : TAddressDialog(owner, {QStringLiteral(" ")}), ui_(std::make_unique<Ui::TLinkDialog>())
{
    ui_->setupUi(this);
    SetUpAddress(ui_->TntEditURL, ui_->TntButtonOk, ui_->TntButtonCancel);
}

TLinkDialog::~TLinkDialog() = default;

} // namespace kavro
