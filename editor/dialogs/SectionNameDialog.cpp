/*
 * Asks for one name. OK is enabled only while the text, trimmed by TrimWideString, is not empty,
 * and the text is handed back untrimmed.
 */
#include "editor/dialogs/SectionNameDialog.h"

#include "controls/TrimWideString.h"

#include "ui_SectionNameDialog.h"

namespace kavro {

TSectionNameDialog::TSectionNameDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TSectionNameDialog>())
{
    ui_->setupUi(this);
    connect(ui_->TntEditName, &QLineEdit::textChanged, this, &TSectionNameDialog::TntEditNameChange);
    connect(ui_->TntButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // This call makes OK start disabled while the field is empty.
    TntEditNameChange();
}

TSectionNameDialog::~TSectionNameDialog() = default;

void TSectionNameDialog::SetName(const QString& name)
{
    ui_->TntEditName->setText(name);
    // setText signals only on a change, so the button state is set here as well.
    TntEditNameChange();
}

QString TSectionNameDialog::GetName() const
{
    return ui_->TntEditName->text();
}

void TSectionNameDialog::TntEditNameChange()
{
    ui_->TntButtonOK->setEnabled(!TrimWideString(ui_->TntEditName->text()).isEmpty());
}

} // namespace kavro
