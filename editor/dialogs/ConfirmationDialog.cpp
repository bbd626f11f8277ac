/*
 * Shows the designer form's yes/no question, with OK mapped to accept and Cancel to reject.
 * SetTexts overrides only the texts it is given that aren't empty. Each show centres the dialog on
 * its owner before the base show runs.
 */
#include "editor/dialogs/ConfirmationDialog.h"

#include "ui_ConfirmationDialog.h"

#include <QPushButton>

namespace kavro {

TConfirmationDialog::TConfirmationDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TConfirmationDialog>())
{
    ui_->setupUi(this);
    connect(ui_->TntButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TConfirmationDialog::~TConfirmationDialog() = default;

void TConfirmationDialog::SetTexts(const QString& caption, const QString& question, const QString& okCaption)
{
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!question.isEmpty())
        ui_->TntLabel1->setText(question);
    if (!okCaption.isEmpty())
        ui_->TntButtonOK->setText(okCaption);
}

QString TConfirmationDialog::Question() const
{
    return ui_->TntLabel1->text();
}

void TConfirmationDialog::showEvent(QShowEvent* event)
{
    // Centred on its owner.
    if (QWidget* owner = parentWidget()) {
        // The owner's area is taken in global coordinates, because the dialog is positioned on the
        // screen. For example, an 800x600 owner at (100,100) and a 400x200 dialog put the dialog
        // at (300,300).
        const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // Without an owner the dialog keeps the position the window system gives it.
    QDialog::showEvent(event);
}

} // namespace kavro
