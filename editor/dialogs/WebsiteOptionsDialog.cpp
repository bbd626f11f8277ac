/*
 * Shows two pages chosen from a two-row list and closes with a result word in ResultText that the
 * caller acts on. New and Open gather a file through the overridable RunWizard and AskOpenFile
 * before accepting. Publish and Export accept at once. OK copies the hide-link box, a non-blank
 * trimmed title and the chosen language tag into the public fields. SetPages fills the language
 * list, adding the website's own tag when it is not one of the fixed tags.
 */
#include "editor/dialogs/WebsiteOptionsDialog.h"

#include "editor/dialogs/NewWebsiteWizard.h"

#include "ui_WebsiteOptionsDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLocale>
#include <QIcon>
#include <QListWidgetItem>
#include <QStyle>

#include <algorithm>

namespace kavro {

namespace {

constexpr int kListItemHeight = 21;

} // namespace

TWebsiteOptionsDialog::TWebsiteOptionsDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TWebsiteOptionsDialog>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Row 0 and row 1 select pages 0 and 1 in TntListBox1Click.
    for (const char* caption : {"Website", "Kavro"}) {
        auto* item = new QListWidgetItem(QString::fromLatin1(caption), ui_->TntListBox1);
        item->setSizeHint(QSize(0, kListItemHeight));
    }
    ui_->ImageWebsite->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));

    connect(ui_->TntListBox1, &QListWidget::currentRowChanged, this, &TWebsiteOptionsDialog::TntListBox1Click);
    connect(ui_->TntButtonWebsite_New, &QPushButton::clicked, this, &TWebsiteOptionsDialog::TntButtonWebsite_NewClick);
    connect(ui_->TntButtonWebsite_Open, &QPushButton::clicked, this,
            &TWebsiteOptionsDialog::TntButtonWebsite_OpenClick);
    connect(ui_->TntButtonWebsite_PublishModified, &QPushButton::clicked, this,
            &TWebsiteOptionsDialog::TntButtonWebsite_PublishModifiedClick);
    connect(ui_->TntButtonWebsite_PublishAll, &QPushButton::clicked, this,
            &TWebsiteOptionsDialog::TntButtonWebsite_PublishAllClick);
    connect(ui_->TntButtonWebsite_Export, &QPushButton::clicked, this,
            &TWebsiteOptionsDialog::TntButtonWebsite_ExportClick);
    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &TWebsiteOptionsDialog::TntButtonOkClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first row and page are selected both here and at each show.
    FormShow();
}

TWebsiteOptionsDialog::~TWebsiteOptionsDialog() = default;

void TWebsiteOptionsDialog::SetFileName(const QString& fileName)
{
    FileName = fileName;
    QString shown = QFileInfo(fileName).fileName();
    // For example, "/sites/home.qrz" is shown as "home".
    shown.chop(4);  // ".qrz"
    ui_->TntLabelWebsiteFileName->setText(shown);
}

void TWebsiteOptionsDialog::SetHideLink(bool hide)
{
    HideLink = hide;
    // The check box is read back into HideLink only on OK.
    ui_->TntCheckBoxHideLink->setChecked(hide);
}

void TWebsiteOptionsDialog::CenterOnRect(const QRect& rect)
{
    move(rect.left() + (rect.width() - width()) / 2, rect.top() + (rect.height() - height()) / 2);
}

void TWebsiteOptionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TWebsiteOptionsDialog::FormShow()
{
    ui_->TntListBox1->setCurrentRow(0);
    ui_->TntPageControl1->setCurrentIndex(0);
}

void TWebsiteOptionsDialog::TntListBox1Click()
{
    // Any row other than 1, including -1 for no selection, shows page 0.
    ui_->TntPageControl1->setCurrentIndex(ui_->TntListBox1->currentRow() == 1 ? 1 : 0);
}

void TWebsiteOptionsDialog::TntButtonWebsite_NewClick()
{
    QStringList sections;
    QString name;
    QString file;
    // A cancelled wizard leaves the dialog open and every field unchanged.
    if (!RunWizard(sections, name, file))
        return;
    ResultText = QStringLiteral("New");
    SectionNames = sections;
    WebsiteName = name;
    // SetFileName both stores the new file and shows its name.
    SetFileName(file);
    accept();
}

void TWebsiteOptionsDialog::TntButtonWebsite_OpenClick()
{
    const QString path = AskOpenFile();
    // An empty answer leaves the dialog open.
    if (path.isEmpty())
        return;
    // ResultText is set before the check, so a path that is not an existing file leaves "Open"
    // with FileName emptied while the dialog stays open.
    ResultText = QStringLiteral("Open");
    if (QFileInfo(path).isFile()) {
        SetFileName(path);
        accept();
    } else {
        SetFileName(QString());
    }
}

void TWebsiteOptionsDialog::CloseWith(const char* resultText)
{
    ResultText = QString::fromLatin1(resultText);
    accept();
}

void TWebsiteOptionsDialog::TntButtonWebsite_PublishModifiedClick() { CloseWith("PublishModified"); }
void TWebsiteOptionsDialog::TntButtonWebsite_PublishAllClick() { CloseWith("PublishAll"); }
void TWebsiteOptionsDialog::TntButtonWebsite_ExportClick() { CloseWith("ExportAll"); }

void TWebsiteOptionsDialog::SetPages(const QString& websiteTitle, const QString& language)
{
    WebsiteTitle = websiteTitle;
    Language = language;
    ui_->TntEditWebsiteName->setText(websiteTitle);
    // The languages a small website is most often written in, and the
    // website's own when it is another.
    static const char* const kTags[] = {"ar", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hu", "it",
                                        "ja", "ko", "nb", "nl", "pl", "pt", "ro", "ru", "sv", "tr", "uk", "zh"};
    QComboBox* box = ui_->TntComboLanguage;
    // The list is rebuilt on every call, so repeated calls add no duplicates.
    box->clear();
    for (const char* tag : kTags) {
        // Each entry shows the language's name and its tag, e.g. "German (de)", and holds the tag
        // as its data.
        const QLocale locale{QString::fromLatin1(tag)};
        box->addItem(QLocale::languageToString(locale.language()) + QStringLiteral(" (") + QString::fromLatin1(tag) + u')',
                     QString::fromLatin1(tag));
    }
    // findData matches the whole tag, so "en-GB" is not found as "en" and gets an entry of its
    // own.
    int at = box->findData(language);
    if (at < 0 && !language.isEmpty()) {
        const QLocale locale(language);
        box->addItem(QLocale::languageToString(locale.language()) + QStringLiteral(" (") + language + u')', language);
        at = box->count() - 1;
    }
    // An empty language leaves at at -1, which selects the first entry.
    box->setCurrentIndex(std::max(at, 0));
}

void TWebsiteOptionsDialog::TntButtonOkClick()
{
    HideLink = ui_->TntCheckBoxHideLink->isChecked();
    // A blank name keeps the one the website has.
    if (!ui_->TntEditWebsiteName->text().trimmed().isEmpty())
        WebsiteTitle = ui_->TntEditWebsiteName->text().trimmed();
    // The current entry's data is its language tag.
    Language = ui_->TntComboLanguage->currentData().toString();
    CloseWith("Ok");
}

bool TWebsiteOptionsDialog::RunWizard(QStringList& sections, QString& name, QString& file)
{
    TNewWebsiteWizard wizard(this);
    // The wizard's answers are copied out only when it is accepted.
    if (wizard.exec() != QDialog::Accepted)
        return false;
    sections = wizard.SectionNames;
    name = wizard.WebsiteName;
    file = wizard.FileName;
    return true;
}

QString TWebsiteOptionsDialog::AskOpenFile()
{
    // The file picker starts from the website file currently shown.
    return TNewWebsiteWizard::OpenWebsiteFile(this, FileName);
}

} // namespace kavro
