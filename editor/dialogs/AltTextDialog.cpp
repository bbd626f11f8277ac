/*
 * Wraps the designer form that asks for a picture's alternative text. OK and Cancel simply accept
 * or reject, the text is preloaded fully selected, and AltText reads it back trimmed.
 */
#include "editor/dialogs/AltTextDialog.h"

#include "controls/TrimWideString.h"

#include "ui_AltTextDialog.h"

namespace kavro {

TAltTextDialog::TAltTextDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TAltTextDialog>())
{
    ui_->setupUi(this);
    setFixedSize(size());
    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAltTextDialog::~TAltTextDialog() = default;

void TAltTextDialog::SetAltText(const QString& text)
{
    ui_->TntEditAltText->setText(text);
    // The text is selected so that typing replaces the old text instead of adding to it.
    ui_->TntEditAltText->selectAll();
}

QString TAltTextDialog::AltText() const
{
    return TrimWideString(ui_->TntEditAltText->text());
}

} // namespace kavro
