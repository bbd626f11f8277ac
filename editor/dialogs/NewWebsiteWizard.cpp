/*
 * Runs a six-step wizard that collects a new website's name, its purpose with the section list
 * that purpose proposes, and a writable folder, then fills in the result fields and closes as
 * accepted. The Next and Back handlers move between pages of the form's page control, with Step()
 * counting from 1 while the page index counts from 0. On each step they enable Next only when that
 * step's answer is usable. WebsiteType records which purpose last filled the section list, so the
 * list is refilled only when the purpose changes. SetAnswers can restore an earlier run's name,
 * purpose, sections and folder before the wizard is shown.
 */
#include "editor/dialogs/NewWebsiteWizard.h"

#include "editor/FileNaming.h"
#include "editor/dialogs/NameFilter.h"
#include "editor/dialogs/SectionNameDialog.h"
#include "editor/dialogs/WizardPicture.h"
#include "platform/app/SpecialFolders.h"
#include "platform/app/UserMessage.h"
#include "controls/TrimWideString.h"

#include "ui_NewWebsiteWizard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>

namespace kavro {

const QString TNewWebsiteWizard::HomeEntry = QStringLiteral("Home (introduction / start page)");
const QString TNewWebsiteWizard::NameTooLongMessage =
    QStringLiteral("This name is too long to be the name of a file. Please choose a shorter name.");

namespace {

// Trailing blanks make no part of the website's file name.
QString fileNamePart(const QString& name)
{
    // Only trailing whitespace is dropped; leading blanks stay in the file name.
    QString part = name;
    while (!part.isEmpty() && part.back().isSpace())
        part.chop(1);
    return part;
}

QString withSeparator(const QString& folder)
{
    // Keeps a path that already ends in '/' unchanged, so the result has exactly one trailing
    // separator.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString TNewWebsiteWizard::DefaultLocation()
{
    // A proposed folder that does not exist would make the website's
    // creation fail at the very end.
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // An empty result means the platform has no such location; a path that is not an existing
        // folder falls through to the desktop, then to the home folder.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return withSeparator(QDir::cleanPath(folder));
    }
    return withSeparator(QDir::homePath());
}

QString TNewWebsiteWizard::OpenWebsiteFile(QWidget* parent, const QString& nearWebsite)
{
    // absolutePath gives the folder that holds the website file, not the file itself.
    const QString near = nearWebsite.isEmpty() ? QString() : QFileInfo(nearWebsite).absolutePath();
    const QString folder = !near.isEmpty() && QFileInfo(near).isDir() ? near : DefaultLocation();
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("Kavro files (*.qrz)"));
}

bool TNewWebsiteWizard::NameFitsFileName(const QString& name)
{
    constexpr qsizetype kMaxFileNameBytes = 255;
    // The limit counts UTF-8 bytes, not characters: a 100-character name whose characters each
    // take 3 bytes already needs 300 bytes and fails whatever the extension.
    return (fileNamePart(name) + QString::fromLatin1(WebsiteFileExtension)).toUtf8().size() <= kMaxFileNameBytes;
}

TNewWebsiteAnswers TNewWebsiteWizard::Answers() const
{
    TNewWebsiteAnswers answers;
    answers.Name = ui_->TntEdit2_a->text();
    answers.WebsiteType = WebsiteType;
    // Starts at 1 because entry 0 is the home entry, which the answers do not store.
    for (int i = 1; i < ui_->TntListBox4->count(); ++i)
        answers.Sections << ui_->TntListBox4->item(i)->text();
    answers.Location = Location;
    return answers;
}

void TNewWebsiteWizard::SetAnswers(const TNewWebsiteAnswers& answers)
{
    // Answers with WebsiteType 0 were never given, so the wizard keeps its defaults.
    if (!answers.Given())
        return;
    {
        // Blocks textChanged so TntEdit2_aChange does not run while restoring, which would filter
        // the name and could show a message.
        const QSignalBlocker quiet(ui_->TntEdit2_a);
        ui_->TntEdit2_a->setText(answers.Name);
    }
    WebsiteType = answers.WebsiteType;
    QRadioButton* const radios[] = {ui_->TntRadioButton3_a, ui_->TntRadioButton3_b, ui_->TntRadioButton3_c,
                                    ui_->TntRadioButton3_d};
    // Only purposes 1 to 4 map to a radio button (1 to a, 4 to d); any other value checks none.
    if (WebsiteType >= 1 && WebsiteType <= 4)
        radios[WebsiteType - 1]->setChecked(true);
    // The restored sections replace the list whole, behind a fresh home entry. Because WebsiteType
    // already matches, step 3 will not refill over them.
    ui_->TntListBox4->clear();
    ui_->TntListBox4->addItem(HomeEntry);
    ui_->TntListBox4->addItems(answers.Sections);
    if (!answers.Location.isEmpty()) {
        Location = answers.Location;
        ui_->TntEdit5_a->setText(Location);
    }
}

// Purposes outside 1 to 4 give an empty list, leaving only the home entry.
QStringList TNewWebsiteWizard::SectionsOfPurpose(int purpose)
{
    switch (purpose) {
    case 1: return {"Our Services", "Products", "Contact Us"};
    case 2: return {"About me", "Photo's", "Art", "Recipes", "Useful Links"};
    case 3: return {"Project 1", "Project 2", "Art", "My Skills", "Useful Links"};
    case 4: return {"About Us", "Photo's", "Art", "Our Services", "Products", "Useful Links"};
    default: return {};
    }
}

TNewWebsiteWizard::TNewWebsiteWizard(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TNewWebsiteWizard>())
{
    ui_->setupUi(this);
    // These characters cannot appear in file names on common platforms; the key filter refuses
    // them as typed, and TntEdit2_aChange strips them from pasted text.
    InvalidChars = {"/", "?", "\\", ":", "*", "\"", "<", ">", "|"};
    Location = DefaultLocation();
    ui_->TntEdit5_a->setText(Location);
    ui_->ImagePicture->setPixmap(WizardPicture(ui_->ImagePicture->size()));

    // Single-shot after 50 ms: used only to open the folder browser again after a folder that
    // cannot be written was chosen.
    TimerReloadDialog = new QTimer(this);
    TimerReloadDialog->setInterval(50);
    TimerReloadDialog->setSingleShot(true);
    connect(TimerReloadDialog, &QTimer::timeout, this, &TNewWebsiteWizard::TimerReloadDialogTimer);

    // Each refused keystroke makes the filter emit refused, which sounds a beep instead of
    // inserting the character.
    auto* keys = new TRefusedKeyFilter(ui_->TntEdit2_a, InvalidChars);
    connect(keys, &TRefusedKeyFilter::refused, this, &TNewWebsiteWizard::Beep);
    connect(ui_->TntEdit2_a, &QLineEdit::textChanged, this, &TNewWebsiteWizard::TntEdit2_aChange);
    connect(ui_->TntButtonNext, &QPushButton::clicked, this, &TNewWebsiteWizard::TntButtonNextClick);
    connect(ui_->TntButtonBack, &QPushButton::clicked, this, &TNewWebsiteWizard::TntButtonBackClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->TntListBox4, &QListWidget::currentRowChanged, this, &TNewWebsiteWizard::TntListBox4Click);
    connect(ui_->TntButton4_a, &QPushButton::clicked, this, &TNewWebsiteWizard::TntButton4_aClick);
    connect(ui_->TntButton4_b, &QPushButton::clicked, this, &TNewWebsiteWizard::TntButton4_bClick);
    connect(ui_->TntButton4_c, &QPushButton::clicked, this, &TNewWebsiteWizard::TntButton4_cClick);
    connect(ui_->TntButton5_a, &QPushButton::clicked, this, &TNewWebsiteWizard::TntButton5_aClick);

    // The wizard always opens on the first page, whatever page the form file left current.
    GoToStep(1);
}

TNewWebsiteWizard::~TNewWebsiteWizard() = default;

int TNewWebsiteWizard::Step() const
{
    return ui_->PageControl->currentIndex() + 1;
}

void TNewWebsiteWizard::GoToStep(int step)
{
    ui_->PageControl->setCurrentIndex(step - 1);
}

// Step 3, with the focus on the chosen purpose.
void TNewWebsiteWizard::GoToPurposeStep()
{
    GoToStep(3);
    // When no purpose is checked, the focus is left where it was.
    for (QRadioButton* radio : {ui_->TntRadioButton3_a, ui_->TntRadioButton3_b, ui_->TntRadioButton3_c,
                                ui_->TntRadioButton3_d})
        if (radio->isChecked())
            radio->setFocus();
}

void TNewWebsiteWizard::SetFinish(bool finish)
{
    finish_ = finish;
    // The same button both advances and finishes; finish_ decides which TntButtonNextClick does.
    ui_->TntButtonNext->setText(finish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
}

void TNewWebsiteWizard::TntButtonNextClick()
{
    if (finish_) {
        Finish();
        return;
    }
    // Every forward move leaves a page to return to, so Back is enabled.
    ui_->TntButtonBack->setEnabled(true);
    switch (Step()) {
    case 1:
        GoToStep(2);
        // A name that is blank after trimming cannot go on, so Next waits for TntEdit2_aChange to
        // enable it.
        ui_->TntButtonNext->setEnabled(!TrimWideString(ui_->TntEdit2_a->text()).isEmpty());
        ui_->TntEdit2_a->setFocus();
        break;
    case 2: {
        // The wizard stays on step 2 until the name fits in a file name, refocusing the edit after
        // the message.
        if (!NameFitsFileName(ui_->TntEdit2_a->text())) {
            ShowMessageText(NameTooLongMessage);
            ui_->TntEdit2_a->setFocus();
            break;
        }
        GoToPurposeStep();
        break;
    }
    case 3: {
        // Purpose 4 covers both the last button and no button checked.
        int purpose = 4;
        if (ui_->TntRadioButton3_a->isChecked())
            purpose = 1;
        else if (ui_->TntRadioButton3_b->isChecked())
            purpose = 2;
        else if (ui_->TntRadioButton3_c->isChecked())
            purpose = 3;
        // Refilled only for a new purpose, so that going back and forth
        // keeps the user's edits.
        if (purpose != WebsiteType) {
            // The first time WebsiteType is still 0, so the list is always filled on the first
            // pass.
            ui_->TntListBox4->clear();
            ui_->TntListBox4->addItem(HomeEntry);
            ui_->TntListBox4->addItems(SectionsOfPurpose(purpose));
        }
        WebsiteType = purpose;
        GoToStep(4);
        ui_->TntListBox4->setFocus();
        // Row 0 is the home entry, so Rename and Delete start disabled.
        ui_->TntListBox4->setCurrentRow(0);
        UpdateSectionButtons();
        break;
    }
    case 4:
        GoToStep(5);
        // The folder edit is filled in the constructor, so Next is normally enabled here; only an
        // empty folder keeps it off.
        ui_->TntButtonNext->setEnabled(!ui_->TntEdit5_a->text().isEmpty());
        ui_->TntButtonNext->setFocus();
        break;
    case 5:
        GoToStep(6);
        // Step 6 only confirms the answers; the next click on the same button calls Finish.
        SetFinish(true);
        break;
    default:
        break;
    }
}

void TNewWebsiteWizard::TntButtonBackClick()
{
    // Leaving any page backwards means the button no longer finishes.
    SetFinish(false);
    // The page being returned to was already passed with a valid answer, so Next can be enabled
    // without checking again.
    ui_->TntButtonNext->setEnabled(true);
    switch (Step()) {
    case 2:
        GoToStep(1);
        // Step 1 has nothing before it.
        ui_->TntButtonBack->setEnabled(false);
        break;
    case 3:
        GoToStep(2);
        ui_->TntEdit2_a->setFocus();
        break;
    case 4:
        GoToPurposeStep();
        break;
    case 5:
        GoToStep(4);
        ui_->TntListBox4->setCurrentRow(0);
        UpdateSectionButtons();
        break;
    case 6:
        GoToStep(5);
        break;
    default:
        break;
    }
}

void TNewWebsiteWizard::Finish()
{
    // The result names the home section "Home", not the longer HomeEntry text shown in the list.
    SectionNames = QStringList{QStringLiteral("Home")};
    for (int i = 1; i < ui_->TntListBox4->count(); ++i)
        SectionNames << ui_->TntListBox4->item(i)->text();
    WebsiteName = ui_->TntEdit2_a->text();
    // The file name comes from the name with trailing blanks dropped, the same part
    // NameFitsFileName checked on step 2.
    FileName = FreeWebsiteFileName(Location, fileNamePart(WebsiteName));
    accept();
}

void TNewWebsiteWizard::UpdateSectionButtons()
{
    // Row 0 (home) and row -1 (nothing selected) both disable Rename and Delete.
    const bool other = ui_->TntListBox4->currentRow() > 0;
    ui_->TntButton4_b->setEnabled(other);
    ui_->TntButton4_c->setEnabled(other);
}

void TNewWebsiteWizard::TntListBox4Click()
{
    UpdateSectionButtons();
}

void TNewWebsiteWizard::TntButton4_aClick()
{
    const auto name = AskSectionName(QStringLiteral("Add Section"), QStringLiteral("New Section"));
    if (!name)
        return;
    QListWidget* list = ui_->TntListBox4;
    // The new section goes right after the selected row, or at the end when nothing is selected.
    // With row 0 selected it becomes row 1, just after home.
    const int at = list->currentRow() >= 0 ? list->currentRow() + 1 : list->count();
    list->insertItem(at, *name);
    list->setCurrentRow(at);
    UpdateSectionButtons();
}

void TNewWebsiteWizard::TntButton4_bClick()
{
    QListWidgetItem* item = ui_->TntListBox4->currentItem();
    // The home entry cannot be renamed.
    if (!item || ui_->TntListBox4->currentRow() == 0)
        return;
    if (const auto name = AskSectionName(QStringLiteral("Rename Section"), item->text()))
        item->setText(*name);
}

void TNewWebsiteWizard::TntButton4_cClick()
{
    QListWidget* list = ui_->TntListBox4;
    const int row = list->currentRow();
    // Neither the home entry nor an empty selection can be deleted.
    if (row <= 0)
        return;
    delete list->takeItem(row);
    // Selects the row above the deleted one. Deleting row 1 selects home, which disables Rename
    // and Delete again.
    list->setCurrentRow(row - 1);
    UpdateSectionButtons();
}

void TNewWebsiteWizard::TntEdit2_aChange()
{
    QString text = ui_->TntEdit2_a->text();
    // RemoveRefusedCharacters removes the refused characters from text and returns a report of
    // them; an empty report means the text was already acceptable.
    const QString report = RemoveRefusedCharacters(text, InvalidChars);
    if (!report.isEmpty()) {
        {
            // Without the blocker, setText would emit textChanged and run this handler again.
            const QSignalBlocker detached(ui_->TntEdit2_a);
            ui_->TntEdit2_a->setText(text);
        }
        ShowMessageText(RemovedCharactersMessage(report));
    }
    ui_->TntButtonNext->setEnabled(!TrimWideString(ui_->TntEdit2_a->text()).isEmpty());
}

void TNewWebsiteWizard::TntButton5_aClick()
{
    // Next stays disabled while the folder browser is open.
    ui_->TntButtonNext->setEnabled(false);
    bool failed = false;
    // Cancelling the browser gives an empty folder, which keeps the previous Location.
    // AcceptChosenFolder sets failed when the chosen folder cannot be written.
    const QString folder = AcceptChosenFolder(BrowseForFolder(), failed);
    if (!folder.isEmpty()) {
        ui_->TntEdit5_a->setText(folder);
        Location = folder;
    }
    ui_->TntButtonNext->setEnabled(!ui_->TntEdit5_a->text().isEmpty());
    if (failed) {
        ShowMessageText(QString::fromLatin1(CannotWriteFolderMessage));
        // After the message, the timer clicks the browse button again so the user can choose
        // another folder.
        TimerReloadDialog->start();
    }
}

void TNewWebsiteWizard::TimerReloadDialogTimer()
{
    TimerReloadDialog->stop();
    // click() emits clicked, which runs TntButton5_aClick, so the folder browser opens again with
    // every step it takes.
    ui_->TntButton5_a->click();
}

std::optional<QString> TNewWebsiteWizard::BrowseForFolder()
{
    // The browser starts in the current Location; an empty result means it was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Location"), Location);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> TNewWebsiteWizard::AskSectionName(const QString& caption, const QString& name)
{
    TSectionNameDialog dialog(this);
    dialog.setWindowTitle(caption);
    dialog.SetName(name);
    // The name is only taken when the dialog is accepted; any other outcome gives nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetName();
}

void TNewWebsiteWizard::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TNewWebsiteWizard::Beep()
{
    QApplication::beep();
}

} // namespace kavro
