#include "editor/WebsiteEditing.h"

#include "controls/PageMessages.h"
#include "editor/DataContainer.h"
#include "editor/StateFiles.h"
#include "editor/ThemePackage.h"
#include "model/LinkTarget.h"
#include "model/ThemeImport.h"
#include "model/ThemeSummary.h"
#include "model/WebsiteLayout.h"
#include "platform/app/SpecialFolders.h"
#include "platform/xml/XmlDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace kavro {

namespace {

// Texts of the roads that fail.
const QString kNoTemplateMessage =
    QStringLiteral("The new website cannot be made: the home page template is missing from the program's data.");
QString cannotCreateMessage(const QString& path, const QString& why)
{
    return QStringLiteral("The new website cannot be made: the file \"") + path
        + QStringLiteral("\" cannot be written: ") + why + QLatin1Char('.');
}

// Why a new website file could not be made in its folder: the folder
// itself, or what the file layer said.
QString whyNotMade(const QString& file, const QString& said)
{
    const QFileInfo folder(QFileInfo(file).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("the folder \"") + folder.filePath() + QStringLiteral("\" does not exist");
    if (!folder.isWritable())
        return QStringLiteral("there is no permission to write in the folder \"") + folder.filePath() + u'"';
    return said.isEmpty() ? QStringLiteral("the disk did not take it") : said;
}
const QString kNoThemeInside = QStringLiteral("it holds no theme");
// A new website's number and its home page's, which every website has.
const QString kNewWebsiteID = QStringLiteral("1");
const QString kHomePageID = QStringLiteral("1");

QByteArray loadFrom(TIFileManager& files, const QString& path, const TReadCeiling& ceiling)
{
    if (!files.FileExists(path))
        return {};
    TMemoryStream stream;
    if (files.Load(stream, path, ceiling).Status != fmsDone)
        return {};
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

// The last path component, whatever separator the path uses.
QString lastComponent(QString path)
{
    while (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// The number of the website in an open container: that of the first
// website folder at its root.
QString findWebsiteID(TIFileManager& files)
{
    QStringList folders;
    files.FindFolders(website::FolderMask(), QString(), folders);
    return folders.isEmpty() ? QString() : website::WebsiteIDOf(lastComponent(folders.first()));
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

// "TH<n>.xml" gives n; anything else gives nothing.
QString numberOfDocument(const QString& path)
{
    const QString name = lastComponent(path);
    if (!name.startsWith(QStringLiteral("TH")) || !name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return {};
    const QString number = name.mid(2, name.size() - 6);
    return IsThemeNumber(number) ? number : QString();
}

// The folder part of a stored path, without its trailing separator.
QString folderOf(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

QString cantUse(const QString& what, const QString& why)
{
    return what + QStringLiteral(" can't be used: ") + why + QStringLiteral(".\n\nThe website keeps its current theme.");
}

bool isDecimalNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

} // namespace

TWebsiteEditing::TWebsiteEditing(TIPageEditing& page)
    : page_(page), website_(std::make_unique<TIFileManager>())
{
}

TWebsiteEditing::~TWebsiteEditing() = default;

void TWebsiteEditing::SetView(TIWebsiteView* view)
{
    view_ = view;
}

bool TWebsiteEditing::IsWebsiteOpen() const
{
    return !page_.WebsiteID.isEmpty() && !website_->GetWorkingSFS().isEmpty();
}

// ---- start-up ----

void TWebsiteEditing::SetCommandLine(const QStringList& arguments)
{
    CommandLineFile = arguments.size() > 1 ? arguments[1] : QString();
}

QString TWebsiteEditing::CommandLineWebsite() const
{
    return IsWebsiteFilePath(CommandLineFile) ? CommandLineFile : QString();
}

void TWebsiteEditing::OpenDataContainer()
{
    const QString data = DataContainerPath.isEmpty() ? PrepareDataContainer(ProgramFolder) : DataContainerPath;
    // Without it no website is remembered, and no help or built-in theme is
    // found: the user hears why once, now.
    if (const TIFileMessage opened = IFileManagerMain.SetWorkingSFS(data); opened.Status != fmsDone && view_)
        view_->ShowWarningText(QStringLiteral("Kavro's data file \"") + data + QStringLiteral("\" cannot be opened: ")
                               + opened.Text);
}

// ---- websites ----

bool TWebsiteEditing::OpenWebsite(const QString& given)
{
    LastOpenFailure = CheckWebsiteFileOnDisk(given);
    if (LastOpenFailure != wofNone)
        return false;
    // Kept as a full path: the state files name it for later starts, which
    // may begin in any folder.
    const QString path = QFileInfo(given).absoluteFilePath();
    if (samePath(path, website_->GetWorkingSFS()) && !page_.WebsiteID.isEmpty()) {
        // The open website again: its profile as it was left, unless the user
        // stays on a page that could not be saved.
        if (!view_ || view_->LeavePage())
            LoadProfile();
        return true;
    }
    // The file is tried in a file layer of its own, so that a file that is
    // no website leaves the open website as it is.
    auto files = std::make_unique<TIFileManager>();
    if (files->SetWorkingSFS(path).Status != fmsDone) {
        LastOpenFailure = ContainerOpenFailure(path, files->OpenFailure());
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
    takeWebsite(std::move(files), id);
    LoadProfile();
    SaveApplicationData();
    return true;
}

void TWebsiteEditing::takeWebsite(std::unique_ptr<TIFileManager> files, const QString& websiteID)
{
    page_.ClosePage();
    // The space deleted and replaced documents leave in the website file is
    // given back when the website is closed, away from the window.
    files->SetCompactOnClose(true);
    // The previous website's files go once nothing refers to them.
    const std::unique_ptr<TIFileManager> previous = std::exchange(website_, std::move(files));
    page_.WebsiteID = websiteID;
    page_.ThemeID.clear();
    page_.WebsiteModified = false;
    FTPModified = false;
    ThemeModified = false;
    HideKavroLink = false;
    Language.clear();
    WebsiteName.clear();
    kept_ = {};
    WebsiteAddress.clear();
    if (view_)
        view_->ShowWebsite(*website_);
}

bool TWebsiteEditing::CreateWebsite(const QString& path, const QStringList& titles)
{
    const auto fail = [this](const QString& message) {
        if (view_)
            view_->ShowMessageText(message);
        return false;
    };
    // The template goes through a private scratch folder.
    QTemporaryDir scratch;
    const QDir scratchDir(scratch.path());
    if (!scratch.isValid()
        || IFileManagerMain.ExportFolder(QStringLiteral("\\DefaultPage"), scratch.path()).Status != fmsDone
        || !scratchDir.exists(QStringLiteral("DefaultPage"))
        || !QDir(scratch.path()).rename(QStringLiteral("DefaultPage"), QStringLiteral("P1")))
        return fail(kNoTemplateMessage);

    const QFileInfo chosen(path);
    QString folder = chosen.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString file =
        FreeWebsiteFileName(folder, chosen.fileName().chopped(std::min<qsizetype>(4, chosen.fileName().size())));

    // The new file is made complete in a file layer of its own before the
    // open website is left; a failure removes it again.
    auto files = std::make_unique<TIFileManager>();
    TIFileMessage made = files->SetWorkingSFS(file);
    if (made.Done())
        made = files->ImportFolder(scratchDir.filePath(QStringLiteral("P1")), website::Folder(kNewWebsiteID));
    if (made.Done() && !files->FileExists(website::PageDocumentPath(kNewWebsiteID, kHomePageID)))
        made = {fmsFailed, QStringLiteral("the home page did not arrive in it")};
    if (!made.Done()) {
        files.reset();
        QFile::remove(file);
        return fail(cannotCreateMessage(file, whyNotMade(file, made.Text)));
    }

    takeWebsite(std::move(files), kNewWebsiteID);
    Language = DefaultWebsiteLanguage();
    WebsiteName = QFileInfo(file).completeBaseName();
    PicMyComputerDir = folderOrDesktop(PicMyComputerDir);
    ThemeMyComputerDir = folderOrDesktop(ThemeMyComputerDir);
    ImportDefaultTheme();

    QStringList navTitles;
    QStringList pageIDs;
    if (!titles.isEmpty()) {
        navTitles << titles.first();
        pageIDs << kHomePageID;
    }
    for (int i = 1; i < titles.size(); ++i) {
        const QString id = page_.CreateSectionPage(titles[i]);
        if (id.isEmpty())
            continue;  // no number left: the section is left out
        navTitles << titles[i];
        pageIDs << id;
    }
    page_.LoadPage(kHomePageID);
    page_.BuildNavBar(navTitles, pageIDs);
    page_.StartHistory(kHomePageID);
    SaveApplicationData();
    return true;
}

void TWebsiteEditing::ImportDefaultTheme()
{
    page_.ThemeID = QStringLiteral("1");
    // Whichever step fails, the user hears which and why: a website without
    // its theme shows no banner.
    QString why;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        why = QStringLiteral("no scratch folder could be made for it");
    } else if (const TIFileMessage exported =
                   IFileManagerMain.ExportFolder(QStringLiteral("\\ClipartThemes\\TH1"), scratch.path());
               !exported.Done()) {
        why = exported.Status == fmsSourceNotFound ? QStringLiteral("the program's data holds no built-in theme")
                                                   : QStringLiteral("it could not be taken out of the program's data: ")
                + exported.Text;
    } else if (const TIFileMessage imported = website_->ImportFolder(
                   QDir(scratch.path()).filePath(QStringLiteral("TH1")), website::ThemesFolder(page_.WebsiteID));
               !imported.Done()) {
        why = imported.Text;
    }
    if (!why.isEmpty() && view_)
        view_->ShowWarningText(QStringLiteral("The theme could not be stored in the new website: ") + why
                               + QLatin1Char('.'));
    if (view_)
        view_->ThemeChanged();
}

// ---- state files ----

bool TWebsiteEditing::LoadApplicationData()
{
    const auto path = ReadLastAccessedWebsite(
        loadFrom(IFileManagerMain, QString::fromLatin1(ApplicationDataPath), readceiling::kSettings));
    return path && OpenWebsite(*path);
}

void TWebsiteEditing::SaveApplicationData()
{
    const bool open = IsWebsiteOpen();
    const QString path = QString::fromLatin1(ApplicationDataPath);
    const QByteArray data = WriteApplicationData(
        open ? page_.WebsiteID : QString(), open ? QFileInfo(website_->GetWorkingSFS()).absoluteFilePath() : QString());
    // Mostly the website opened is the one of the last time: nothing is
    // written then, and the start does not wait on the data file's disk.
    if (loadFrom(IFileManagerMain, path, readceiling::kSettings) == data)
        return;
    page_.SaveDocument(IFileManagerMain, path, QStringLiteral("Kavro's settings"), data);
}

void TWebsiteEditing::LoadProfile()
{
    const QByteArray document = LoadWebsiteFile(website::ProfilePath(page_.WebsiteID), readceiling::kSettings);
    TProfileState state;
    QString storedPage;
    kept_ = {};
    if (!ReadProfile(document, state)) {
        SetProfileDefaults();
        storedPage = page_.PageID;
    } else {
        page_.ThemeID = state.ThemeID;
        PicMyComputerDir = state.PicMyComputerDir;
        ThemeMyComputerDir = state.ThemeMyComputerDir;
        page_.WebsiteModified = state.WebsiteModified;
        FTPModified = state.FTPModified;
        ThemeModified = state.ThemeModified;
        HideKavroLink = state.HideKavroLink;
        Language = state.Language;
        WebsiteName = state.WebsiteName;
        kept_ = {state.WebsiteModified, state.FTPModified, state.ThemeModified, state.PageID};
        storedPage = state.PageID;
        if (!storedPage.isEmpty())
            page_.LoadPage(storedPage);
    }
    PicMyComputerDir = folderOrDesktop(PicMyComputerDir);
    ThemeMyComputerDir = folderOrDesktop(ThemeMyComputerDir);
    // A website from before these settings: the user's language, and the
    // name its file has.
    if (Language.isEmpty())
        Language = DefaultWebsiteLanguage();
    if (WebsiteName.trimmed().isEmpty())
        WebsiteName = QFileInfo(website_->GetWorkingSFS()).completeBaseName();
    if (view_) {
        // The profile is written at close and when changes begin, so a
        // program killed in between may have left it behind the website:
        // what the last publish recorded in the website tells as well.
        const TUnpublished recorded = view_->UnpublishedInWebsite({page_.WebsiteModified, ThemeModified});
        page_.WebsiteModified = recorded.Pages;
        ThemeModified = recorded.Theme;
        view_->StateChanged();
    }
    page_.StartHistory(storedPage);
}

void TWebsiteEditing::SetProfileDefaults()
{
    HideKavroLink = false;
    // A usable state: the first theme of the website and the home page, so
    // that the profile can be written again at the next close.
    if (page_.ThemeID.isEmpty()) {
        QStringList themes;
        website_->FindFolders(website::ThemePrefix(page_.WebsiteID) + u'*', QString(), themes);
        for (const QString& folder : themes) {
            const QString name = lastComponent(folder);
            if (name.size() > 2) {
                page_.ThemeID = name.mid(2);
                break;
            }
        }
    }
    if (website_->FileExists(website::PageDocumentPath(page_.WebsiteID, kHomePageID)))
        page_.LoadPage(kHomePageID);
    else
        page_.PageID = kHomePageID;
}

void TWebsiteEditing::SaveProfile()
{
    if (page_.PageID.isEmpty() || page_.ThemeID.isEmpty() || page_.WebsiteID.isEmpty())
        return;
    TProfileState state;
    state.PageID = page_.PageID;
    state.ThemeID = page_.ThemeID;
    state.PicMyComputerDir = PicMyComputerDir;
    state.ThemeMyComputerDir = ThemeMyComputerDir;
    state.WebsiteModified = page_.WebsiteModified;
    state.FTPModified = FTPModified;
    state.ThemeModified = ThemeModified;
    state.HideKavroLink = HideKavroLink;
    state.Language = Language;
    state.WebsiteName = WebsiteName;
    if (page_.SaveDocument(*website_, website::ProfilePath(page_.WebsiteID), QStringLiteral("the website's settings"),
                     WriteProfile(state)))
        kept_ = {state.WebsiteModified, state.FTPModified, state.ThemeModified, state.PageID};
}

void TWebsiteEditing::KeepUnpublished()
{
    if ((page_.WebsiteModified && !kept_.Website) || (FTPModified && !kept_.FTP) || (ThemeModified && !kept_.Theme)
        || page_.PageID != kept_.PageID)
        SaveProfile();
}

bool TWebsiteEditing::Unpublished() const
{
    return !page_.WebsiteID.isEmpty()
        && (page_.WebsiteModified || ThemeModified || FTPModified
            || website_->DirExists(website::HtmlFolder(page_.WebsiteID)));
}

bool TWebsiteEditing::SetHideKavroLink(bool hide)
{
    if (hide == HideKavroLink)
        return false;
    // The made-with line is hidden by the generated style sheet, so the
    // change belongs to the theme: every page picks it up at the next
    // publish.
    HideKavroLink = hide;
    ThemeModified = true;
    SaveProfile();
    return true;
}

bool TWebsiteEditing::SetWebsitePages(const QString& name, const QString& language)
{
    if ((name.isEmpty() || name == WebsiteName) && (language.isEmpty() || language == Language))
        return false;
    if (!name.isEmpty())
        WebsiteName = name;
    if (!language.isEmpty())
        Language = language;
    // What changes every page is what the navigation bar's mark stands for.
    const QString navBar = website::NavBarDocumentPath(page_.WebsiteID);
    TXmlDocument doc;
    if (doc.LoadFromBytes(LoadWebsiteFile(navBar, readceiling::kNavBarDocument)) && doc.DocumentElement()) {
        doc.DocumentElement()->SetFlag(QStringLiteral("Modified"), true);
        page_.SaveDocument(*website_, navBar, QStringLiteral("the navigation bar"), doc.SaveToBytes());
    }
    page_.WebsiteModified = true;
    SaveProfile();
    return true;
}

// ---- themes ----

TWornTheme TWebsiteEditing::ReadWornTheme()
{
    TWornTheme worn;
    const QString& w = page_.WebsiteID;
    const QString& t = page_.ThemeID;
    worn.DocumentPath = ThemeDocumentPath(w, t);
    const QString bannerPath = ThemeBannerPath(w, t);
    worn.Present = !t.isEmpty() && website_->FileExists(worn.DocumentPath) && website_->FileExists(bannerPath);
    if (!worn.Present)
        return worn;
    const QByteArray document = LoadWebsiteFile(worn.DocumentPath, readceiling::kThemeDocument);
    if (!document.isEmpty()) {
        worn.LookRead = true;
        worn.LookDamaged = !ReadThemeLook(document, Look);
    }
    worn.Banner = LoadWebsiteFile(bannerPath, readceiling::kBanner);
    return worn;
}

void TWebsiteEditing::MarkThemeModified()
{
    if (page_.ThemeID.isEmpty())
        return;
    const QString path = ThemeDocumentPath(page_.WebsiteID, page_.ThemeID);
    if (const auto marked = MarkThemeDocumentModified(LoadWebsiteFile(path, readceiling::kThemeDocument)))
        page_.SaveDocument(*website_, path, QStringLiteral("the theme"), *marked);
}

QString TWebsiteEditing::ImportTheme(TIFileManager* source, const QString& folder, const QString& oldNumber,
                                     QString* why, const TThemeCopyProgress& progress)
{
    if (!IsThemeNumber(oldNumber) || lastComponent(folder) != QStringLiteral("TH") + oldNumber) {
        if (why)
            *why = kNoThemeInside;
        return QStringLiteral("-1");
    }
    return kavro::ImportTheme(source, folder, *website_, page_.WebsiteID, why, progress);
}

TThemeEditorContext TWebsiteEditing::ThemeContext(const QString& themeID) const
{
    TThemeEditorContext context;
    context.WebsiteID = page_.WebsiteID;
    context.ThemeID = themeID;
    context.ProgramFolder = ProgramFolder;
    context.WebsiteFileManager = website_.get();
    context.ClipartFileManager = const_cast<TIFileManager*>(&IFileManagerMain);
    context.PictureFolder = PicMyComputerDir;
    context.ThemeFolder = ThemeMyComputerDir;
    return context;
}

void TWebsiteEditing::KeepThemeFolders(const TThemeEditorContext& context)
{
    PicMyComputerDir = context.PictureFolder;
    ThemeMyComputerDir = context.ThemeFolder;
}

QString TWebsiteEditing::TakeChosenTheme(const TThemeEditorContext& context, QString& message)
{
    message.clear();
    const QString& path = context.SelectedFileName;
    QString chosen, why, what = QStringLiteral("The theme");
    // A theme from a package or the built-in themes is copied into the
    // website away from the window: a package holds up to hundreds of
    // megabytes. One the website holds already, file for file, is worn from
    // there: a second copy would only take its room once more.
    const auto copyIn = [this, &why](const TThemeCopy& copy) {
        if (view_)
            return view_->CopyIntoWebsite(copy, why);
        copy({}, [] { return false; });
        return true;
    };
    bool stopped = false;
    if (context.ThemeSource == QStringLiteral("MyWebsite")) {
        chosen = numberOfDocument(path);
    } else if (context.ThemeSource == QStringLiteral("MyComputer")) {
        what = QStringLiteral("The theme package \"") + lastComponent(path) + QLatin1Char('"');
        stopped = !copyIn([&](const TThemeCopyProgress& progress, const std::function<bool()>& stop) {
            TThemePackage package;
            if (!package.Open(path, &why, stop))
                return;
            chosen = FindSameTheme(package.Files(), package.ThemeFolder(), *website_, page_.WebsiteID, stop);
            if (chosen.isEmpty())
                chosen = ImportTheme(&package.Files(), package.ThemeFolder(), package.ThemeNumber(), &why, progress);
        });
    } else if (context.ThemeSource == QStringLiteral("Clipart")) {
        const QString number = numberOfDocument(path);
        if (number.isEmpty())
            why = kNoThemeInside;
        else
            stopped = !copyIn([&](const TThemeCopyProgress& progress, const std::function<bool()>& stop) {
                chosen = FindSameTheme(IFileManagerMain, folderOf(path), *website_, page_.WebsiteID, stop);
                if (chosen.isEmpty())
                    chosen = ImportTheme(&IFileManagerMain, folderOf(path), number, &why, progress);
            });
    }
    if (chosen == QStringLiteral("-1"))
        chosen.clear();
    // A copy the user stopped needs no word. A copy that was whole before
    // the stop reached it is worn.
    if (chosen.isEmpty() && !why.isEmpty() && !stopped)
        message = cantUse(what, why);
    return chosen;
}

void TWebsiteEditing::WearNewTheme(const QString& themeID)
{
    page_.ThemeID = themeID;
    if (view_)
        view_->ThemeChanged();
    MarkThemeModified();
    ThemeModified = true;
    if (view_)
        view_->StateChanged();
    SaveProfile();
}

// ---- pages and links ----

QByteArray TWebsiteEditing::LoadWebsiteFile(const QString& path, const TReadCeiling& ceiling) const
{
    return loadFrom(*website_, path, ceiling);
}

QByteArray TWebsiteEditing::OriginalPicture(const QString& controlID, const QString& extension) const
{
    return LoadWebsiteFile(website::OriginalPicturePath(page_.WebsiteID, page_.PageID, controlID, extension),
                           readceiling::kPicture);
}

TLinkFollow TWebsiteEditing::FollowLink(const QString& tag) const
{
    TLinkFollow follow;
    const QString pagePrefix = QString::fromLatin1(kPageLinkTag);
    if (tag.startsWith(pagePrefix)) {
        const QString number = tag.mid(pagePrefix.size());
        if (number.isEmpty())
            return follow;
        // Neither the history nor the page in hand change for a link that
        // leads nowhere.
        follow.Kind = TLinkFollow::lfRefused;
        if (!isDecimalNumber(number))
            follow.Message = tag + QStringLiteral(", ") + number;
        else if (!website_->FileExists(website::PageDocumentPath(page_.WebsiteID, number)))
            follow.Message = QString::fromLatin1(pagemsg::kCannotLoadBefore) + number
                + QString::fromLatin1(pagemsg::kCannotLoadAfter);
        else
            follow = {TLinkFollow::lfPage, number, {}, {}, {}};
        return follow;
    }
    const bool web = tag.startsWith(QLatin1String(kWebLinkTag));
    const bool email = tag.startsWith(QLatin1String(kEmailLinkTag));
    follow.Address = tag.mid(4);
    if ((!web && !email) || follow.Address.isEmpty())
        return follow;
    follow.Url = web ? WebLinkUrl(follow.Address) : EmailLinkUrl(follow.Address);
    if (follow.Url.isEmpty()) {
        follow.Kind = TLinkFollow::lfRefused;
        follow.Message = QStringLiteral("This link cannot be opened: ") + follow.Address;
    } else {
        follow.Kind = web ? TLinkFollow::lfWeb : TLinkFollow::lfEmail;
    }
    return follow;
}

} // namespace kavro
