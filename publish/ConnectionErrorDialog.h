// Shown by the upload when the host cannot be reached: the user may correct
// the host address and try again.
#pragma once

#include "publish/ConnectionDetails.h"

#include <QDialog>

#include <memory>

namespace Ui { class TConnectionErrorDialog; }

namespace kavro {

class TConnectionErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConnectionErrorDialog(QWidget* owner = nullptr);
    ~TConnectionErrorDialog() override;

    TIConnectionDetails* ConnectionDetails = nullptr;  // not owned
    Ui::TConnectionErrorDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void TntButtonTryAgainClick();

    std::unique_ptr<Ui::TConnectionErrorDialog> ui_;
};

} // namespace kavro
