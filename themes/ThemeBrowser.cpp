/*
 * Lets the user pick a theme from three tabbed pages, each a one-column picture grid of theme
 * cards: the website's themes, the clipart themes, and .QRT packages in a folder chosen in a
 * folder list beside the third grid. Each grid draws its selected card with that page's Visit
 * button moved onto it, and a selection enables OK; switching pages clears every selection. OK
 * stops on a card's refusal message; otherwise it records the source page, folder and file name in
 * public fields and accepts. TThemeLinkOpener asks before opening a card's website, through
 * overridable confirm and open steps.
 */
#include "themes/ThemeBrowser.h"

#include "controls/FolderListView.h"
#include "controls/PictureGrid.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "platform/app/UserMessage.h"
#include "store/IFileManager.h"
#include "themes/ThemeCards.h"

#include "ui_ThemeBrowser.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

namespace kavro {

namespace {

// Used both as tab indexes and as indexes into grids_ and visit_, so the three must stay in the
// tabs' order.
enum { PageMyWebsite, PageClipart, PageMyComputer };

// A 48 x 48 left-pointing arrow on a transparent ground, green when enabled and grey when not,
// redrawn each time the folder changes.
QIcon backArrow(bool enabled)
{
    QPixmap arrow(48, 48);
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(enabled ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC0, 0xC0, 0xC0));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(4, 24), QPoint(24, 4), QPoint(24, 16), QPoint(44, 16), QPoint(44, 32),
                            QPoint(24, 32), QPoint(24, 44)}));
    return QIcon(arrow);
}

} // namespace

bool TThemeLinkOpener::ConfirmLink(QWidget* owner, const QString& address)
{
    TLinkComfirmationDialog dialog(owner);
    dialog.SetTexts(QString(), QString(), address, QString(), QString());
    return dialog.exec() == QDialog::Accepted;
}

void TThemeLinkOpener::OpenLink(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void TThemeLinkOpener::VisitSelectedWebsite(QWidget* owner, const TIPictureGrid& grid)
{
    // Only a selected theme card is visited; any other item leads to no call.
    if (auto* item = dynamic_cast<TIThemePictureItem*>(grid.GetItem(grid.GetSelStart())))
        VisitWebsite(owner, item->Website);
}

void TThemeLinkOpener::VisitWebsite(QWidget* owner, const QString& address)
{
    // Blank addresses are dropped before the question is asked; after a yes, WebLinkAddress may
    // still give an empty string, and then nothing opens.
    if (address.trimmed().isEmpty() || !ConfirmLink(owner, address))
        return;
    const QString url = WebLinkAddress(address);
    if (!url.isEmpty())
        OpenLink(url);
}

void SetUpThemeGrid(TIPictureGrid& grid, std::initializer_list<QPushButton*> cardButtons)
{
    // One column of 180-pixel rows; the 711-pixel preview leaves 7 pixels on either side of the
    // 725-pixel column, the same as the item spacing.
    grid.ColCount = 1;
    grid.ColWidth = 725;
    grid.RowHeight = 180;
    grid.ItemSpacing = 7;
    grid.MultiSelection = false;
    grid.MaxPreviewWidth = 711;
    grid.MaxPreviewHeight = 110;
    QPalette white = grid.palette();
    white.setColor(QPalette::Base, Qt::white);
    grid.setPalette(white);
    // The buttons are drawn on the selected card, in the grid's viewport.
    for (QPushButton* button : cardButtons)
        button->setParent(grid.viewport());
}

void SetThemeTabsFont(QTabWidget& tabs)
{
    QFont tabFont = tabs.font();
    tabFont.setBold(true);
    tabFont.setPixelSize(20);
    tabs.tabBar()->setFont(tabFont);
}

TThemeBrowser::TThemeBrowser(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TThemeBrowser>()), myComputerFiles_(std::make_unique<TIFileManager>())
{
    // The form's widgets are copied into arrays indexed by page, so the loop below and the
    // accessors treat the three pages alike.
    ui_->setupUi(this);
    tabs_ = ui_->TntPageControlThemes;
    grids_[PageMyWebsite] = ui_->IPictureGridMyWebsite;
    grids_[PageClipart] = ui_->IPictureGridClipart;
    grids_[PageMyComputer] = ui_->IPictureGridMyComputer;
    visit_[PageMyWebsite] = ui_->TntButtonVisitMyWebsite;
    visit_[PageClipart] = ui_->TntButtonVisitClipart;
    visit_[PageMyComputer] = ui_->TntButtonVisitMyComputer;
    ok_ = ui_->TntButtonOk;
    folders_ = ui_->FolderListViewMyComputer;
    back_ = ui_->ImageBackButton;
    location_ = ui_->TntLabelLocationSecond;
    count_ = ui_->TntStaticTextMyComputerCount;
    // Pixel sizes, which a form does not hold.
    SetThemeTabsFont(*tabs_);
    QFont backFont = back_->font();
    backFont.setBold(true);
    backFont.setPixelSize(20);
    back_->setFont(backFont);

    for (int i = 0; i < 3; ++i) {
        TIPictureGrid* grid = grids_[i];
        QPushButton* visit = visit_[i];
        SetUpThemeGrid(*grid, {visit});
        // The My Computer grid lists .QRT package files through its own file manager, which this
        // window owns; the other two grids list theme folders with the TH prefix, through managers
        // given later.
        if (i == PageMyComputer) {
            grid->SetFilters(QStringLiteral(".QRT;"));
            grid->FileManager = myComputerFiles_.get();
            grid->OnAddCustomItem = AddThemePackageCard;
            // The cards are narrower beside the folders.
            grid->ColWidth = 470;
            grid->MaxPreviewWidth = 456;
        } else {
            grid->Prefix = QStringLiteral("TH");
            grid->OnAddCustomItem = AddThemeFolderCard;
        }
        // Each page's drawer captures its own Visit button and, for the selected card only, moves
        // the button onto that card and enables it only when the theme names a website.
        grid->OnDrawCustomItem = [visit](TIPictureGrid& g, TICustomPictureItem& item, QPainter& canvas,
                                         const QRect& rect, bool selected) {
            DrawThemeCard(g, item, canvas, rect, selected, 89);
            if (selected) {
                auto* theme = dynamic_cast<TIThemePictureItem*>(&item);
                // rect.bottom() is the cell's last pixel row, so bottom()+1-25 puts the button's
                // top 25 pixels above the cell's end: for a cell spanning 0..179 the button sits
                // at y 155, 7 pixels in from the left.
                visit->move(rect.left() + 7, rect.bottom() + 1 - 25);
                visit->setEnabled(theme && !theme->Website.isEmpty());
                visit->show();
            }
            return true;
        };
        // The page index is captured so that selectionChanged can ignore grids that aren't
        // showing.
        connect(grid, &TIPictureGrid::SelectionChanged, this, [this, i] { selectionChanged(i); });
        // A double click acts as OK only while OK is enabled, so it passes the same checks.
        connect(grid, &TIPictureGrid::DoubleClicked, this, [this] {
            if (ok_->isEnabled())
                ok_->click();
        });
        connect(visit, &QPushButton::clicked, this, [this, grid] { VisitSelectedWebsite(this, *grid); });
    }
    connect(ok_, &QPushButton::clicked, this, &TThemeBrowser::OkClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, &TThemeBrowser::pageChanged);
    connect(folders_, &TFolderListView::FolderChange, this, &TThemeBrowser::folderChanged);
    // Back drives the folder list directly; folderChanged keeps the button's enabled state.
    connect(back_, &QToolButton::clicked, folders_, &TFolderListView::MoveFolderUp);
    // The clipart tab label blinks on a 200 ms timer, started in showEvent.
    timerClipart_.setInterval(200);
    connect(&timerClipart_, &QTimer::timeout, this, &TThemeBrowser::clipartTick);
    folders_->Initialize();
}

TThemeBrowser::~TThemeBrowser() = default;

void TThemeBrowser::SetMyComputerFolder(const QString& folder)
{
    // An empty folder, or one that is not a directory, falls back to the user's desktop location.
    ThemeFolder = !folder.isEmpty() && QFileInfo(folder).isDir()
        ? folder
        : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    folders_->SetFolder(ThemeFolder);
}

void TThemeBrowser::SetClipartFileManager(TIFileManager* files)
{
    clipartFiles_ = files;
    ListClipartThemes(*grids_[PageClipart], files);
}

void TThemeBrowser::SetWebsiteFileManager(TIFileManager* files)
{
    websiteFiles_ = files;
    // WebsiteID is read here, so it must be set before this call.
    ListWebsiteThemes(*grids_[PageMyWebsite], files, WebsiteID);
}

void TThemeBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing returns to the first page and restarts the clipart blink.
    tabs_->setCurrentIndex(PageMyWebsite);
    clipartCount_ = 6;
    timerClipart_.start();
}

void TThemeBrowser::clipartTick()
{
    // Odd counts show the label and even counts blank it: starting from 6, the six ticks give
    // blank, Clipart, blank, Clipart, blank, Clipart, and the timer stops with the label shown
    // after 1.2 seconds.
    tabs_->setTabText(PageClipart, clipartCount_ % 2 ? QStringLiteral("Clipart") : QString());
    if (--clipartCount_ <= 0)
        timerClipart_.stop();
}

void TThemeBrowser::pageChanged()
{
    // Leaving a page clears every grid's selection and hides every Visit button, so OK can't act
    // on a selection from another page.
    for (int i = 0; i < 3; ++i) {
        grids_[i]->SetSelStart(-1);
        visit_[i]->hide();
    }
    ok_->setEnabled(false);
}

void TThemeBrowser::selectionChanged(int page)
{
    // Only the page on show decides the OK button.
    if (page != tabs_->currentIndex())
        return;
    ok_->setEnabled(grids_[page]->GetSelStart() >= 0);
    if (grids_[page]->GetSelStart() < 0)
        visit_[page]->hide();
}

void TThemeBrowser::folderChanged()
{
    TIPictureGrid* grid = grids_[PageMyComputer];
    grid->ClearPictures();
    // At the top of the folder list there is no theme folder: the label says Desktop and Back is
    // disabled.
    if (folders_->AtTop()) {
        ThemeFolder.clear();
        location_->setText(QStringLiteral("Desktop"));
        back_->setEnabled(false);
    } else {
        ThemeFolder = folders_->GetPath(true);
        // Paths of two characters or fewer show GetPath(false) instead.
        location_->setText(ThemeFolder.size() > 2 ? ThemeFolder : folders_->GetPath(false));
        back_->setEnabled(true);
    }
    back_->setIcon(backArrow(back_->isEnabled()));
    // Only an existing directory becomes the file manager's working folder and is listed;
    // otherwise the grid stays empty.
    if (!ThemeFolder.isEmpty() && QFileInfo(ThemeFolder).isDir()) {
        myComputerFiles_->SetWorkingDir(ThemeFolder);
        ListThemePackages(*grid);
    } else {
        myComputerFiles_->SetWorkingDir(QString());
        grid->ClearPictures();
    }
    // Shows " Themes: (4)" when four packages are listed.
    count_->setText(QStringLiteral(" Themes: (") + QString::number(grid->GetItemCount()) + QLatin1Char(')'));
    grid->viewport()->update();
}

void TThemeBrowser::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TThemeBrowser::OkClick()
{
    // A card that is known not to be wearable says why, and the user may
    // choose another.
    const TIPictureGrid* chosen = grids_[tabs_->currentIndex()];
    // CardRefusalMessage gives a text when the selected card can't be worn; the window then stays
    // open and OK stays enabled.
    if (const QString refusal = CardRefusalMessage(chosen->GetItem(chosen->GetSelStart())); !refusal.isEmpty()) {
        ShowMessageText(refusal);
        return;
    }
    const QString dir = myComputerFiles_->WorkingDir();
    // ThemeFolder is taken from the My Computer file manager whichever page is chosen; a working
    // folder of "-" reads as no folder.
    ThemeFolder = dir == QStringLiteral("-") ? QString() : dir;
    const int page = tabs_->currentIndex();
    ThemeSource = page == PageMyComputer ? QStringLiteral("MyComputer")
        : page == PageClipart            ? QStringLiteral("Clipart")
                                         : QStringLiteral("MyWebsite");
    // The file name comes from the grid on the current page; accept() then closes the dialog with
    // Accepted.
    SelectedFileName = grids_[page]->GetFileName();
    accept();
}

} // namespace kavro
