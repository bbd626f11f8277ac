#include "themes/ThemeBrowser.h"

#include "controls/FolderListView.h"
#include "controls/PictureGrid.h"
#include "editor/LinkConfirmationDialog.h"
#include "store/IFileManager.h"
#include "themes/ThemeCards.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kavro {

namespace {

enum { PageMyWebsite, PageClipart, PageMyComputer };

QLabel* boldStrip(const QString& text, QWidget* parent)
{
    auto* strip = new QLabel(text, parent);
    QFont f = strip->font();
    f.setBold(true);
    strip->setFont(f);
    strip->setFixedHeight(24);
    return strip;
}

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

void TThemeLinkOpener::VisitWebsite(QWidget* owner, const QString& address)
{
    if (address.trimmed().isEmpty() || !ConfirmLink(owner, address))
        return;
    const QString url = WebLinkAddress(address);
    if (!url.isEmpty())
        OpenLink(url);
}

TIPictureGrid* MakeThemeGrid(QWidget* page, const QString& strip)
{
    auto* grid = new TIPictureGrid(page);
    grid->ColCount = 1;
    grid->ColWidth = 725;
    grid->RowHeight = 180;
    grid->ItemSpacing = 7;
    grid->MultiSelection = false;
    grid->MaxPreviewWidth = 711;
    grid->MaxPreviewHeight = 110;
    QPalette white = grid->palette();
    white.setColor(QPalette::Base, Qt::white);
    grid->setPalette(white);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) {
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(0);
    }
    layout->addWidget(boldStrip(strip, page));
    layout->addWidget(grid, 1);
    return grid;
}

TThemeBrowser::TThemeBrowser(QWidget* owner)
    : QDialog(owner), myComputerFiles_(std::make_unique<TIFileManager>())
{
    setWindowTitle(QStringLiteral("Choose Theme"));
    setFixedSize(782, 533);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    QFont tabFont = tabs_->font();
    tabFont.setBold(true);
    tabFont.setPixelSize(20);
    tabs_->tabBar()->setFont(tabFont);
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 240px; }"));
    const char* captions[] = {"My Website", "Clip Art", "My Computer"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(tabs_);
        if (i == PageMyComputer) {
            auto* pageLayout = new QVBoxLayout(page);
            pageLayout->setContentsMargins(4, 4, 4, 4);
            auto* look = new QHBoxLayout;
            look->addWidget(boldStrip(QStringLiteral("Look in:"), page));
            location_ = new QLabel(page);
            look->addWidget(location_, 1);
            pageLayout->addLayout(look);
            auto* row = new QHBoxLayout;
            auto* side = new QVBoxLayout;
            side->addWidget(boldStrip(QStringLiteral(" Folders"), page));
            back_ = new QToolButton(page);
            back_->setText(QStringLiteral("Back"));
            back_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            back_->setIconSize(QSize(48, 48));
            QFont backFont = back_->font();
            backFont.setBold(true);
            backFont.setPixelSize(20);
            back_->setFont(backFont);
            side->addWidget(back_);
            folders_ = new TFolderListView(page);
            folders_->setFixedWidth(220);
            auto* scroller = new QWidget(page);
            auto* scrollLayout = new QVBoxLayout(scroller);
            scrollLayout->setContentsMargins(0, 0, 0, 0);
            scrollLayout->addWidget(folders_);
            scrollLayout->addStretch(1);
            side->addWidget(scroller, 1);
            count_ = boldStrip(QString(), page);
            side->addWidget(count_);
            row->addLayout(side);
            auto* gridSide = new QWidget(page);
            grids_[i] = MakeThemeGrid(gridSide, QStringLiteral(" Themes"));
            row->addWidget(gridSide, 1);
            pageLayout->addLayout(row, 1);
            grids_[i]->SetFilters(QStringLiteral(".QRT;"));
            grids_[i]->FileManager = myComputerFiles_.get();
            grids_[i]->OnAddCustomItem = AddThemePackageCard;
            // The cards are narrower beside the folders.
            grids_[i]->ColWidth = 470;
            grids_[i]->MaxPreviewWidth = 456;
        } else {
            grids_[i] = MakeThemeGrid(page, QStringLiteral(" Themes"));
            grids_[i]->Prefix = QStringLiteral("TH");
            grids_[i]->OnAddCustomItem = AddThemeFolderCard;
        }
        TIPictureGrid* grid = grids_[i];
        visit_[i] = new QPushButton(QStringLiteral("Visit Website"), grid->viewport());
        visit_[i]->setFixedSize(75, 20);
        visit_[i]->hide();
        QPushButton* visit = visit_[i];
        grid->OnDrawCustomItem = [visit](TIPictureGrid& g, TICustomPictureItem& item, QPainter& canvas,
                                         const QRect& rect, bool selected) {
            DrawThemeCard(g, item, canvas, rect, selected, 89);
            if (selected) {
                auto* theme = dynamic_cast<TIThemePictureItem*>(&item);
                visit->move(rect.left() + 7, rect.bottom() + 1 - 25);
                visit->setEnabled(theme && !theme->Website.isEmpty());
                visit->show();
            }
            return true;
        };
        connect(grid, &TIPictureGrid::SelectionChanged, this, [this, i] { selectionChanged(i); });
        connect(grid, &TIPictureGrid::DoubleClicked, this, [this] {
            if (ok_->isEnabled())
                ok_->click();
        });
        connect(visit, &QPushButton::clicked, this, [this, grid] {
            auto* item = dynamic_cast<TIThemePictureItem*>(grid->GetItem(grid->GetSelStart()));
            if (item)
                VisitWebsite(this, item->Website);
        });
        tabs_->addTab(page, QString::fromLatin1(captions[i]));
    }
    layout->addWidget(tabs_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setDefault(true);
    ok_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &TThemeBrowser::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, &TThemeBrowser::pageChanged);
    connect(folders_, &TFolderListView::FolderChange, this, &TThemeBrowser::folderChanged);
    connect(back_, &QToolButton::clicked, folders_, &TFolderListView::MoveFolderUp);
    timerClipart_.setInterval(200);
    connect(&timerClipart_, &QTimer::timeout, this, &TThemeBrowser::clipartTick);
    folders_->Initialize();
}

TThemeBrowser::~TThemeBrowser() = default;

void TThemeBrowser::SetMyComputerFolder(const QString& folder)
{
    ThemeFolder = !folder.isEmpty() && QFileInfo(folder).isDir()
        ? folder
        : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    folders_->SetFolder(ThemeFolder);
}

void TThemeBrowser::SetClipartFileManager(TIFileManager* files)
{
    clipartFiles_ = files;
    ListThemeFolders(*grids_[PageClipart], files, QStringLiteral("ClipartThemes\\"));
}

void TThemeBrowser::SetWebsiteFileManager(TIFileManager* files)
{
    websiteFiles_ = files;
    ListThemeFolders(*grids_[PageMyWebsite], files,
                     QStringLiteral("Website") + WebsiteID + QStringLiteral("\\Themes\\"));
}

void TThemeBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    tabs_->setCurrentIndex(PageMyWebsite);
    clipartCount_ = 6;
    timerClipart_.start();
}

void TThemeBrowser::clipartTick()
{
    tabs_->setTabText(PageClipart, clipartCount_ % 2 ? QStringLiteral("Clipart") : QString());
    if (--clipartCount_ <= 0)
        timerClipart_.stop();
}

void TThemeBrowser::pageChanged()
{
    for (int i = 0; i < 3; ++i) {
        grids_[i]->SetSelStart(-1);
        visit_[i]->hide();
    }
    ok_->setEnabled(false);
}

void TThemeBrowser::selectionChanged(int page)
{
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
    if (folders_->AtTop()) {
        ThemeFolder.clear();
        location_->setText(QStringLiteral("Desktop"));
        back_->setEnabled(false);
    } else {
        ThemeFolder = folders_->GetPath(true);
        location_->setText(ThemeFolder.size() > 2 ? ThemeFolder : folders_->GetPath(false));
        back_->setEnabled(true);
    }
    back_->setIcon(backArrow(back_->isEnabled()));
    if (!ThemeFolder.isEmpty() && QFileInfo(ThemeFolder).isDir()) {
        myComputerFiles_->SetWorkingDir(ThemeFolder);
        ListThemePackages(*grid);
    } else {
        myComputerFiles_->SetWorkingDir(QString());
        grid->ClearPictures();
    }
    count_->setText(QStringLiteral(" Themes: (") + QString::number(grid->GetItemCount()) + QLatin1Char(')'));
    grid->viewport()->update();
}

void TThemeBrowser::ShowMessageText(const QString& text)
{
    QMessageBox::information(this, windowTitle(), text);
}

void TThemeBrowser::OkClick()
{
    // A card that is known not to be wearable says why, and the user may
    // choose another.
    const TIPictureGrid* chosen = grids_[tabs_->currentIndex()];
    if (const QString refusal = CardRefusalMessage(chosen->GetItem(chosen->GetSelStart())); !refusal.isEmpty()) {
        ShowMessageText(refusal);
        return;
    }
    const QString dir = myComputerFiles_->WorkingDir();
    ThemeFolder = dir == QStringLiteral("-") ? QString() : dir;
    const int page = tabs_->currentIndex();
    ThemeSource = page == PageMyComputer ? QStringLiteral("MyComputer")
        : page == PageClipart            ? QStringLiteral("Clipart")
                                         : QStringLiteral("MyWebsite");
    SelectedFileName = grids_[page]->GetFileName();
    accept();
}

} // namespace kavro
