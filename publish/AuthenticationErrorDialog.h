// Shown by the upload when the server refuses the login: the user may
// correct the user name and password and try again.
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
    Ui::TAuthenticationErrorDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void TntButtonTryAgainClick();

    std::unique_ptr<Ui::TAuthenticationErrorDialog> ui_;
};

} // namespace kavro
