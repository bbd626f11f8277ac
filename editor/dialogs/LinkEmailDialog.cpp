#include "editor/dialogs/LinkEmailDialog.h"

#include "ui_LinkEmailDialog.h"

namespace kavro {

namespace {

// What an e-mail address can't hold, in the order removals are reported.
QStringList emailInvalidChars()
{
    QStringList chars;
    for (const char* c : {" ", "!", "#", "$", "%", "^", "&", "*", "(", ")", "+", "=", "{", "}",
                          "[", "]", "|", "\\", "'", ":", ";", "<", ">", ",", "/", "?", "~", "`"})
        chars << QLatin1String(c);
    return chars;
}

} // namespace

TLinkEmailDialog::TLinkEmailDialog(QWidget* owner)
    : TAddressDialog(owner, emailInvalidChars()), ui_(std::make_unique<Ui::TLinkEmailDialog>())
{
    ui_->setupUi(this);
    SetUpAddress(ui_->TntEditEmail, ui_->TntButtonOk, ui_->TntButtonCancel);
}

TLinkEmailDialog::~TLinkEmailDialog() = default;

} // namespace kavro
