/*
 * Asks for a page title; OK stays disabled while the title is blank.
 */
#include "editor/dialogs/PageTitleDialog.h"

#include "controls/TrimWideString.h"

#include "ui_PageTitleDialog.h"

namespace kavro {

TPageTitleDialog::TPageTitleDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TPageTitleDialog>())
{
    ui_->setupUi(this);
    // The dialog keeps the size laid out in its form.
    setFixedSize(size());
    connect(ui_->TntEditTitle, &QLineEdit::textChanged, this, &TPageTitleDialog::TntEditTitleChange);
    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once so OK starts in the right state for the initial text.
    TntEditTitleChange();
}

TPageTitleDialog::~TPageTitleDialog() = default;

QString TPageTitleDialog::GetTitle() const
{
    return ui_->TntEditTitle->text();
}

void TPageTitleDialog::TntEditTitleChange()
{
    // A blank title can't be confirmed.
    ui_->TntButtonOk->setEnabled(!TrimWideString(ui_->TntEditTitle->text()).isEmpty());
}

} // namespace kavro
