/*
 * A modal form for a host that cannot be reached. On each show it puts the borrowed details'
 * server address into its edit. Try again stores the edited address back before accepting; Cancel
 * rejects without touching the details.
 */
#include "publish/ConnectionErrorDialog.h"

#include "publish/PublishDialogs.h"

#include "ui_ConnectionErrorDialog.h"

namespace kavro {

// ---- TConnectionErrorDialog ----

TConnectionErrorDialog::TConnectionErrorDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TConnectionErrorDialog>())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    KeepControlCharactersOut(ui_->TntEditServerAddress);
    connect(ui_->TntButtonTryAgain, &QPushButton::clicked, this, &TConnectionErrorDialog::TntButtonTryAgainClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TConnectionErrorDialog::~TConnectionErrorDialog() = default;

void TConnectionErrorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TConnectionErrorDialog::FormShow()
{
    setFixedSize(608, 424);
    CenterOnOwner(this);
    if (ConnectionDetails)
        ui_->TntEditServerAddress->setText(ConnectionDetails->ServerAddress);
}

void TConnectionErrorDialog::TntButtonTryAgainClick()
{
    // With no details set, Try again accepts without storing anything.
    if (ConnectionDetails)
        ConnectionDetails->ServerAddress = ui_->TntEditServerAddress->text();
    accept();
}

} // namespace kavro
