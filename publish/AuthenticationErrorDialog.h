// Shown by the upload when the server refuses the login, or when no
// password is kept for the account's route: the user may correct the user
// name and password and try again.
#pragma once

#include "publish/ConnectionDetails.h"

#include <QDialog>

#include <memory>

namespace Ui { class TAuthenticationErrorDialog; }

namespace kavro {

class TAuthenticationErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAuthenticationErrorDialog(QWidget* owner = nullptr);
    ~TAuthenticationErrorDialog() override;

    TIConnectionDetails* ConnectionDetails = nullptr;  // not owned
    // Set by the caller before the window shows: the problem when it is not
    // a refused login (empty: the form's own words), and the server's reply
    // to the login, shown as it came (empty: none).
    QString Problem;
    QString ServerReply;
    Ui::TAuthenticationErrorDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void TntButtonTryAgainClick();

    std::unique_ptr<Ui::TAuthenticationErrorDialog> ui_;
};

} // namespace kavro
