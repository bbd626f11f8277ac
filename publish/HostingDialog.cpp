/*
 * Offers two ways to get hosting. The first button records "CreateAccount" and opens the hosting
 * service in the browser but leaves the window open. The second records "HaveAccount" and accepts.
 * Done also accepts, so HostingChoice stays empty unless the first button was pressed.
 */
#include "publish/HostingDialog.h"

#include "model/VendorAddresses.h"

#include "ui_HostingDialog.h"

#include <QDesktopServices>
#include <QUrl>

namespace kavro {

// ---- THostingDialog ----

THostingDialog::THostingDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::THostingDialog>())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui_->TntButton1, &QPushButton::clicked, this, &THostingDialog::TntButton1Click);
    connect(ui_->TntButton2, &QPushButton::clicked, this, &THostingDialog::TntButton2Click);
    // Cancel closes with OK, leaving the choice as it was.
    connect(ui_->TntButtonDone, &QPushButton::clicked, this, &QDialog::accept);
}

THostingDialog::~THostingDialog() = default;

void THostingDialog::CenterOnRect(const QRect& rect)
{
    // For a 1000×800 rect at (0,0) and a 400×300 window, the window moves to (300,250).
    move(rect.left() + (rect.width() - width()) / 2, rect.top() + (rect.height() - height()) / 2);
}

void THostingDialog::TntButton1Click()
{
    HostingChoice = "CreateAccount";
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHostingServiceAddress)));
}

void THostingDialog::TntButton2Click()
{
    HostingChoice = "HaveAccount";
    accept();
}

} // namespace kavro
