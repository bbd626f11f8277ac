/*
 * Shows a link's address and asks whether to follow it. SetTexts swaps in any non-empty wording
 * before exec. When shown, the dialog centres itself on its owner. Pressing Return in the address
 * field counts as pressing OK.
 */
#include "editor/dialogs/LinkConfirmationDialog.h"

#include "ui_LinkConfirmationDialog.h"

#include <QKeyEvent>
#include <QPushButton>

namespace kavro {

TLinkComfirmationDialog::TLinkComfirmationDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TLinkComfirmationDialog>())
{
    ui_->setupUi(this);
    // The address sits on the dialog's face like a label, yet can be
    // selected and copied.
    QPalette palette = ui_->TntMemo1->palette();
    // Giving the address field the window's colour makes it read as a label while it stays
    // selectable.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    ui_->TntMemo1->setPalette(palette);
    ui_->TntMemo1->installEventFilter(this);
    connect(ui_->TntButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TLinkComfirmationDialog::~TLinkComfirmationDialog() = default;

void TLinkComfirmationDialog::SetTexts(const QString& caption, const QString& message, const QString& address,
                                       const QString& note, const QString& okCaption)
{
    // Each text is applied only when it is non-empty, so callers pass empty strings to keep the
    // form's wording.
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!message.isEmpty())
        ui_->TntLabelMessage1->setText(message);
    if (!address.isEmpty())
        ui_->TntMemo1->setPlainText(address);
    if (!note.isEmpty())
        ui_->TntLabelMessage2->setText(note);
    if (!okCaption.isEmpty())
        ui_->TntButtonOK->setText(okCaption);
}

void TLinkComfirmationDialog::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget()) {
        // The owner's top-left corner is mapped to global coordinates, because move places a
        // top-level dialog in screen coordinates.
        const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

bool TLinkComfirmationDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the address confirms the dialog instead of breaking a line.
    if (watched == ui_->TntMemo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Going through click() runs the same accept connection as pressing the button.
            ui_->TntButtonOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kavro
