// Asks the user for a donation. "Donate" answers Yes, and the caller opens
// the donation page; "Donate Later" and Escape answer No.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TDonateDialog; }

namespace kavro {

class TDonateDialog : public QDialog {
    Q_OBJECT
public:
    enum { Yes = QDialog::Accepted, No = QDialog::Rejected };

    explicit TDonateDialog(QWidget* owner = nullptr);
    ~TDonateDialog() override;

    void FormShow();

    Ui::TDonateDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TDonateDialog> ui_;
};

} // namespace kavro
