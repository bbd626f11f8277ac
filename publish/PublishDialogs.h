// The windows in which the user enters and corrects the FTP account of a
// website: the publish options (all account and proxy settings), the hosting
// window shown while a website has no account, and the two windows the
// upload shows when the host cannot be reached or refuses the login.
#pragma once

#include "publish/ConnectionDetails.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;

namespace Ui {
class TPublishManager;
class THostingDialog;
class TConnectionErrorDialog;
class TAuthenticationErrorDialog;
} // namespace Ui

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
    // The host, the destination folder or the user name changed.
    bool ServerChanged = false;

    Ui::TPublishManager* Form() const { return ui_.get(); }
    TFlatPanel* CapsLockWarning() const { return capsLockWarning_; }
    // How the Caps Lock state is read; tests replace it.
    static bool (*CapsLockOn)();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void TntButtonOkClick();
    void TntButtonCreateClick();
    void TntCheckBox3_aClick();
    void TntPageControl1Change(int index);
    void TntEdit1_fEnter(QLineEdit* edit);
    void TntEdit1_fExit();

    std::unique_ptr<Ui::TPublishManager> ui_;
    TFlatPanel* capsLockWarning_ = nullptr;
    QLabel* capsLockLabel_ = nullptr;
};

class THostingDialog : public QDialog {
    Q_OBJECT
public:
    explicit THostingDialog(QWidget* owner = nullptr);
    ~THostingDialog() override;

    void CenterOnRect(const QRect& rect);
    QByteArray HostingChoice;
    Ui::THostingDialog* Form() const { return ui_.get(); }

private:
    void TntButton1Click();
    void TntButton2Click();

    std::unique_ptr<Ui::THostingDialog> ui_;
};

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

// Centres a window on its owner, or on the screen without one.
void CenterOnOwner(QWidget* window);

} // namespace kavro
