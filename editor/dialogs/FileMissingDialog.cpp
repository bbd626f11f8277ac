/*
 * Offers three ways forward when the website file is missing. New runs the new-website wizard,
 * Open asks for an existing file, and Exit rejects. ResultText records which button was pressed
 * even when that step is then cancelled. The dialog accepts only once the wizard finishes or an
 * existing file is chosen; the results go into SectionNames, WebsiteName and FileName.
 */
#include "editor/dialogs/FileMissingDialog.h"

#include "editor/dialogs/NewWebsiteWizard.h"
#include "editor/dialogs/WizardPicture.h"

#include "ui_FileMissingDialog.h"

#include <QFileInfo>

namespace kavro {

TFileMissingDialog::TFileMissingDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TFileMissingDialog>())
{
    ui_->setupUi(this);
    ui_->ImagePicture->setPixmap(WizardPicture(ui_->ImagePicture->size()));
    connect(ui_->TntButtonNew, &QPushButton::clicked, this, &TFileMissingDialog::TntButtonNewClick);
    connect(ui_->TntButtonOpen, &QPushButton::clicked, this, &TFileMissingDialog::TntButtonOpenClick);
    connect(ui_->TntButtonExit, &QPushButton::clicked, this, &QDialog::reject);
}

TFileMissingDialog::~TFileMissingDialog() = default;

void TFileMissingDialog::CenterOnRect(const QRect& rect)
{
    move(rect.left() + (rect.width() - width()) / 2, rect.top() + (rect.height() - height()) / 2);
}

void TFileMissingDialog::TntButtonNewClick()
{
    ResultText = QStringLiteral("New");
    QStringList sections;
    QString name;
    QString file;
    // The public fields change only if the wizard was accepted; a cancelled wizard leaves them and
    // the dialog open.
    if (RunWizard(sections, name, file)) {
        SectionNames = sections;
        WebsiteName = name;
        FileName = file;
        accept();
    }
}

void TFileMissingDialog::TntButtonOpenClick()
{
    // FileName is cleared first, so a cancelled Open leaves it empty.
    FileName.clear();
    ResultText = QStringLiteral("Open");
    const QString path = AskOpenFile();
    // The path must name an existing regular file; a folder or a missing path keeps the dialog
    // open.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        FileName = path;
        accept();
    }
}

bool TFileMissingDialog::RunWizard(QStringList& sections, QString& name, QString& file)
{
    TNewWebsiteWizard wizard(this);
    // Answers go into the wizard and are read back on success, so a second run starts from the
    // earlier answers.
    wizard.SetAnswers(Answers);
    if (wizard.exec() != QDialog::Accepted)
        return false;
    Answers = wizard.Answers();
    sections = wizard.SectionNames;
    name = wizard.WebsiteName;
    file = wizard.FileName;
    return true;
}

QString TFileMissingDialog::AskOpenFile()
{
    return TNewWebsiteWizard::OpenWebsiteFile(this, QString());
}

} // namespace kavro
