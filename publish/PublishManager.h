// The publish options window: every account and proxy setting of a website
// on three tabs, edited on a copy of the details.
#pragma once

#include "publish/ConnectionDetails.h"

#include <QDialog>

#include <functional>

#include <memory>

class QLabel;
class QLineEdit;

namespace Ui { class TPublishManager; }

namespace kavro {

class TFlatPanel;

class TPublishManager : public QDialog {
    Q_OBJECT
public:
    explicit TPublishManager(QWidget* owner = nullptr);
    ~TPublishManager() override;

    // Copies the details, fills the form, shows the General tab and runs the
    // window modally.
    int ShowPublishOptions(const TIConnectionDetails& details);
    void FillPublishOptions();
    void ApplyPublishOptions();

    TIConnectionDetails ConnectionDetails;
    // The host, the destination folder, the user name or the protocol
    // changed.
    bool ServerChanged = false;

    // A password shown as kept for the route the details had when the
    // window was filled, not typed again, and whose route changed: whether
    // it goes to the new route too. Asked of the user by default.
    std::function<bool(const QString& question)> ConfirmSamePassword;

    Ui::TPublishManager* Form() const { return ui_.get(); }
    TFlatPanel* CapsLockWarning() const { return capsLockWarning_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // Names the fields whose values in the website file were refused
    // (TIConnectionDetails::Refused), below the tabs.
    void ShowRefusedFields();
    void TntButtonOkClick();
    // Clears each password whose route changed and that the user does not
    // want sent there (see ConfirmSamePassword).
    void KeepPasswordsToTheirRoutes();
    void TntButtonCreateClick();
    void TntCheckBox3_aClick();
    void TntComboBox2_cChange(int index);
    // The login choices count for SFTP only, the key file for its login.
    void EnableSshLogin();
    // Browse...: the user's private key file.
    void TntButton2_eClick();
    void TntPageControl1Change(int index);
    void TntEdit1_fEnter(QLineEdit* edit);
    void TntEdit1_fExit();

    std::unique_ptr<Ui::TPublishManager> ui_;
    // The details as the window was filled, and which password fields the
    // user typed into since.
    TIConnectionDetails filled_;
    bool serverPasswordTyped_ = false;
    bool proxyPasswordTyped_ = false;
    bool agentLooked_ = false;
    TFlatPanel* capsLockWarning_ = nullptr;
    QLabel* capsLockLabel_ = nullptr;
};

} // namespace kavro
