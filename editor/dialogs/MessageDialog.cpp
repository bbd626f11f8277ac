#include "editor/dialogs/MessageDialog.h"

#include "ui_MessageDialog.h"

#include <QPushButton>

namespace kavro {

TMessageDialog::TMessageDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TMessageDialog>())
{
    ui_->setupUi(this);
    // The dialog keeps the place its form gives it.
    move(350, 314);
    connect(ui_->TntButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

TMessageDialog::~TMessageDialog() = default;

void TMessageDialog::SetMessage(const QString& caption, const QString& text)
{
    setWindowTitle(caption);
    // Plain text: an ampersand is shown as it is.
    ui_->TntLabelText->setText(text);
}

QString TMessageDialog::Text() const
{
    return ui_->TntLabelText->text();
}

void TMessageDialog::ShowMessageDialog(const QString& caption, const QString& text)
{
    SetMessage(caption, text);
    exec();
}

} // namespace kavro
