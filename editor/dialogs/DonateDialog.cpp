/*
 * Shows the designer form with the shared wizard picture drawn at its panel's size. Donate accepts
 * and Later rejects, and the message is written into the form's label on every show.
 */
#include "editor/dialogs/DonateDialog.h"

#include "editor/dialogs/WizardPicture.h"

#include "ui_DonateDialog.h"

namespace kavro {

TDonateDialog::TDonateDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TDonateDialog>())
{
    ui_->setupUi(this);
    setFixedSize(size());
    // The picture is drawn to the panel's size, which setFixedSize has just frozen.
    ui_->TntPanelPicture->setPixmap(WizardPicture(ui_->TntPanelPicture->size()));
    connect(ui_->TntButtonDonate, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonLater, &QPushButton::clicked, this, &QDialog::reject);
}

TDonateDialog::~TDonateDialog() = default;

void TDonateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDonateDialog::FormShow()
{
    // The text uses \r\n line breaks and replaces whatever the form's label held.
    ui_->TntLabelText->setText(QStringLiteral(
        "Kavro is freeware, but it wasn't free to create.  We've spent more than 4000 hours "
        "developing Kavro for you. Please consider donating.\r\n\r\nBy helping us, we can continue "
        "to:\r\n* Provide a quality website editor\r\n* Improve the ease of use of Kavro\r\n* "
        "Improve features\r\n* Improve stability\r\n\r\nThank you!"));
}

} // namespace kavro
