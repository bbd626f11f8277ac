/*
 * Two dialogs live here. The export wizard steps through a three-page stack with Next and Back,
 * and it picks a target folder and checks that the folder can be written to. The manage window
 * lists website themes and clipart themes in two picture grids, each with four buttons laid over
 * the selected card. Any change of selection hides those buttons, and the grid's draw callback
 * shows them again, so they follow the card last drawn as selected. Edit, Delete and Export act on
 * the selected card of the current tab, and they open their windows through virtual runners.
 */
#include "themes/ManageThemeBrowser.h"

#include "controls/PictureGrid.h"
#include "editor/dialogs/ConfirmationDialog.h"
#include "platform/app/UserMessage.h"
#include "store/IFileManager.h"
#include "themes/ThemeCards.h"
#include "themes/ThemeManager.h"

#include "ui_ExportThemeWizard.h"
#include "ui_ManageThemeBrowser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>

namespace kavro {

namespace {

// These values are tab indices as well as indices into grids_ and buttons_, because the click
// handlers index grids_ with tabs_->currentIndex(). The tab order in the form must therefore match
// them.
enum { PageMyWebsite, PageClipart };

} // namespace

// ---- the export wizard ----

TExportThemeWizard::TExportThemeWizard(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TExportThemeWizard>())
{
    ui_->setupUi(this);
    pages_ = ui_->PageControl;
    next_ = ui_->TntButtonNext;
    back_ = ui_->TntButtonBack;
    location_ = ui_->TntEditLocation;

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // TargetFolder always ends in '/' when it is set, and it stays empty when the platform reports
    // no documents folder.
    TargetFolder = documents.isEmpty() ? QString() : QDir(documents).absolutePath() + QLatin1Char('/');
    location_->setText(TargetFolder);
    pages_->setCurrentIndex(0);

    connect(next_, &QPushButton::clicked, this, &TExportThemeWizard::NextClick);
    connect(back_, &QPushButton::clicked, this, &TExportThemeWizard::BackClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->TntButtonLocation, &QPushButton::clicked, this, &TExportThemeWizard::LocationClick);
    // After a failed choice this single-shot timer opens the folder dialog again 50 ms later. That
    // happens outside the click handler that failed, once the failure message has been dealt with.
    timerReloadDialog_.setInterval(50);
    timerReloadDialog_.setSingleShot(true);
    connect(&timerReloadDialog_, &QTimer::timeout, this, &TExportThemeWizard::LocationClick);
}

TExportThemeWizard::~TExportThemeWizard() = default;

void TExportThemeWizard::NextClick()
{
    back_->setEnabled(true);
    switch (pages_->currentIndex()) {
    case 0:
        pages_->setCurrentIndex(1);
        // On the location page Next is enabled only when a folder is shown. This keeps an empty
        // TargetFolder from being accepted.
        next_->setEnabled(!location_->text().isEmpty());
        break;
    case 1:
        pages_->setCurrentIndex(2);
        // The page after this one is the last, and there Next reads Finish; the next click falls
        // to the default case and accepts.
        next_->setText(QStringLiteral("&Finish"));
        break;
    default:
        // Returning here skips setFocus on a dialog that is closing.
        accept();
        return;
    }
    next_->setFocus();
}

void TExportThemeWizard::BackClick()
{
    // Any step back leaves the last page, so Next gets back its normal text and is enabled again.
    next_->setText(QStringLiteral("&Next >"));
    next_->setEnabled(true);
    if (pages_->currentIndex() == 1) {
        pages_->setCurrentIndex(0);
        back_->setEnabled(false);
    } else if (pages_->currentIndex() == 2) {
        pages_->setCurrentIndex(1);
    }
    next_->setFocus();
}

QString TExportThemeWizard::ChooseFolder()
{
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select Location"));
}

void TExportThemeWizard::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

// A null result from the folder dialog leaves everything as it was. A non-null but empty result is
// handled as a failure.
void TExportThemeWizard::LocationClick()
{
    // Next stays disabled while the folder dialog is open. Afterwards the location text decides
    // whether it is enabled, so a failed choice keeps the previous folder usable.
    next_->setEnabled(false);
    const QString chosen = ChooseFolder();
    bool failed = false;
    if (!chosen.isNull()) {
        if (chosen.isEmpty()) {
            failed = true;
        } else {
            const QString folder = QDir(chosen).absolutePath() + QLatin1Char('/');
            // The probe name carries a timestamp to the second, which makes clashes with existing
            // files unlikely. Creating the file proves the folder is writable, and the file is
            // removed straight away.
            const QString probe = folder + QStringLiteral("kavro_deleteme_")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
            QFile test(probe);
            // A new file only: an existing file of that name is never touched.
            if (!test.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                failed = true;
            } else {
                test.close();
                test.remove();
                // TargetFolder changes only after a successful probe, so a failed choice keeps the
                // last good folder.
                TargetFolder = folder;
                location_->setText(folder);
            }
        }
    }
    next_->setEnabled(!location_->text().isEmpty());
    if (failed) {
        ShowMessageText(QStringLiteral("Sorry you can't write to the selected folder. Select a different folder."));
        timerReloadDialog_.start();
    }
}

// ---- the manage window ----

TManageThemeBrowser::TManageThemeBrowser(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TManageThemeBrowser>())
{
    ui_->setupUi(this);
    tabs_ = ui_->TntPageControlThemes;
    // The buttons are indexed as [page][Button], and the loop below wires up both pages the same
    // way.
    grids_[PageMyWebsite] = ui_->IPictureGridMyWebsite;
    grids_[PageClipart] = ui_->IPictureGridClipart;
    buttons_[PageMyWebsite][Visit] = ui_->TntButtonVisitMyWebsite;
    buttons_[PageMyWebsite][Edit] = ui_->TntButtonEditMyWebsite;
    buttons_[PageMyWebsite][Delete] = ui_->TntButtonDeleteMyWebsite;
    buttons_[PageMyWebsite][Export] = ui_->TntButtonExportMyWebsite;
    buttons_[PageClipart][Visit] = ui_->TntButtonVisitClipart;
    buttons_[PageClipart][Edit] = ui_->TntButtonEditClipart;
    buttons_[PageClipart][Delete] = ui_->TntButtonDeleteClipart;
    buttons_[PageClipart][Export] = ui_->TntButtonExportClipart;
    SetThemeTabsFont(*tabs_);
    for (int i = 0; i < 2; ++i) {
        TIPictureGrid* grid = grids_[i];
        SetUpThemeGrid(*grid, {buttons_[i][Visit], buttons_[i][Edit], buttons_[i][Delete], buttons_[i][Export]});
        // Theme folders are named "TH" plus a number. Delete and Export build the same "TH" +
        // number folder name.
        grid->Prefix = QStringLiteral("TH");
        grid->OnAddCustomItem = AddThemeFolderCard;
        grid->OnDrawCustomItem = [this, i](TIPictureGrid& g, TICustomPictureItem& item, QPainter& canvas,
                                           const QRect& rect, bool selected) {
            // Each draw of a selected card that has been read moves this page's buttons onto that
            // card.
            DrawThemeCard(g, item, canvas, rect, selected, 284);
            auto* theme = dynamic_cast<TIThemePictureItem*>(&item);
            // A card's buttons come once it has been read.
            if (selected && theme && theme->Read) {
                // The website's current theme, and the themes the program
                // brings, stay.
                const bool deletable = i == PageMyWebsite && ThemeNumberFromDocument(item.FileName) != ThemeID;
                // Visit is enabled only when the theme names a website.
                placeButtons(i, rect, deletable, !theme->Website.isEmpty());
            }
            return true;
        };
        // The buttons follow the selected card when it is drawn.
        connect(grid, &TIPictureGrid::SelectionChanged, this, [this, i] {
            // Hiding the buttons here and showing them again in the draw callback keeps them off
            // cards that are no longer selected.
            for (QPushButton* b : buttons_[i])
                b->hide();
        });
        connect(buttons_[i][Visit], &QPushButton::clicked, this, [this, grid] { VisitSelectedWebsite(this, *grid); });
        connect(buttons_[i][Edit], &QPushButton::clicked, this, &TManageThemeBrowser::EditClick);
        connect(buttons_[i][Delete], &QPushButton::clicked, this, &TManageThemeBrowser::DeleteClick);
        connect(buttons_[i][Export], &QPushButton::clicked, this, &TManageThemeBrowser::ExportClick);
    }
    connect(ui_->TntButtonDone, &QPushButton::clicked, this, &QDialog::accept);
    // Switching tabs clears both selections, so buttons never stay on a card of the hidden page.
    connect(tabs_, &QTabWidget::currentChanged, this, &TManageThemeBrowser::pageChanged);
}

TManageThemeBrowser::~TManageThemeBrowser() = default;

// The buttons sit in a row in the bottom 25 rows of the card, starting 7 pixels in, with a 7-pixel
// gap between them. For a card whose left edge is at 100 and buttons 80 wide, they land at x =
// 107, 194, 281 and 368.
void TManageThemeBrowser::placeButtons(int page, const QRect& card, bool deletable, bool hasWebsite)
{
    int left = card.left() + 7;
    const int top = card.bottom() + 1 - 25;
    for (QPushButton* b : buttons_[page]) {
        b->move(left, top);
        b->show();
        left += b->width() + 7;
    }
    // Only Delete and Visit depend on the card. Edit and Export stay enabled.
    buttons_[page][Delete]->setEnabled(deletable);
    buttons_[page][Visit]->setEnabled(hasWebsite);
}

void TManageThemeBrowser::SetClipartFileManager(TIFileManager* files)
{
    clipartFiles_ = files;
    // The clipart grid is listed at once, each time the manager is set.
    ListClipartThemes(*grids_[PageClipart], files);
}

void TManageThemeBrowser::SetWebsiteFileManager(TIFileManager* files)
{
    websiteFiles_ = files;
    // Listing uses WebsiteID as it is at this call, so WebsiteID has to be set first.
    ListWebsiteThemes(*grids_[PageMyWebsite], files, WebsiteID);
}

void TManageThemeBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each time the window is shown it opens on the My Website tab.
    tabs_->setCurrentIndex(PageMyWebsite);
}

void TManageThemeBrowser::pageChanged()
{
    for (int i = 0; i < 2; ++i) {
        // A start index of -1 leaves the grid with no selected card.
        grids_[i]->SetSelStart(-1);
        for (QPushButton* b : buttons_[i])
            b->hide();
    }
}

bool TManageThemeBrowser::RunThemeEditor(TIThemeManager& editor)
{
    // The editor runs modally, and only an accepted editor counts as a success.
    return editor.exec() == QDialog::Accepted;
}

bool TManageThemeBrowser::RunExportWizard(QString& targetFolder)
{
    TExportThemeWizard wizard(this);
    // On cancel, targetFolder is left untouched.
    if (wizard.exec() != QDialog::Accepted)
        return false;
    targetFolder = wizard.TargetFolder;
    return true;
}

bool TManageThemeBrowser::ConfirmDelete()
{
    TConfirmationDialog dialog(this);
    dialog.SetTexts(QStringLiteral("Delete"), QStringLiteral("Do you want to delete this Theme?"),
                    QStringLiteral("Delete"));
    return dialog.exec() == QDialog::Accepted;
}

void TManageThemeBrowser::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TManageThemeBrowser::EditClick()
{
    // The current tab picks the grid, and that grid's selected card is the theme to edit.
    const int page = tabs_->currentIndex();
    TIPictureGrid* grid = grids_[page];
    TICustomPictureItem* item = grid->GetItem(grid->GetSelStart());
    // No selected card, or a card with no theme number, makes the click do nothing.
    const QString number = item ? ThemeNumberFromDocument(item->FileName) : QString();
    if (number.isEmpty())
        return;
    if (const QString refusal = CardRefusalMessage(item); !refusal.isEmpty()) {
        ShowMessageText(refusal);
        return;
    }
    TIThemeManager editor(this);
    editor.WebsiteID = WebsiteID;
    editor.ThemeID = number;
    editor.WebsiteFileManager = websiteFiles_;
    editor.ClipartFileManager = clipartFiles_;
    editor.PictureFolder = PictureFolder;
    editor.ThemeFolder = ThemeFolder;
    // ThemeSource tells the editor which grid the theme came from.
    editor.ThemeSource = page == PageMyWebsite ? QStringLiteral("MyWebsite") : QStringLiteral("Clipart");
    const bool ok = RunThemeEditor(editor);
    // The folders are copied back even when the editor is cancelled.
    PictureFolder = editor.PictureFolder;
    ThemeFolder = editor.ThemeFolder;
    // Only an accepted edit lists the grid again, from the grid's own file manager and folder.
    if (ok)
        ListThemeFolders(*grid, grid->FileManager, grid->Folder);
}

void TManageThemeBrowser::DeleteClick()
{
    const int page = tabs_->currentIndex();
    TIPictureGrid* grid = grids_[page];
    const int index = grid->GetSelStart();
    TICustomPictureItem* item = grid->GetItem(index);
    const QString number = item ? ThemeNumberFromDocument(item->FileName) : QString();
    // Refused whatever the button shows: the built-in themes belong to the
    // program, and the website's current theme is in use.
    if (number.isEmpty() || page != PageMyWebsite || number == ThemeID || !grid->FileManager)
        return;
    if (!ConfirmDelete())
        return;
    // A theme that is still there keeps its card, and the user hears why.
    const TIFileMessage deleted = grid->FileManager->DeleteDir(grid->Folder + QStringLiteral("TH") + number, true);
    if (deleted.Status == fmsFailed) {
        ShowMessageText(QStringLiteral("The theme could not be deleted: ") + deleted.Text + QLatin1Char('.'));
        return;
    }
    // The card is removed at its index only after the folder is gone. Its buttons are hidden
    // because the card they sat on no longer exists.
    grid->RemovePicture(index);
    for (QPushButton* b : buttons_[page])
        b->hide();
}

void TManageThemeBrowser::ExportClick()
{
    const int page = tabs_->currentIndex();
    TIPictureGrid* grid = grids_[page];
    // Only theme picture items can be exported, since any other card type fails the cast and
    // yields no number.
    auto* item = dynamic_cast<TIThemePictureItem*>(grid->GetItem(grid->GetSelStart()));
    const QString number = item ? ThemeNumberFromDocument(item->FileName) : QString();
    if (number.isEmpty() || !grid->FileManager)
        return;
    QString target;
    if (!RunExportWizard(target))
        return;
    const QString folderName = QStringLiteral("TH") + number;
    QString why;
    // An empty result from ExportThemePackage means failure. Any reason it returns in why is added
    // to the message after a blank line.
    if (ExportThemePackage(target, item->Name, *grid->FileManager, folderName, grid->Folder + folderName, &why)
            .isEmpty())
        ShowMessageText(QStringLiteral("Failed to export Theme") + (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
}

} // namespace kavro
