#include "editor/MainForm.h"

#include "editor/BannerPanel.h"
#include "editor/CommandMessages.h"
#include "editor/DataContainer.h"
#include "editor/dialogs/FileMissingDialog.h"
#include "editor/FileNaming.h"
#include "editor/dialogs/MessageDialog.h"
#include "editor/StateFiles.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "model/ThemeImport.h"
#include "platform/app/SpecialFolders.h"
#include "platform/app/AppIcon.h"
#include "platform/app/FileTypeRegistration.h"
#include "platform/app/UserMessage.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVStyle.h"

#include "ui_MainForm.h"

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
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <utility>

namespace kavro {

namespace {

constexpr int kBannerWidth = 762;
constexpr TColor kEditLinkColor = 0x0000FF;  // red
const QString kEnableLinksCaption = QStringLiteral("Enable Links  (Esc)");

// Texts of the roads that fail.
const QString kNoTemplateMessage =
    QStringLiteral("The new website cannot be made: the home page template is missing from the program's data.");
QString cannotCreateMessage(const QString& path)
{
    return QStringLiteral("The new website cannot be made: the file \"") + path
        + QStringLiteral("\" cannot be written.");
}

QByteArray loadFrom(TIFileManager& files, const QString& path, const TReadCeiling& ceiling)
{
    if (!files.FileExists(path))
        return {};
    TMemoryStream stream;
    if (files.Load(stream, path, ceiling).Status != fmsDone)
        return {};
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}


// The number of the website in an open container: the name of the first
// folder "Website<n>" at its root, from the eighth character on.
QString findWebsiteID(TIFileManager& files)
{
    QStringList folders;
    files.FindFolders(QStringLiteral("\\Website*"), QString(), folders);
    if (folders.isEmpty())
        return {};
    QString name = folders.first();
    while (name.endsWith(QLatin1Char('\\')) || name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    return name.mid(7);
}

bool samePath(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString folderOrDesktop(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    try {
        return GetSpecialFolderPath(CSIDL_DESKTOP, true);
    } catch (const std::exception&) {
        return QDir::homePath() + QLatin1Char('/');
    }
}

// What the user reads when an export has ended: where the site went, and
// what it left out. A website from elsewhere may hold any number of pages
// that can't be written: the first few are named.
QString ExportDoneText(const QString& folder, const QStringList& leftOut)
{
    constexpr qsizetype kNamed = 20;
    QString text = QStringLiteral("The website was exported to the folder\n") + QDir::toNativeSeparators(folder);
    if (leftOut.isEmpty())
        return text;
    text += QStringLiteral("\n\nLeft out of the site:\n") + leftOut.mid(0, kNamed).join(QLatin1Char('\n'));
    if (leftOut.size() > kNamed)
        text += QStringLiteral("\nand %1 more").arg(leftOut.size() - kNamed);
    return text;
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
    : QWidget(owner), ui_(std::make_unique<Ui::TMainForm>()), website_(std::make_unique<TIFileManager>())
{
    ui_->setupUi(this);
    setWindowIcon(AppIcon());
    SetUpToolbar();
    // Nothing is unpublished before a website is open.
    ui_->GButtonPublish->setEnabled(false);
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
    page_->SetHost(this);
    page_->SetMessages(this);
    page_->SetFileManager(website_.get());
    SetUpBlockEditing();

    TimerLoadPage.setInterval(12);
    TimerLoadPage.setSingleShot(true);
    connect(&TimerLoadPage, &QTimer::timeout, this, &TMainForm::TimerLoadPageTimer);
    timerLink_.setInterval(200);
    connect(&timerLink_, &QTimer::timeout, this, &TMainForm::TimerLinkTimer);

    connect(ui_->GButtonBack, &QPushButton::clicked, this, &TMainForm::GButtonBackClick);
    connect(ui_->GButtonForward, &QPushButton::clicked, this, &TMainForm::GButtonForwardClick);
    connect(ui_->GButtonFindPage, &QPushButton::clicked, this, &TMainForm::GButtonFindPageClick);
    connect(ui_->GButtonPublish, &QPushButton::clicked, this, &TMainForm::GButtonPublishClick);
    connect(ui_->GButtonHosting, &QPushButton::clicked, this, &TMainForm::GButtonHostingClick);
    connect(ui_->GButtonDonate, &QPushButton::clicked, this, &TMainForm::GButtonDonateClick);
    connect(ui_->GButtonWebsiteOptions, &QPushButton::clicked, this, &TMainForm::GButtonWebsiteOptionsClick);
    connect(ui_->GButtonHelp, &QPushButton::clicked, this, &TMainForm::GButtonHelpClick);
    connect(ui_->GButtonMoreTheme, &QPushButton::clicked, this, &TMainForm::GButtonMoreThemeClick);
    connect(ui_->TntButtonEnableLinks, &QPushButton::clicked, this, &TMainForm::TntButtonEnableLinksClick);
    connect(ui_->TntButtonDisableLinks, &QPushButton::clicked, this, &TMainForm::TntButtonDisableLinksClick);
    connect(ui_->TntEditTitle, &QLineEdit::textChanged, this, &TMainForm::TntEditTitleChange);

    SetUpContextMenus();

    // The window sees keys before the focused control does.
    qApp->installEventFilter(this);

    ShowNoThemeBanner();
    page_->ClearPage();
    grid_->SetReadOnly(true);
    // Until a website is open the page area stays empty: no banner, no
    // frame of a page, no made-with link.
    banner_->hide();
    grid_->hide();
    kavroLink_->hide();
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    // The model's blocks live in the grid: the model goes first.
    delete page_;
    page_ = nullptr;
}

void TMainForm::SetCommandLine(const QStringList& arguments)
{
    CommandLineFile = arguments.size() > 1 ? arguments[1] : QString();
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
    if (!Activated && !startQueued_) {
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
    ProgramFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    TFileTypeRegistration reg;
    reg.ProgramPath = QCoreApplication::applicationFilePath();
    reg.IconName = QString::fromLatin1(kAppIconName);
    reg.IconSvg = AppIconSvg();
    RegisterFileType(reg);
}

void TMainForm::FormActivate()
{
    if (Activated)
        return;
    Activated = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    const QString data = DataContainerPath.isEmpty() ? PrepareDataContainer(ProgramFolder) : DataContainerPath;
    // Without it no website is remembered, and no help or built-in theme is
    // found: the user hears why once, now.
    if (const TIFileMessage opened = IFileManagerMain.SetWorkingSFS(data); opened.Status != fmsDone)
        ShowWarningText(QStringLiteral("Kavro's data file \"") + data + QStringLiteral("\" cannot be opened: ")
                        + opened.Text);
    if (IsWebsiteFilePath(CommandLineFile)) {
        // A website named on the command line and nothing else; when it
        // cannot be opened the user chooses another one.
        if (!OpenWebsite(CommandLineFile)) {
            ShowWarningText(WebsiteOpenFailureMessage(CommandLineFile, LastOpenFailure));
            ShowStartDialog();
        }
    } else if (!LoadApplicationData()) {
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
    SaveApplicationData();
    SaveProfile();
    // What could not be saved is said before the window goes, and the user
    // may stay to save it; the page stays marked changed meanwhile.
    const bool saved = page_->SaveAll() && page_->FailedSaves().Empty();
    if (!saved && !giveUpUnsaved(kCloseQuestion))
        return false;
    // Everything is saved or given up: leaving writes nothing more.
    (void)page_->LeavePage();
    return true;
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
    QMessageBox box(this);
    SetUpMessageBox(box, TMessageKind::Failure, text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TMainForm::RaiseWindow()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ---- websites and state files ----

QByteArray TMainForm::LoadMain(const QString& path, const TReadCeiling& ceiling)
{
    return loadFrom(IFileManagerMain, path, ceiling);
}

QByteArray TMainForm::LoadWebsite(const QString& path, const TReadCeiling& ceiling)
{
    return loadFrom(*website_, path, ceiling);
}

bool TMainForm::OpenWebsite(const QString& given)
{
    LastOpenFailure = CheckWebsiteFileOnDisk(given);
    if (LastOpenFailure != wofNone)
        return false;
    // Kept as a full path: the state files name it for later starts, which
    // may begin in any folder.
    const QString path = QFileInfo(given).absoluteFilePath();
    if (samePath(path, website_->GetWorkingSFS()) && !page_->WebsiteID.isEmpty()) {
        // The open website again: its profile as it was left.
        TimerLoadPage.stop();
        if (LeaveEditedPage())
            LoadProfile();
        return true;
    }
    // The file is tried in a file layer of its own, so that a file that is
    // no website leaves the open website as it is.
    auto files = std::make_unique<TIFileManager>();
    if (files->SetWorkingSFS(path).Status != fmsDone) {
        LastOpenFailure = ContainerOpenFailure(path);
        return false;
    }
    const QString id = findWebsiteID(*files);
    if (id.isEmpty()) {
        LastOpenFailure = wofNoWebsiteInside;
        return false;
    }
    // A theme whose copy into the website was cut short (the program was
    // killed) is no theme: what it left goes. What can't go (a website on a
    // read-only file) needs no word: it is under a name no reader takes for
    // a theme, it costs only room, and the next open tries again.
    (void)RemoveUnfinishedThemes(*files, id);
    ShowWebsite(std::move(files), id);
    LoadProfile();
    SaveApplicationData();
    return true;
}

void TMainForm::ShowWebsite(std::unique_ptr<TIFileManager> files, const QString& websiteID)
{
    page_->TimerSavePage.stop();
    page_->TimerCreatePage.stop();
    TimerLoadPage.stop();
    // The roads that leave an open website asked about what could not be
    // saved before they made the other one ready.
    if (!page_->LeavePage()) {
        page_->DiscardUnsaved();
        (void)page_->LeavePage();
    }
    std::unique_ptr<TIFileManager> previous = std::move(website_);
    website_ = std::move(files);
    page_->SetFileManager(website_.get());
    previous.reset();
    page_->WebsiteID = websiteID;
    banner_->show();
    grid_->show();
    // Nothing of the previous website's state carries over.
    page_->ThemeID.clear();
    page_->WebsiteModified = false;
    FTPModified = false;
    ThemeModified = false;
    HideKavroLink = false;
    LoadWebsiteAddress();
}

bool TMainForm::CreateWebsite(const QString& path, const QStringList& titles, const QString& homeTitle)
{
    // The template goes through a private scratch folder.
    QTemporaryDir scratch;
    const QDir scratchDir(scratch.path());
    if (!scratch.isValid()
        || IFileManagerMain.ExportFolder(QStringLiteral("\\DefaultPage"), scratch.path()).Status != fmsDone
        || !scratchDir.exists(QStringLiteral("DefaultPage"))) {
        ShowMessageText(kNoTemplateMessage);
        return false;
    }
    if (!QDir(scratch.path()).rename(QStringLiteral("DefaultPage"), QStringLiteral("P1"))) {
        ShowMessageText(kNoTemplateMessage);
        return false;
    }

    const QFileInfo chosen(path);
    QString folder = chosen.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString file = FreeWebsiteFileName(folder, chosen.fileName().chopped(std::min<qsizetype>(4, chosen.fileName().size())));

    // The new file is made complete in a file layer of its own before the
    // open website is left; a failure removes it again.
    auto files = std::make_unique<TIFileManager>();
    const bool made = files->SetWorkingSFS(file).Status == fmsDone
        && files->ImportFolder(scratchDir.filePath(QStringLiteral("P1")), QStringLiteral("\\Website1\\")).Status == fmsDone
        && files->FileExists(QStringLiteral("\\Website1\\P1\\P1.xml"));
    if (!made) {
        files.reset();
        QFile::remove(file);
        ShowMessageText(cannotCreateMessage(file));
        return false;
    }

    ShowWebsite(std::move(files), QStringLiteral("1"));
    PicMyComputerDir = folderOrDesktop(PicMyComputerDir);
    ThemeMyComputerDir = folderOrDesktop(ThemeMyComputerDir);
    ImportDefaultTheme();

    QStringList navTitles;
    QStringList pageIDs;
    if (!titles.isEmpty()) {
        navTitles << titles.first();
        pageIDs << QStringLiteral("1");
    }
    for (int i = 1; i < titles.size(); ++i) {
        const QString id = page_->CreatePage(QString(), titles[i]);
        if (!page_->LeavePage()) {
            // A section page that could not be stored is told, and left out.
            ShowWarningText(page_->TakeFailedSaves());
            page_->DiscardUnsaved();
            (void)page_->LeavePage();
            continue;
        }
        if (id.isEmpty())
            continue;  // no number left: the section is left out
        navTitles << titles[i];
        pageIDs << id;
    }
    page_->LoadPage(QStringLiteral("1"));
    page_->BuildNavBar(navTitles, pageIDs);
    page_->ClearHistory();
    page_->PushHistory(QStringLiteral("1"));
    SetTitleLine(homeTitle);
    SetLinksMode(true, false);
    UpdatePublishButton();
    SaveApplicationData();
    return true;
}

void TMainForm::ImportDefaultTheme()
{
    page_->ThemeID = QStringLiteral("1");
    QTemporaryDir scratch;
    if (scratch.isValid()
        && IFileManagerMain.ExportFolder(QStringLiteral("\\ClipartThemes\\TH1"), scratch.path()).Status == fmsDone
        && website_->ImportFolder(QDir(scratch.path()).filePath(QStringLiteral("TH1")),
                                  QStringLiteral("\\Website") + page_->WebsiteID + QStringLiteral("\\Themes"))
                   .Status != fmsDone)
        ShowWarningText(QStringLiteral("The theme could not be stored in the new website."));
    ApplyTheme();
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
            ShowWarningText(WebsiteOpenFailureMessage(fileName, LastOpenFailure));
        } else {
            close();
            return;
        }
    }
}

bool TMainForm::LoadApplicationData()
{
    const auto path = ReadLastAccessedWebsite(LoadMain(QString::fromLatin1(ApplicationDataPath), readceiling::kSettings));
    return path && OpenWebsite(*path);
}

void TMainForm::SaveApplicationData()
{
    const bool open = !page_->WebsiteID.isEmpty() && !website_->GetWorkingSFS().isEmpty();
    page_->SaveDocument(IFileManagerMain, QString::fromLatin1(ApplicationDataPath), QStringLiteral("Kavro's settings"),
                        WriteApplicationData(open ? page_->WebsiteID : QString(),
                                             open ? QFileInfo(website_->GetWorkingSFS()).absoluteFilePath()
                                                  : QString()));
}

void TMainForm::LoadProfile()
{
    const QByteArray document = LoadWebsite(ProfilePath(page_->WebsiteID), readceiling::kSettings);
    TProfileState state;
    QString storedPage;
    if (!ReadProfile(document, state)) {
        SetProfileDefaults();
        storedPage = page_->PageID;
    } else {
        page_->ThemeID = state.ThemeID;
        PicMyComputerDir = state.PicMyComputerDir;
        ThemeMyComputerDir = state.ThemeMyComputerDir;
        page_->WebsiteModified = state.WebsiteModified;
        FTPModified = state.FTPModified;
        ThemeModified = state.ThemeModified;
        HideKavroLink = state.HideKavroLink;
        storedPage = state.PageID;
        if (!storedPage.isEmpty())
            page_->LoadPage(storedPage);
    }
    PicMyComputerDir = folderOrDesktop(PicMyComputerDir);
    ThemeMyComputerDir = folderOrDesktop(ThemeMyComputerDir);
    UpdatePublishButton();
    ArrangePageLayout();
    page_->ClearHistory();
    if (!storedPage.isEmpty())
        page_->PushHistory(storedPage);
}

void TMainForm::SetProfileDefaults()
{
    HideKavroLink = false;
    // A usable state: the first theme of the website and the home page, so
    // that the profile can be written again at the next close.
    if (page_->ThemeID.isEmpty()) {
        QStringList themes;
        website_->FindFolders(QStringLiteral("\\Website") + page_->WebsiteID + QStringLiteral("\\Themes\\TH*"),
                              QString(), themes);
        for (QString name : themes) {
            while (name.endsWith(QLatin1Char('\\')))
                name.chop(1);
            name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
            if (name.size() > 2) {
                page_->ThemeID = name.mid(2);
                break;
            }
        }
    }
    const QString home = QStringLiteral("1");
    if (website_->FileExists(QStringLiteral("\\Website") + page_->WebsiteID + QStringLiteral("\\P1\\P1.xml")))
        page_->LoadPage(home);
    else
        page_->PageID = home;
}

void TMainForm::SaveProfile()
{
    if (page_->PageID.isEmpty() || page_->ThemeID.isEmpty() || page_->WebsiteID.isEmpty())
        return;
    TProfileState state;
    state.PageID = page_->PageID;
    state.ThemeID = page_->ThemeID;
    state.PicMyComputerDir = PicMyComputerDir;
    state.ThemeMyComputerDir = ThemeMyComputerDir;
    state.WebsiteModified = page_->WebsiteModified;
    state.FTPModified = FTPModified;
    state.ThemeModified = ThemeModified;
    state.HideKavroLink = HideKavroLink;
    page_->SaveDocument(*website_, ProfilePath(page_->WebsiteID), QStringLiteral("the website's settings"),
                        WriteProfile(state));
}

void TMainForm::UpdatePublishButton()
{
    const bool unpublished = !page_->WebsiteID.isEmpty()
        && (page_->WebsiteModified || ThemeModified || FTPModified
            || website_->DirExists(QStringLiteral("\\Website") + page_->WebsiteID + QStringLiteral("\\HTML")));
    ui_->GButtonPublish->setEnabled(unpublished);
}

// ---- theme ----

void TMainForm::ApplyTheme()
{
    const QString& w = page_->WebsiteID;
    const QString& t = page_->ThemeID;
    const QString documentPath = ThemeDocumentPath(w, t);
    const QString bannerPath = ThemeBannerPath(w, t);
    if (t.isEmpty() || !website_->FileExists(documentPath) || !website_->FileExists(bannerPath)) {
        ShowNoThemeBanner();
        return;
    }
    const QByteArray document = LoadWebsite(documentPath, readceiling::kThemeDocument);
    if (!document.isEmpty()) {
        if (!ReadThemeLook(document, Look))
            ShowMessageText(QStringLiteral("Failed to load theme file: ") + documentPath);
        QPalette palette = canvas_->palette();
        palette.setColor(QPalette::Window, TColorToQColor(Look.PageAreaColor));
        canvas_->setPalette(palette);
        ui_->IScrollBox->viewport()->setPalette(palette);
        TRVStyle& heading = page_->RVStyleHeading();
        bool changed = false;
        // Italic and plain headings wear their size's colour.
        for (int i = 0; i < heading.TextStyles.size(); ++i) {
            const TColor colour = Look.HeadingColors[HeadingSizeOf(i)];
            changed |= heading.TextStyles[i].Color != colour;
            heading.TextStyles[i].Color = colour;
        }
        if (changed)
            for (TITextControl* control : grid_->findChildren<TITextControl*>())
                if (control->Style() == &heading)
                    control->Format();
        grid_->viewport()->update();
    }
    LoadBanner(LoadWebsite(bannerPath, readceiling::kBanner));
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

TThemeEditorContext TMainForm::themeContext(const QString& themeID)
{
    TThemeEditorContext context;
    context.WebsiteID = page_->WebsiteID;
    context.ThemeID = themeID;
    context.ProgramFolder = ProgramFolder;
    context.WebsiteFileManager = website_.get();
    context.ClipartFileManager = &IFileManagerMain;
    context.PictureFolder = PicMyComputerDir;
    context.ThemeFolder = ThemeMyComputerDir;
    return context;
}

void TMainForm::keepThemeFolders(const TThemeEditorContext& context)
{
    PicMyComputerDir = context.PictureFolder;
    ThemeMyComputerDir = context.ThemeFolder;
}

bool TMainForm::runThemeEditor(const QString& themeID, const QString& tab)
{
    if (!themeEditing_)
        return false;
    page_->SaveActiveBlock();
    TThemeEditorContext context = themeContext(themeID);
    context.InitialTab = tab;
    const bool ok = themeEditing_->RunThemeEditor(context);
    keepThemeFolders(context);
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
    ThemeModified = true;
    UpdatePublishButton();
    SaveProfile();
    grid_->viewport()->update();
}

void TMainForm::CreateTheme()
{
    if (!runThemeEditor(QString(), QString()))
        return;
    SaveProfile();
    grid_->viewport()->update();
}

void TMainForm::MarkThemeModified()
{
    if (page_->ThemeID.isEmpty())
        return;
    const QString path = ThemeDocumentPath(page_->WebsiteID, page_->ThemeID);
    if (const auto marked = MarkThemeDocumentModified(LoadWebsite(path, readceiling::kThemeDocument)))
        page_->SaveDocument(*website_, path, QStringLiteral("the theme"), *marked);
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
    kavroLink_->setVisible(!HideKavroLink && page_ && !page_->WebsiteID.isEmpty());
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
    canvas.setPen(TColorToQColor(Look.InnerBorderColor));
    canvas.drawRect(0, 0, grid_->ClientWidth() - 1, grid_->ClientHeight() - 1);
    if (TGridLayerCell* nav = grid_->GetCell(0, 0)) {
        const int y = nav->Top() + nav->Height() - yOffset - 8;
        canvas.setPen(TColorToQColor(Look.HeadingSeparatorColor));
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
    if (!control || grid_->ReadOnly())
        return;
    const bool active = grid_->ActiveBlock() == control && control->hasFocus();
    QPen pen(active ? palette().color(QPalette::Highlight) : QColor(0xC0, 0xC0, 0xC0));
    pen.setStyle(active ? Qt::SolidLine : Qt::DotLine);
    canvas.setPen(pen);
    const QRect r = control->geometry();
    canvas.drawRect(r.adjusted(-1, -1, 0, 0));
}

bool TMainForm::LinksMode() const
{
    return grid_->ReadOnly();
}

void TMainForm::SetLinksMode(TGridLayer&, bool on, bool blink)
{
    SetLinksMode(on, blink);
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

void TMainForm::SetLinksMode(bool on, bool blink)
{
    if (grid_->ReadOnly() == on)
        return;
    if (on) {
        timerLinkTag_ = 0;
        timerLink_.start();
        SetLinkColours(kLinkColor);
        ui_->TntButtonEnableLinks->setEnabled(false);
        ui_->TntButtonDisableLinks->setEnabled(true);
        banner_->SetOutline(boHidden);
        page_->SaveActiveBlock();
        grid_->SetReadOnly(true);
    } else {
        if (page_->PageLoaded && blink) {
            timerLinkTag_ = 6;
            timerLink_.start();
        }
        SetLinkColours(kEditLinkColor);
        ui_->TntButtonEnableLinks->setEnabled(true);
        ui_->TntButtonDisableLinks->setEnabled(false);
        grid_->SetReadOnly(false);
        if (TBlockWidget* active = grid_->ActiveBlock())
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
    SetLinksMode(true, false);
}

void TMainForm::TntButtonDisableLinksClick()
{
    SetLinksMode(false, false);
}

void TMainForm::TntEditTitleChange()
{
    setWindowTitle(ui_->TntEditTitle->text() + QStringLiteral(" - (Kavro - Version ")
                   + QLatin1String(kMajorVersion) + QLatin1Char('.') + QLatin1String(kMinorVersion)
                   + QLatin1Char(')'));
    if (page_ && page_->PageLoaded) {
        SetLinksMode(false, true);
        page_->SetPageModified(true);
        page_->RestartSaveTimer();
    }
}

void TMainForm::TntPanelBannerEnter()
{
    SetLinksMode(false, true);
    banner_->SetOutline(boSolid);
}

void TMainForm::TntPanelBannerExit()
{
    banner_->SetOutline(LinksMode() ? boHidden : boDotted);
}

void TMainForm::TntPanelBannerMouseDown()
{
    if (!banner_->isVisible())
        return;
    SetLinksMode(false, true);
    banner_->SetOutline(boSolid);
    banner_->setFocus();
}

namespace {

// The Ctrl keys that run a command: the clipboard's on whatever is active,
// the text looks only while a text block is.
struct TCtrlShortcut {
    int Key;
    TCommandMessage Command;
    bool TextOnly;
};

constexpr TCtrlShortcut kCtrlShortcuts[] = {
    {Qt::Key_C, MsgCopy, false},
    {Qt::Key_V, MsgPaste, false},
    {Qt::Key_X, MsgCut, false},
    {Qt::Key_B, MsgBold, true},
    {Qt::Key_I, MsgItalic, true},
    {Qt::Key_T, MsgPlainText, true},
};

} // namespace

bool TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (resizing_)
        return false;
    // The menu key opens our context menu (without the blink).
    if (key == Qt::Key_Menu)
        return false;
    if (key == Qt::Key_Escape) {
        ui_->TntButtonEnableLinks->click();
        return true;
    }
    TBlockWidget* active = grid_->ActiveBlock();
    auto* activeText = dynamic_cast<TITextControl*>(active);
    if (shift & Qt::ControlModifier) {
        SetLinksMode(false, true);
        // A Tab typed with Ctrl held is dropped.
        if (key == Qt::Key_Tab)
            return true;
        for (const TCtrlShortcut& shortcut : kCtrlShortcuts) {
            if (shortcut.Key != key)
                continue;
            if (shortcut.TextOnly && !activeText)
                return false;
            PostCommand(this, shortcut.Command);
            return true;
        }
        // In the title or address line Ctrl+A selects the line's text.
        if (key != Qt::Key_A || !activeText || LineFocused())
            return false;
        activeText->selectAll();
        grid_->Repaint();
        return true;
    }
    SetLinksMode(false, true);
    if (key == Qt::Key_Space)
        EndLinkStyleAtCaret(dynamic_cast<TITextControl*>(focusWidget()));
    // Delete removes a selected picture block (after asking); typed in the
    // title or address line it deletes text there and never a block.
    if (key == Qt::Key_Delete && active && active->IControlType() == ictPicture && !LineFocused()) {
        PostCommand(this, MsgDeleteBlock, 1);
        return true;
    }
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
    SetLinksMode(true, false);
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
    TimerLoadPageTag = pageID;
    TimerLoadPage.start();
}

void TMainForm::TimerLoadPageTimer()
{
    TimerLoadPage.stop();
    SetBusyCursor(true);
    if (LeaveEditedPage())
        page_->LoadPage(QString::number(TimerLoadPageTag));
    SetBusyCursor(false);
}

// ---- TIPageHost ----

void TMainForm::ShowPageAddress(int kind)
{
    if (kind == 0) {
        ui_->TntEditPageAddress->setText(QStringLiteral("Page address:"));
        return;
    }
    QString address = WebsiteAddress.isEmpty() ? QStringLiteral("(website address is not set) /") : WebsiteAddress;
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
    WebsiteAddress.clear();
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
    ui_->GButtonPublish->setEnabled(enabled);
}

void TMainForm::SetBackEnabled(bool enabled)
{
    ui_->GButtonBack->setEnabled(enabled);
}

void TMainForm::SetForwardEnabled(bool enabled)
{
    ui_->GButtonForward->setEnabled(enabled);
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
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TMainForm::ShowWarningText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TMainForm::ShowMessageWindow(const QString& caption, const QString& text)
{
    TMessageDialog dialog(this);
    dialog.ShowMessageDialog(caption, text);
}

void TMainForm::ShowExportDone(const QString& folder, const QStringList& leftOut)
{
    QMessageBox box(leftOut.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Kavro"),
                    ExportDoneText(folder, leftOut), QMessageBox::NoButton, this);
    QPushButton* open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.exec();
    if (box.clickedButton() == open)
        OpenFolder(folder);
}

void TMainForm::OpenFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace kavro
