// What the web-address and e-mail-address dialogs share: the address in and
// out, and an edit line that refuses characters an address can't hold (a
// typed one with a beep, pasted ones removed and reported).
#pragma once

#include <QDialog>
#include <QRect>
#include <QStringList>

class QLineEdit;

namespace kavro {

class TAddressDialog : public QDialog {
    Q_OBJECT
public:
    QString Address;            // in: the current link's address; out on OK
    QStringList InvalidChars;   // the characters the address may not contain

    // Places the dialog centred on the rectangle.
    void CenterOnRect(const QRect& rect);

    void FormShow();
    void TntButtonOkClick();
    void TntButtonCancelClick();
    void EditChange();

    // The user is told and warned through these; tests watch them.
    virtual void ShowMessageText(const QString& text);
    virtual void Beep();

protected:
    TAddressDialog(QWidget* owner, QStringList invalidChars);
    // Called by the dialog once its form is set up.
    void SetUpAddress(QLineEdit* edit, QWidget* ok, QWidget* cancel);
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edit_ = nullptr;
};

} // namespace kavro
