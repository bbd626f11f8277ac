/*
 * A modal form for a refused login. Each time it shows, it fills the user name and password from
 * the borrowed ConnectionDetails and shows the caller's Problem and ServerReply texts. Try again
 * writes the edited pair back before accepting; Cancel rejects and leaves the details as they
 * were.
 */
#include "publish/AuthenticationErrorDialog.h"

#include "publish/PublishDialogs.h"

#include "ui_AuthenticationErrorDialog.h"

namespace kavro {

// ---- TAuthenticationErrorDialog ----

TAuthenticationErrorDialog::TAuthenticationErrorDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TAuthenticationErrorDialog>())
{
    ui_->setupUi(this);
    // Removes the title bar's help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    KeepControlCharactersOut(ui_->TntEditUsername);
    KeepControlCharactersOut(ui_->TntEditPassword);
    connect(ui_->TntButtonTryAgain, &QPushButton::clicked, this, &TAuthenticationErrorDialog::TntButtonTryAgainClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAuthenticationErrorDialog::~TAuthenticationErrorDialog() = default;

void TAuthenticationErrorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TAuthenticationErrorDialog::FormShow()
{
    setFixedSize(608, 424);
    CenterOnOwner(this);
    // An empty Problem keeps the text the label has in the form.
    if (!Problem.isEmpty())
        ui_->TntLabel2->setText(Problem);
    // The server's own words, so that a refusal that is not about the
    // password shows for what it is (they come bounded and printable).
    const int room = 300;  // four lines of the label
    // A reply longer than room is cut: for example, 350 characters show as the first 300 followed
    // by an ellipsis.
    ui_->TntLabelServerReply->setText(QStringLiteral("The server answered: ") + ServerReply.left(room)
                                      + (ServerReply.size() > room ? QStringLiteral("…") : QString()));
    ui_->TntLabelServerReply->setVisible(!ServerReply.isEmpty());
    // Without details the edits stay blank, and Try again writes nothing back.
    if (ConnectionDetails) {
        ui_->TntEditUsername->setText(ConnectionDetails->ServerUsername);
        ui_->TntEditPassword->setText(ConnectionDetails->ServerPassword);
    }
}

void TAuthenticationErrorDialog::TntButtonTryAgainClick()
{
    if (ConnectionDetails) {
        ConnectionDetails->ServerUsername = ui_->TntEditUsername->text();
        ConnectionDetails->ServerPassword = ui_->TntEditPassword->text();
    }
    accept();
}

} // namespace kavro
