/*
 * A three-page wizard on the form's page control. Next moves from page 1 to 2 to 3, and on the
 * last page becomes Finish and accepts; Back walks back and restores Next. Folder starts from the
 * default location and LinkToIndexFiles from the form's radio button, and each follows the browse
 * button and the radio button. A chosen folder goes through AcceptChosenFolder; when it reports a
 * failure, a message is shown and a 50 ms single-shot timer clicks the browse button again so the
 * user can choose anew.
 */
#include "editor/dialogs/ExportWebsiteWizard.h"

#include "editor/FileNaming.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "editor/dialogs/WizardPicture.h"
#include "platform/app/UserMessage.h"

#include "ui_ExportWebsiteWizard.h"

#include <QFileDialog>
#include <QTimer>

namespace kavro {

TExportWebsiteWizard::TExportWebsiteWizard(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TExportWebsiteWizard>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui_->ImagePicture->setPixmap(WizardPicture(ui_->ImagePicture->size()));
    // The location is only ever chosen through the folder browser.
    ui_->TntEdit2_a->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));

    Folder = TNewWebsiteWizard::DefaultLocation();
    ui_->TntEdit2_a->setText(Folder);
    LinkToIndexFiles = ui_->TntRadioButtonIndex->isChecked();

    TimerReloadDialog = new QTimer(this);
    TimerReloadDialog->setInterval(50);
    TimerReloadDialog->setSingleShot(true);
    connect(TimerReloadDialog, &QTimer::timeout, this, &TExportWebsiteWizard::TimerReloadDialogTimer);

    connect(ui_->TntButtonNext, &QPushButton::clicked, this, &TExportWebsiteWizard::TntButtonNextClick);
    connect(ui_->TntButtonBack, &QPushButton::clicked, this, &TExportWebsiteWizard::TntButtonBackClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->TntButton2_a, &QPushButton::clicked, this, &TExportWebsiteWizard::TntButton2_aClick);
    connect(ui_->TntRadioButtonIndex, &QRadioButton::toggled, this, &TExportWebsiteWizard::TntRadioButtonIndexClick);

    // The wizard always starts on page 1, whatever page the form was saved on.
    GoToStep(1);
}

TExportWebsiteWizard::~TExportWebsiteWizard() = default;

int TExportWebsiteWizard::Step() const
{
    return ui_->PageControl->currentIndex() + 1;
}

void TExportWebsiteWizard::GoToStep(int step)
{
    ui_->PageControl->setCurrentIndex(step - 1);
}

void TExportWebsiteWizard::TntButtonNextClick()
{
    if (finish_) {
        accept();
        return;
    }
    ui_->TntButtonBack->setEnabled(true);
    if (Step() == 1) {
        GoToStep(2);
        // On page 2, Next is enabled only while a location is shown.
        ui_->TntButtonNext->setEnabled(!ui_->TntEdit2_a->text().isEmpty());
    } else if (Step() == 2) {
        GoToStep(3);
        ui_->TntButtonNext->setText(QStringLiteral("&Finish"));
        // finish_ makes the next click of Next accept instead of moving on.
        finish_ = true;
    }
}

void TExportWebsiteWizard::TntButtonBackClick()
{
    ui_->TntButtonNext->setText(QStringLiteral("&Next >"));
    // Any step back leaves the last page, so the Finish state is cleared.
    finish_ = false;
    ui_->TntButtonNext->setEnabled(true);
    if (Step() == 2) {
        GoToStep(1);
        ui_->TntButtonBack->setEnabled(false);
    } else if (Step() == 3) {
        GoToStep(2);
    }
}

void TExportWebsiteWizard::TntButton2_aClick()
{
    // Next stays disabled while the folder browser is open and is re-enabled afterwards if a
    // location is shown.
    ui_->TntButtonNext->setEnabled(false);
    bool failed = false;
    // An empty result from AcceptChosenFolder leaves both the edit line and Folder as they were.
    const QString folder = AcceptChosenFolder(BrowseForFolder(), failed);
    if (!folder.isEmpty()) {
        ui_->TntEdit2_a->setText(folder);
        Folder = folder;
    }
    ui_->TntButtonNext->setEnabled(!ui_->TntEdit2_a->text().isEmpty());
    if (failed) {
        ShowMessageText(QString::fromLatin1(CannotWriteFolderMessage));
        // Reopening goes through the timer, so the message and this click handler finish before
        // the browser opens again.
        TimerReloadDialog->start();
    }
}

void TExportWebsiteWizard::TntRadioButtonIndexClick()
{
    LinkToIndexFiles = ui_->TntRadioButtonIndex->isChecked();
}

void TExportWebsiteWizard::TimerReloadDialogTimer()
{
    TimerReloadDialog->stop();
    // click() emits clicked, so TntButton2_aClick runs again just as if the user had pressed the
    // button.
    ui_->TntButton2_a->click();
}

std::optional<QString> TExportWebsiteWizard::BrowseForFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Location"), Folder);
    // getExistingDirectory returns an empty string when the user cancels.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void TExportWebsiteWizard::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

} // namespace kavro
