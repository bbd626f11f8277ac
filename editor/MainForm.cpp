#include "editor/MainForm.h"

#include "editor/BannerPanel.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/dialogs/FileMissingDialog.h"
#include "editor/FileNaming.h"
#include "editor/dialogs/MessageDialog.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "platform/app/AppIcon.h"
#include "platform/app/FileTypeRegistration.h"
#include "model/LinkTarget.h"
#include "platform/app/TerminationSignals.h"
#include "platform/app/UserMessage.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVStyle.h"

#include "ui_MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <utility>

namespace kavro {

namespace {

// The version shown in the window caption: the project's (CMakeLists.txt).
constexpr char kMajorVersion[] = KAVRO_VERSION_MAJOR;
constexpr char kMinorVersion[] = KAVRO_VERSION_MINOR;

constexpr int kBannerWidth = 762;
constexpr TColor kEditLinkColor = 0x0000FF;  // red
const QString kEnableLinksCaption = QStringLiteral("Enable Links  (Esc)");

// What the user reads when an export has ended: where the site went, and
// what it left out.
QString ExportDoneText(const QString& folder, const QStringList& leftOut)
{
    return QStringLiteral("The website was exported to the folder\n") + QDir::toNativeSeparators(folder)
        + LeftOutOfTheSiteText(leftOut);
}

// Calls `centre` whenever the watched window moves or changes size.
class TFollowWindow : public QObject {
public:
    explicit TFollowWindow(std::function<void()> centre) : centre_(std::move(centre)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            centre_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> centre_;
};

} // namespace

TMainForm::TMainForm(QWidget* owner)
    : QWidget(owner), ui_(std::make_unique<Ui::TMainForm>())
{
    ui_->setupUi(this);
    setWindowIcon(AppIcon());
    SetUpToolbar();
    SetUpActions();
    QFont menuFont = ui_->TntLabelMenu->font();
    menuFont.setBold(true);
    ui_->TntLabelMenu->setFont(menuFont);
    ui_->TntLabelMenu->setStyleSheet(QStringLiteral("color: white;"));

    // The page area: banner, grid and the made-with label on one canvas.
    canvas_ = new QWidget;
    canvas_->setAutoFillBackground(true);
    ui_->IScrollBox->setWidget(canvas_);
    ui_->IScrollBox->setWidgetResizable(false);
    banner_ = new TBannerPanel(canvas_);
    grid_ = new TGridLayer(canvas_);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->SetCellSpacing(5);
    grid_->SetDefaultMargin(1);
    grid_->SetAutoSize(true);
    grid_->OnPaint = [this](TGridLayer* g) {
        if (QPainter* canvas = g->Canvas())
            PaintPageDecorations(*canvas, g->GetHorzScrollPos(), ui_->IScrollBox->viewport()->height(),
                                 g->width(), g->GetVertScrollPos());
    };
    grid_->OnResize = [this](TGridLayer*) { ArrangePageLayout(); };
    kavroLink_ = new QLabel(QStringLiteral("Made with Kavro"), canvas_);
    kavroLink_->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline; background: transparent;")
                                  .arg(TColorToQColor(kLinkColor).name()));
    kavroLink_->setCursor(Qt::PointingHandCursor);
    // The page area's own surface reports the mouse moving over it.
    canvas_->setMouseTracking(true);
    iScrollBoxHint_ = new QLabel(QStringLiteral("Outside border"), canvas_);
    iScrollBoxHint_->setFrameShape(QFrame::Box);
    iScrollBoxHint_->setAutoFillBackground(true);
    iScrollBoxHint_->setBackgroundRole(QPalette::ToolTipBase);
    iScrollBoxHint_->setForegroundRole(QPalette::ToolTipText);
    iScrollBoxHint_->setMargin(2);
    iScrollBoxHint_->adjustSize();
    iScrollBoxHint_->hide();
    timerScrollBoxHint_.setInterval(3000);
    timerScrollBoxHint_.setSingleShot(true);
    connect(&timerScrollBoxHint_, &QTimer::timeout, this, &TMainForm::TimerScrollBoxHintTimer);
    banner_->OnEnter = [this](TBannerPanel*) { TntPanelBannerEnter(); };
    banner_->OnExit = [this](TBannerPanel*) { TntPanelBannerExit(); };
    banner_->OnMouseDown = [this](TBannerPanel*, QMouseEvent*) { TntPanelBannerMouseDown(); };
    ui_->IScrollBox->installEventFilter(this);

    page_ = new TPageModel(grid_, this);
    editing_ = std::make_unique<TWebsiteEditing>(*page_);
    editing_->SetView(this);
    page_->SetHost(this);
    page_->SetMessages(this);
    page_->SetFileManager(&editing_->IFileManagerWebsite());
    SetUpBlockEditing();

    timerLoadPage_.setInterval(12);
    timerLoadPage_.setSingleShot(true);
    connect(&timerLoadPage_, &QTimer::timeout, this, &TMainForm::TimerLoadPageTimer);
    timerLink_.setInterval(200);
    connect(&timerLink_, &QTimer::timeout, this, &TMainForm::TimerLinkTimer);

    connect(ui_->TntEditTitle, &QLineEdit::textChanged, this, &TMainForm::TntEditTitleChange);

    SetUpContextMenus();

    // The window sees keys before the focused control does.
    qApp->installEventFilter(this);

    ShowNoThemeBanner();
    page_->ClearPage();
    page_->SetLinksMode(true, false);
    // From here on the window shows the mode the page is in.
    connect(page_, &TPageModel::LinksModeChanged, this, &TMainForm::LinksModeChanged);
    // Until a website is open the page area stays empty: no banner, no
    // frame of a page, no made-with link.
    banner_->hide();
    grid_->hide();
    kavroLink_->hide();
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    // The title line loses the focus as the window goes: no step is made.
    disconnect(ui_->TntEditTitle, nullptr, this, nullptr);
    // The model's blocks live in the grid: the model goes first.
    delete page_;
    page_ = nullptr;
}

void TMainForm::PrepareCommandLine(const QStringList& arguments)
{
    // The same full path OpenWebsite asks the file layer for.
    if (arguments.size() > 1 && IsWebsiteFilePath(arguments[1]) && QFileInfo(arguments[1]).isFile())
        TIFileManager::BeginOpening(QFileInfo(arguments[1]).absoluteFilePath());
}

// ---- start and stop ----

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
    if (!activated_ && !startQueued_) {
        // The first activation runs once the window is up, whether or not
        // the platform reports an activation (offscreen it may not).
        startQueued_ = true;
        QMetaObject::invokeMethod(this, &TMainForm::FormActivate, Qt::QueuedConnection);
    }
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

void TMainForm::FormShow()
{
    editing_->ProgramFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    TFileTypeRegistration reg;
    reg.ProgramPath = QCoreApplication::applicationFilePath();
    reg.IconName = QString::fromLatin1(kAppIconName);
    reg.IconSvg = AppIconSvg();
    RegisterFileType(reg);
}

void TMainForm::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    editing_->OpenDataContainer();
    if (const QString named = editing_->CommandLineWebsite(); !named.isEmpty()) {
        // A website named on the command line and nothing else; when it
        // cannot be opened the user chooses another one.
        if (!OpenWebsite(named)) {
            ShowWarningText(WebsiteOpenFailureMessage(named, editing_->LastOpenFailure));
            ShowStartDialog();
        }
    } else if (!editing_->LoadApplicationData()) {
        ShowStartDialog();
    }
    // A website begun early that was not opened after all is let go.
    TIFileManager::ForgetOpening();
    emit started();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TMainForm::FormClose()
{
    editing_->SaveApplicationData();
    editing_->SaveProfile();
    // What could not be saved is said before the window goes, and the user
    // may stay to save it; the page stays marked changed meanwhile. At the
    // session's end no one is there to answer.
    const bool saved = page_->SaveAll() && page_->FailedSaves().Empty();
    if (!saved) {
        if (sessionEnding_)
            page_->DiscardUnsaved();
        else if (!giveUpUnsaved(kCloseQuestion))
            return false;
    }
    // Everything is saved or given up: leaving writes nothing more.
    (void)page_->LeavePage();
    return true;
}

void TMainForm::WatchSessionEnd()
{
    auto* watcher = new TTerminationSignals(this);
    connect(watcher, &TTerminationSignals::terminationRequested, this, &TMainForm::EndSession);
}

void TMainForm::EndSession()
{
    if (sessionEnding_)
        return;
    sessionEnding_ = true;
    // Ending every event loop ends the nested ones of the windows that wait
    // (each returns as cancelled, and the road that opened it goes on as
    // after a Cancel, without the website being closed under it) and makes
    // every one opened afterwards return at once, until the outermost is
    // left.
    QCoreApplication::exit(0);
}

void TMainForm::FinishSessionEnd()
{
    if (!sessionEnding_ || sessionClosed_)
        return;
    sessionClosed_ = true;
    timerLoadPage_.stop();
    (void)FormClose();
    hide();
}

bool TMainForm::giveUpUnsaved(const char* question)
{
    if (!ExecLoseChanges(page_->TakeFailedSaves() + QStringLiteral("\n\n") + QString::fromLatin1(question)))
        return false;
    page_->DiscardUnsaved();
    return true;
}

bool TMainForm::SavePageOrGiveUp(const char* question)
{
    return page_->SaveAll() || giveUpUnsaved(question);
}

bool TMainForm::LeaveEditedPage(const char* question)
{
    return SavePageOrGiveUp(question) && page_->LeavePage();
}

bool TMainForm::ExecLoseChanges(const QString& text)
{
    return AskUser(this, TMessageKind::Failure, text);
}

void TMainForm::RaiseWindow()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ---- websites: what the website's editing asks of the window ----

bool TMainForm::LeavePage()
{
    timerLoadPage_.stop();
    return LeaveEditedPage();
}

void TMainForm::ShowWebsite(TIFileManager& files)
{
    // A page asked for in the website closed is not shown in this one.
    timerLoadPage_.stop();
    page_->SetFileManager(&files);
    banner_->show();
    grid_->show();
    LoadWebsiteAddress();
}

void TMainForm::StateChanged()
{
    UpdatePublishButton();
    ArrangePageLayout();
}

TUnpublished TMainForm::UnpublishedInWebsite(TUnpublished known)
{
    return generation_ ? generation_->Unpublished(known) : known;
}

bool TMainForm::CreateWebsite(const QString& path, const QStringList& titles, const QString& homeTitle)
{
    if (!editing_->CreateWebsite(path, titles))
        return false;
    // The home page's title is the name the user gave the website.
    if (!homeTitle.trimmed().isEmpty())
        editing_->WebsiteName = homeTitle.trimmed();
    SetTitleLine(homeTitle);
    page_->SetLinksMode(true, false);
    UpdatePublishButton();
    return true;
}

bool TMainForm::ExecStartDialog(QString& resultText, QString& fileName, QStringList& sectionNames,
                                QString& websiteName)
{
    TFileMissingDialog dialog(this);
    const auto centre = [this, &dialog] { dialog.CenterOnRect(QRect(mapToGlobal(QPoint(0, 0)), size())); };
    centre();
    // The window was just asked to fill the screen; the desktop does so a
    // moment after the dialog came up, and the dialog keeps to its middle.
    TFollowWindow follow(centre);
    installEventFilter(&follow);
    dialog.Answers = newWebsiteAnswers_;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    newWebsiteAnswers_ = dialog.Answers;
    resultText = dialog.ResultText;
    fileName = dialog.FileName;
    sectionNames = dialog.SectionNames;
    websiteName = dialog.WebsiteName;
    return true;
}

void TMainForm::ShowStartDialog()
{
    // The dialog comes back until a website is open or the user leaves it.
    for (;;) {
        QString resultText;
        QString fileName;
        QStringList sections;
        QString name;
        if (!ExecStartDialog(resultText, fileName, sections, name)) {
            close();
            return;
        }
        if (resultText == QLatin1String("New")) {
            if (CreateWebsite(fileName, sections, name)) {
                newWebsiteAnswers_ = {};
                return;
            }
        } else if (resultText == QLatin1String("Open") && !fileName.isEmpty()) {
            if (OpenWebsite(fileName))
                return;
            ShowWarningText(WebsiteOpenFailureMessage(fileName, editing_->LastOpenFailure));
        } else {
            close();
            return;
        }
    }
}

void TMainForm::UpdatePublishButton()
{
    actions_->Action(CmdPublish)->setEnabled(editing_->Unpublished());
}

// ---- theme ----

void TMainForm::ApplyTheme()
{
    const TWornTheme worn = editing_->ReadWornTheme();
    if (!worn.Present) {
        ShowNoThemeBanner();
        return;
    }
    const TThemeLook& look = editing_->Look;
    if (worn.LookRead) {
        if (worn.LookDamaged)
            ShowMessageText(QStringLiteral("Failed to load theme file: ") + worn.DocumentPath);
        QPalette palette = canvas_->palette();
        palette.setColor(QPalette::Window, TColorToQColor(look.PageAreaColor));
        canvas_->setPalette(palette);
        ui_->IScrollBox->viewport()->setPalette(palette);
        TRVStyle& heading = page_->RVStyleHeading();
        bool changed = false;
        // Italic and plain headings wear their size's colour.
        for (int i = 0; i < heading.TextStyles.size(); ++i) {
            const TColor colour = look.HeadingColors[HeadingSizeOf(i)];
            changed |= heading.TextStyles[i].Color != colour;
            heading.TextStyles[i].Color = colour;
        }
        if (changed)
            for (TITextControl* control : grid_->findChildren<TITextControl*>())
                if (control->Style() == &heading)
                    control->Format();
        grid_->viewport()->update();
    }
    LoadBanner(worn.Banner);
}

void TMainForm::LoadBanner(const QByteArray& picture)
{
    if (picture.isEmpty())
        return;
    const QImage image = LoadPicture(picture);
    if (image.isNull()) {
        ShowNoThemeBanner();
        return;
    }
    banner_->SetImage(image);
    ArrangePageLayout();
}

void TMainForm::ShowNoThemeBanner()
{
    QImage image(kBannerWidth, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(10, 10, kBannerWidth - 10, 30), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Banner is not found."));
    p.end();
    banner_->SetImage(image);
    ArrangePageLayout();
}

void TMainForm::SetThemeEditing(std::unique_ptr<TIThemeEditing> editing)
{
    themeEditing_ = std::move(editing);
}

bool TMainForm::runThemeEditor(const QString& themeID, const QString& tab)
{
    if (!themeEditing_)
        return false;
    page_->SaveActiveBlock();
    TThemeEditorContext context = editing_->ThemeContext(themeID);
    context.InitialTab = tab;
    const bool ok = themeEditing_->RunThemeEditor(context);
    editing_->KeepThemeFolders(context);
    if (!ok || context.ThemeID.isEmpty())
        return false;
    page_->ThemeID = context.ThemeID;
    ApplyTheme();
    return true;
}

void TMainForm::EditTheme(const QString& tab)
{
    if (!runThemeEditor(page_->ThemeID, tab))
        return;
    editing_->ThemeModified = true;
    UpdatePublishButton();
    editing_->SaveProfile();
    grid_->viewport()->update();
}

void TMainForm::CreateTheme()
{
    if (!runThemeEditor(QString(), QString()))
        return;
    editing_->SaveProfile();
    grid_->viewport()->update();
}

// ---- page area and links mode ----

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangePageLayout();
}

void TMainForm::ArrangePageLayout()
{
    if (!banner_ || !grid_)
        return;
    const int area = ui_->IScrollBox->width();
    const int bannerLeft = (area - kBannerWidth - 16) / 2;
    banner_->setGeometry(bannerLeft, 0, kBannerWidth, banner_->height());
    const int gridLeft = (area - grid_->width() - 16) / 2;
    const int gridTop = banner_->y() + banner_->height();
    grid_->move(gridLeft, gridTop);
    kavroLink_->adjustSize();
    kavroLink_->move(gridLeft + (grid_->width() - kavroLink_->width()) / 2, gridTop + grid_->height() + 10);
    kavroLink_->setVisible(editing_ && !editing_->HideKavroLink && !page_->WebsiteID.isEmpty());
    ui_->PanelMenuBar->move(bannerLeft, ui_->PanelMenuBar->y());
    // The selected picture's copy and handle stay on their block.
    PlacePictureResizer();
    // The page area's colour reaches down to its bottom edge.
    canvas_->resize(ui_->IScrollBox->viewport()->width(),
                    std::max(ui_->IScrollBox->viewport()->height(), banner_->height() + grid_->height() + 80));
}

void TMainForm::PaintPageDecorations(QPainter& canvas, int xOffset, int height, int width, int yOffset)
{
    if (grid_->ColCount() < 2 || grid_->RowCount() < 2 || page_->PageID.isEmpty())
        return;
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    const TThemeLook& look = editing_->Look;
    canvas.setPen(TColorToQColor(look.InnerBorderColor));
    canvas.drawRect(0, 0, grid_->ClientWidth() - 1, grid_->ClientHeight() - 1);
    if (TGridLayerCell* nav = grid_->GetCell(0, 0)) {
        const int y = nav->Top() + nav->Height() - yOffset - 8;
        canvas.setPen(TColorToQColor(look.HeadingSeparatorColor));
        canvas.drawLine(nav->Left() - xOffset + 12, y, nav->Left() - xOffset + nav->Width() - 12, y);
        for (int i = 0; i < nav->Count(); ++i)
            if (auto* bar = dynamic_cast<TITextControl*>(nav->GetControl(i)))
                FrameTextBlock(canvas, bar);
    }
    for (int col = 0; col < 2; ++col) {
        TGridLayerCell* cell = grid_->GetCell(col, 1);
        if (!cell)
            continue;
        for (int i = 0; i < cell->Count(); ++i) {
            TBlockItem* block = cell->GetControl(i);
            if (block->Top() + grid_->y() > height + yOffset)
                break;
            if (auto* text = dynamic_cast<TITextControl*>(block))
                FrameTextBlock(canvas, text);
        }
    }
    canvas.restore();
    (void)width;
}

void TMainForm::FrameTextBlock(QPainter& canvas, TITextControl* control)
{
    if (!control || page_->LinksMode())
        return;
    const bool active = page_->CurrentBlock() == control && control->hasFocus();
    QPen pen(active ? palette().color(QPalette::Highlight) : QColor(0xC0, 0xC0, 0xC0));
    pen.setStyle(active ? Qt::SolidLine : Qt::DotLine);
    canvas.setPen(pen);
    const QRect r = control->geometry();
    canvas.drawRect(r.adjusted(-1, -1, 0, 0));
}

void TMainForm::SetLinkColours(uint32_t colour)
{
    TRVStyle& text = page_->RVStyleText();
    bool changed = false;
    for (int i = 4; i <= 7 && i < text.TextStyles.size(); ++i) {
        changed |= text.TextStyles[i].Color != colour;
        text.TextStyles[i].Color = colour;
    }
    if (changed)
        for (TITextControl* control : grid_->findChildren<TITextControl*>())
            if (control->Style() == &text)
                control->Format();
}

void TMainForm::LinksModeChanged(bool on, bool blink)
{
    if (on) {
        timerLinkTag_ = 0;
        timerLink_.start();
        SetLinkColours(kLinkColor);
        actions_->Action(CmdEnableLinks)->setEnabled(false);
        actions_->Action(CmdDisableLinks)->setEnabled(true);
        banner_->SetOutline(boHidden);
    } else {
        if (page_->PageLoaded && blink) {
            timerLinkTag_ = 6;
            timerLink_.start();
        }
        SetLinkColours(kEditLinkColor);
        actions_->Action(CmdEnableLinks)->setEnabled(true);
        actions_->Action(CmdDisableLinks)->setEnabled(false);
        if (TBlockWidget* active = page_->CurrentBlock())
            if (active->IControlType() == ictHeading)
                if (auto* heading = dynamic_cast<TITextControl*>(active))
                    heading->SetColor(QColor(0xEA, 0xEA, 0xEA));
        // The picture the user was working on gets its handle back.
        ShowPictureResizer();
    }
    grid_->viewport()->update();
}

void TMainForm::IScrollBoxMouseDown(const QPoint& at)
{
    // Beside the click, as a tooltip would stand, and inside the area.
    const int left = std::clamp(at.x(), 0, std::max(canvas_->width() - iScrollBoxHint_->width(), 0));
    const int top = std::clamp(at.y() + 20, 0, std::max(canvas_->height() - iScrollBoxHint_->height(), 0));
    iScrollBoxHint_->move(left, top);
    iScrollBoxHint_->show();
    iScrollBoxHint_->raise();
    iScrollBoxTag_ = 2;
    timerScrollBoxHint_.start();
}

void TMainForm::IScrollBoxMouseMove()
{
    --iScrollBoxTag_;
    if (iScrollBoxTag_ < 0)
        iScrollBoxHint_->hide();
}

void TMainForm::TimerScrollBoxHintTimer()
{
    timerScrollBoxHint_.stop();
    iScrollBoxHint_->hide();
}

void TMainForm::TimerLinkTimer()
{
    if (timerLinkTag_ <= 0) {
        timerLink_.stop();
        timerLinkTag_ = 0;
    }
    ui_->TntButtonEnableLinks->setText(timerLinkTag_ % 2 != 0 ? QString() : kEnableLinksCaption);
    --timerLinkTag_;
}

void TMainForm::TntButtonEnableLinksClick()
{
    page_->SetLinksMode(true, false);
}

void TMainForm::TntButtonDisableLinksClick()
{
    page_->SetLinksMode(false, false);
}

void TMainForm::TntEditTitleChange()
{
    setWindowTitle(ui_->TntEditTitle->text() + QStringLiteral(" - (Kavro - Version ")
                   + QLatin1String(kMajorVersion) + QLatin1Char('.') + QLatin1String(kMinorVersion)
                   + QLatin1Char(')'));
    if (page_ && page_->PageLoaded) {
        page_->SetLinksMode(false, true);
        page_->SetPageModified(true);
        page_->RestartSaveTimer();
    }
}

void TMainForm::TntPanelBannerEnter()
{
    page_->SetLinksMode(false, true);
    banner_->SetOutline(boSolid);
}

void TMainForm::TntPanelBannerExit()
{
    banner_->SetOutline(page_->LinksMode() ? boHidden : boDotted);
}

void TMainForm::TntPanelBannerMouseDown()
{
    if (!banner_->isVisible())
        return;
    page_->SetLinksMode(false, true);
    banner_->SetOutline(boSolid);
    banner_->setFocus();
}

bool TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (resizing_)
        return false;
    // The menu key opens our context menu (without the blink).
    if (key == Qt::Key_Menu)
        return false;
    // Escape is links mode's, also while links mode is on already.
    if (key == Qt::Key_Escape) {
        TakeShortcut(key, shift);
        return true;
    }
    auto* activeText = dynamic_cast<TITextControl*>(page_->CurrentBlock());
    if (shift & Qt::ControlModifier) {
        page_->SetLinksMode(false, true);
        // A Tab typed with Ctrl held is dropped.
        if (key == Qt::Key_Tab)
            return true;
        if (TakeShortcut(key, shift))
            return true;
        // In the title or address line Ctrl+A selects the line's text.
        if (key != Qt::Key_A || !activeText || LineFocused())
            return false;
        activeText->selectAll();
        grid_->Repaint();
        return true;
    }
    page_->SetLinksMode(false, true);
    if (key == Qt::Key_Space)
        EndLinkStyleAtCaret(dynamic_cast<TITextControl*>(focusWidget()));
    // Delete removes a selected picture block (after asking); typed in the
    // title or address line it deletes text there and never a block.
    if (TakeShortcut(key, shift))
        return true;
    // Any other key brings edit mode back (the caption blinks to say so)
    // and then types as usual: the grid is editable before the block sees
    // the key, so nothing the user typed is lost.
    return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (ContextMenuEventFilter(watched, event))
        return true;
    if (watched == kavroLink_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        TntLabelKavroLinkClick();
        return true;
    }
    if (watched == canvas_
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        // Only the page area's own surface: what reaches it from the page
        // and the banner has passed through them first.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!canvas_->childAt(at)) {
            if (event->type() == QEvent::MouseButtonPress)
                IScrollBoxMouseDown(at);
            else
                IScrollBoxMouseMove();
        }
        return false;
    }
    if (watched == ui_->IScrollBox && event->type() == QEvent::Resize) {
        ArrangePageLayout();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // A key that is not taken travels on to the parents of the focused
        // control; the window looks at it once, on its way in.
        QWidget* focused = focusWidget();
        if (watched == (focused ? focused : static_cast<QWidget*>(this))) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A block reached by Tab brings its caret into sight at once.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                tabPressed_ = true;
            if (FormKeyDown(key->key(), key->modifiers()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- site generation ----

void TMainForm::SetSiteGeneration(std::unique_ptr<TISiteGeneration> generation)
{
    generation_ = std::move(generation);
}

bool TMainForm::RegenerateSite(bool regenerateAll, bool markPublished)
{
    return generation_ && generation_->RegenerateSite(regenerateAll, markPublished);
}

bool TMainForm::ExportHtml(bool linkToIndexFiles, const QString& chosenFolder)
{
    return generation_ && generation_->ExportHtml(linkToIndexFiles, chosenFolder);
}

bool TMainForm::SaveEditedPage()
{
    if (page_->WebsiteID.isEmpty())
        return false;
    // Links mode saves the block being edited; the page document follows.
    page_->SetLinksMode(true, false);
    page_->SaveActiveBlock();
    page_->SavePage();
    // Nothing is published or exported without what could not be saved.
    if (!page_->FailedSaves().Empty()) {
        ShowWarningText(page_->TakeFailedSaves()
                        + QStringLiteral("\n\nNothing is published or exported until they are saved."));
        return false;
    }
    return true;
}

void TMainForm::RequestPage(int pageID)
{
    timerLoadPageTag_ = pageID;
    timerLoadPage_.start();
}

void TMainForm::TimerLoadPageTimer()
{
    timerLoadPage_.stop();
    SetBusyCursor(true);
    if (LeaveEditedPage())
        page_->LoadPage(QString::number(timerLoadPageTag_));
    SetBusyCursor(false);
}

// ---- TIPageHost ----

void TMainForm::ShowPageAddress(int kind)
{
    if (kind == 0) {
        ui_->TntEditPageAddress->setText(QStringLiteral("Page address:"));
        return;
    }
    const QString& known = editing_->WebsiteAddress;
    QString address = known.isEmpty() ? QStringLiteral("(website address is not set) /") : known;
    const QString& pageID = page_->PageID;
    if (pageID != QLatin1String("1"))
        address += pageID + QLatin1Char('/');
    ui_->TntEditPageAddress->setText(address);
}

// ---- publishing ----

void TMainForm::GButtonPublishClick()
{
    page_->SavePage();
    PublishWebsite(0);
}

void TMainForm::GButtonHostingClick()
{
    if (publishRoads_)
        publishRoads_->GButtonHostingClick(*this);
}

void TMainForm::PublishWebsite(int regenerateAll)
{
    if (publishRoads_)
        publishRoads_->PublishWebsite(*this, regenerateAll);
}

void TMainForm::LoadWebsiteAddress()
{
    editing_->WebsiteAddress.clear();
    if (publishRoads_ && !page_->WebsiteID.isEmpty())
        publishRoads_->LoadWebsiteAddress(*this);
}

QString TMainForm::TitleLine() const
{
    return ui_->TntEditTitle->text();
}

void TMainForm::SetTitleLine(const QString& title)
{
    ui_->TntEditTitle->setText(title);
}

void TMainForm::FocusTitleLine()
{
    if (ui_->TntEditTitle->isVisible())
        ui_->TntEditTitle->setFocus();
}

void TMainForm::SetPublishEnabled(bool enabled)
{
    actions_->Action(CmdPublish)->setEnabled(enabled);
    // Every change that leaves something to publish comes by here.
    if (enabled)
        editing_->KeepUnpublished();
}

void TMainForm::SetBackEnabled(bool enabled)
{
    actions_->Action(CmdBack)->setEnabled(enabled);
}

void TMainForm::SetForwardEnabled(bool enabled)
{
    actions_->Action(CmdForward)->setEnabled(enabled);
}

void TMainForm::ScrollPageToTop()
{
    ui_->IScrollBox->verticalScrollBar()->setValue(0);
}

void TMainForm::SetBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---- messages ----

void TMainForm::ShowMessageText(const QString& text)
{
    // No one is there to answer once the session has ended.
    if (sessionEnding_)
        return;
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TMainForm::ShowWarningText(const QString& text)
{
    TMainForm::ShowMessageText(text);
}

void TMainForm::ShowMessageWindow(const QString& caption, const QString& text)
{
    if (sessionEnding_)
        return;
    TMessageDialog dialog(this);
    dialog.ShowMessageDialog(caption, text);
}

void TMainForm::ShowExportDone(const QString& folder, const QStringList& leftOut)
{
    const TMessageKind kind = leftOut.isEmpty() ? TMessageKind::Information : TMessageKind::Failure;
    if (ShowUserMessageWithAction(this, kind, ExportDoneText(folder, leftOut), QStringLiteral("Open Folder")))
        OpenFolder(folder);
}

void TMainForm::ShowPublishDone(const QString& text, const QString& address)
{
    // Only a web page is ever opened from here.
    const QUrl url = address.isEmpty() ? QUrl() : WebLinkUrl(address);
    if (url.isEmpty())
        ShowUserMessage(this, TMessageKind::Information, text);
    else if (ShowUserMessageWithAction(this, TMessageKind::Information, text, QStringLiteral("Open Website")))
        OpenLinkUrl(url);
}

void TMainForm::OpenFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace kavro
