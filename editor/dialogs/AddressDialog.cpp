/*
 * Base for the address dialogs. A subclass builds its form and hands its edit line and its OK and
 * Cancel buttons to SetUpAddress, which connects them. A key filter beeps on refused keys, and
 * EditChange strips refused characters that arrive any other way, such as by pasting. Each show
 * loads Address into the edit line, and OK copies the edit line back into Address before
 * accepting.
 */
#include "editor/dialogs/AddressDialog.h"

#include "editor/dialogs/NameFilter.h"
#include "platform/app/UserMessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

namespace kavro {

TAddressDialog::TAddressDialog(QWidget* owner, QStringList invalidChars)
    : QDialog(owner), InvalidChars(std::move(invalidChars))
{
}

// Call this once the form's widgets exist. ok and cancel are cast to QAbstractButton, so they must
// be buttons, and setFixedSize freezes whatever size the form has at this moment.
void TAddressDialog::SetUpAddress(QLineEdit* edit, QWidget* ok, QWidget* cancel)
{
    edit_ = edit;
    setFixedSize(size());
    auto* keys = new TRefusedKeyFilter(edit, InvalidChars);
    connect(keys, &TRefusedKeyFilter::refused, this, &TAddressDialog::Beep);
    connect(edit, &QLineEdit::textChanged, this, &TAddressDialog::EditChange);
    connect(static_cast<QAbstractButton*>(ok), &QAbstractButton::clicked, this,
            &TAddressDialog::TntButtonOkClick);
    connect(static_cast<QAbstractButton*>(cancel), &QAbstractButton::clicked, this,
            &TAddressDialog::TntButtonCancelClick);
}

void TAddressDialog::CenterOnRect(const QRect& rect)
{
    move(rect.left() + (rect.width() - width()) / 2, rect.top() + (rect.height() - height()) / 2);
}

void TAddressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TAddressDialog::FormShow()
{
    edit_->clear();
    edit_->setText(Address);
    edit_->setFocus();
}

void TAddressDialog::EditChange()
{
    QString text = edit_->text();
    // An empty report means no character was removed, so the edit line is left untouched and no
    // message appears.
    const QString report = RemoveRefusedCharacters(text, InvalidChars);
    if (report.isEmpty())
        return;
    {
        // Blocks textChanged while the cleaned text is written back, so this setText doesn't call
        // EditChange again.
        const QSignalBlocker detached(edit_);
        edit_->setText(text);
    }
    ShowMessageText(RemovedCharactersMessage(report));
}

void TAddressDialog::TntButtonOkClick()
{
    // Address changes only on OK; Cancel leaves the value the caller put in.
    Address = edit_->text();
    accept();
}

void TAddressDialog::TntButtonCancelClick()
{
    reject();
}

void TAddressDialog::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TAddressDialog::Beep()
{
    QApplication::beep();
}

} // namespace kavro
