#include "model/ThemeImport.h"

#include "store/IFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kavro {

namespace {

const QString kFailed = QStringLiteral("-1");

// The last name of a store path: "\ClipartThemes\TH1\" -> "TH1".
QString lastName(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

QString ImportTheme(TIFileManager* source, const QString& folder, TIFileManager& website,
                    const QString& websiteID)
{
    if (!source || folder.isEmpty() || websiteID.isEmpty() || !source->DirExists(folder))
        return kFailed;
    const QString oldName = lastName(folder);
    if (!oldName.startsWith(QLatin1String("TH"), Qt::CaseInsensitive) || oldName.size() < 3)
        return kFailed;

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return kFailed;
    const QString exported = QDir(scratch.path()).filePath(oldName);
    if (source->ExportFolder(folder, scratch.path()).Status != fmsDone || !QFileInfo(exported).isDir())
        return kFailed;
    const QString oldDocument = QDir(exported).filePath(oldName + QStringLiteral(".xml"));
    const QString oldBanner = QDir(exported).filePath(oldName + QStringLiteral(".jpg"));
    if (!QFileInfo(oldDocument).isFile() || !QFileInfo(oldBanner).isFile())
        return kFailed;

    const QString themes = QStringLiteral("\\Website") + websiteID + QStringLiteral("\\Themes");
    const TIFileMessage reserved = website.ReserveDir(themes + QStringLiteral("\\TH"), 9999);
    if (reserved.Status != fmsDone || reserved.Text.isEmpty())
        return kFailed;
    const QString newNumber = reserved.Text;
    const QString newName = QStringLiteral("TH") + newNumber;
    const QString newFolder = themes + QLatin1Char('\\') + newName;

    // From here on a failure takes the reserved folder away again.
    auto fail = [&] {
        website.DeleteDir(newFolder, true);
        return kFailed;
    };
    const QString renamed = QDir(scratch.path()).filePath(newName);
    if (newName != oldName) {
        if (!QDir(scratch.path()).rename(oldName, newName))
            return fail();
        // The document and the banner carry the theme's number.
        QDir dir(renamed);
        if (!dir.rename(oldName + QStringLiteral(".xml"), newName + QStringLiteral(".xml"))
            || !dir.rename(oldName + QStringLiteral(".jpg"), newName + QStringLiteral(".jpg")))
            return fail();
    }
    if (website.ImportFolder(renamed, themes).Status != fmsDone
        || !website.FileExists(newFolder + QLatin1Char('\\') + newName + QStringLiteral(".xml"))
        || !website.FileExists(newFolder + QLatin1Char('\\') + newName + QStringLiteral(".jpg")))
        return fail();
    return newNumber;
}

} // namespace kavro
