// Choosing a theme from the theme browser, copying a theme into the website,
// and the manage-themes window (TMainForm).
#include "editor/MainForm.h"

#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "editor/ThemeEditing.h"
#include "editor/ThemePackage.h"
#include "store/IFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kavro {

namespace {

// The last path component, whatever separator the path uses.
QString lastComponent(QString path)
{
    while (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// "TH<n>.xml" gives n; anything else gives nothing.
QString numberOfDocument(const QString& path)
{
    const QString name = lastComponent(path);
    if (!name.startsWith(QStringLiteral("TH")) || !name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return {};
    const QString number = name.mid(2, name.size() - 6);
    return IsPlainThemeNumber(number) ? number : QString();
}

// The folder part of a stored path, without its trailing separator.
QString folderOf(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

} // namespace

QString TMainForm::ImportTheme(TIFileManager* source, const QString& folder, const QString& oldNumber)
{
    const QString failed = QStringLiteral("-1");
    if (!source || folder.isEmpty() || !IsPlainThemeNumber(oldNumber) || !source->DirExists(folder))
        return failed;
    // A scratch folder of this import's own.
    QTemporaryDir scratch;
    if (!scratch.isValid() || source->ExportFolder(folder, scratch.path()).Status != fmsDone)
        return failed;
    const QString oldName = QStringLiteral("TH") + oldNumber;
    if (!QFileInfo(QDir(scratch.path()).filePath(oldName)).isDir())
        return failed;
    const QString themes = QStringLiteral("\\Website") + page_->WebsiteID + QStringLiteral("\\Themes");
    const TIFileMessage reserved = website_->ReserveDir(themes + QStringLiteral("\\TH"), 9999);
    if (reserved.Status != fmsDone || !IsPlainThemeNumber(reserved.Text))
        return failed;
    const QString number = reserved.Text;
    const QString newName = QStringLiteral("TH") + number;
    const QString target = themes + QLatin1Char('\\') + newName;
    bool ok = QDir(scratch.path()).rename(oldName, newName)
        && website_->ImportFolder(QDir(scratch.path()).filePath(newName), themes).Status == fmsDone;
    if (ok && number != oldNumber) {
        for (const char* extension : {".xml", ".jpg"}) {
            const QString from = target + QLatin1Char('\\') + oldName + QLatin1String(extension);
            if (website_->FileExists(from))
                ok = website_->Rename(from, target + QLatin1Char('\\') + newName + QLatin1String(extension)).Status
                        == fmsDone
                    && ok;
        }
    }
    if (!ok) {
        // A half-copied theme is taken back rather than left to be worn.
        website_->DeleteDir(target, true);
        return failed;
    }
    return number;
}

void TMainForm::ChooseTheme()
{
    if (!themeEditing_)
        return;
    page_->SaveActiveBlock();
    TThemeEditorContext context = themeContext(page_->ThemeID);
    const bool ok = themeEditing_->RunThemeBrowser(context);
    keepThemeFolders(context);
    if (!ok)
        return;
    const QString path = context.SelectedFileName;
    QString chosen;
    if (context.ThemeSource == QStringLiteral("MyWebsite")) {
        chosen = numberOfDocument(path);
    } else if (context.ThemeSource == QStringLiteral("MyComputer")) {
        TThemePackage package;
        if (package.Open(path))
            chosen = ImportTheme(&package.Files(), QStringLiteral("\\TH") + package.ThemeNumber(),
                                 package.ThemeNumber());
        else
            ShowMessageText(QStringLiteral("Failed to open theme file: ") + path);
    } else if (context.ThemeSource == QStringLiteral("Clipart")) {
        const QString number = numberOfDocument(path);
        if (!number.isEmpty())
            chosen = ImportTheme(&IFileManagerMain, folderOf(path), number);
    }
    // A theme that could not be had leaves the website's theme as it was.
    if (chosen.isEmpty() || chosen == QStringLiteral("-1"))
        return;
    page_->ThemeID = chosen;
    ApplyTheme();
    MarkThemeModified();
    ThemeModified = true;
    UpdatePublishButton();
    SaveProfile();
    grid_->viewport()->update();
}

void TMainForm::ManageThemes()
{
    if (!themeEditing_)
        return;
    page_->SaveActiveBlock();
    TThemeEditorContext context = themeContext(page_->ThemeID);
    themeEditing_->RunThemeManagement(context);
    keepThemeFolders(context);
}

} // namespace kavro
