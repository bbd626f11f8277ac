/*
 * Implements the website file helpers: an extension test, a free-name search, a folder write
 * probe, and the mapping from disk checks and file-layer failures to TWebsiteOpenFailure values
 * and their messages. CheckWebsiteFileOnDisk runs first; only on wofNone is the container tried,
 * and ContainerOpenFailure explains a failure there. AcceptChosenFolder wraps the write probe for
 * a folder picked in a browser.
 */
#include "editor/FileNaming.h"

#include "store/FileLayerDisk.h"
#include "store/SingleFileSystem.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace kavro {

bool IsWebsiteFilePath(const QString& path)
{
    const QString ext = QString::fromLatin1(WebsiteFileExtension);
    // Strictly longer, so a bare ".qrz" is refused; for "a.QrZ" (5 characters) right(4) gives
    // ".QrZ", which lowercases to a match.
    return path.size() > ext.size() && path.right(ext.size()).toLower() == ext;
}

QString FreeWebsiteFileName(const QString& folder, const QString& name)
{
    const QString ext = QString::fromLatin1(WebsiteFileExtension);
    QString candidate = name;
    // n starts at 1, so with "Site.qrz" and "Site (1).qrz" both taken the result is folder + "Site
    // (2).qrz"; the loop ends only at a name that does not exist.
    for (int n = 1; QFileInfo::exists(folder + candidate + ext); ++n)
        candidate = name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    return folder + candidate + ext;
}

bool CanWriteToFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString path = dir + QStringLiteral("kavro_deleteme_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    QFile file(path);
    // NewOnly makes the open fail instead of truncating a file that already has this name, so the
    // remove below only ever deletes the file just created.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    file.remove();
    return true;
}

TWebsiteOpenFailure CheckWebsiteFileOnDisk(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return wofMissing;
    if (!file.isFile() || !IsWebsiteFilePath(path))
        return wofNotWebsite;
    // The website is edited in place: it has to be writable as well.
    if (!file.isReadable() || !file.isWritable())
        return wofNoPermission;
    if (file.size() == 0)
        return wofEmpty;
    return wofNone;
}

TWebsiteOpenFailure ContainerOpenFailure(const QString& path, TContainerOpenFailure failure)
{
    // A file another program holds is sound as far as anyone knows: told
    // it is damaged, the user might delete it.
    if (failure == TContainerOpenFailure::InUse)
        return wofInUse;
    // Nor is one the disk would not read: a bad sector, a failing cable.
    if (failure == TContainerOpenFailure::Unreadable)
        return wofUnreadable;
    // A throw here means even the header could not be read, which falls through to wofDamaged like
    // any other unexplained failure.
    try {
        if (IsSingleFileEncrypted(LocalPath(path)))
            return wofPasswordProtected;
    } catch (const std::exception&) {
        // Not even its header can be read.
    }
    return wofDamaged;
}

QString WebsiteOpenFailureMessage(const QString& path, TWebsiteOpenFailure failure)
{
    const QString file = QStringLiteral("The website file \"") + path + QStringLiteral("\" cannot be opened");
    switch (failure) {
    case wofMissing:
        return file + QStringLiteral(": it does not exist.");
    case wofNotWebsite:
        return file + QStringLiteral(": it is not a Kavro website file (.qrz).");
    case wofNoPermission:
        return file + QStringLiteral(": you have no permission to read and write it.");
    case wofEmpty:
        return file + QStringLiteral(": the file is empty.");
    case wofDamaged:
        return file + QStringLiteral(": the file is damaged or is not a Kavro website file.");
    case wofInUse:
        return file + QStringLiteral(": it is in use by another program.");
    case wofUnreadable:
        return file + QStringLiteral(": the disk could not read it. Nothing in it was changed.");
    case wofPasswordProtected:
        return file + QStringLiteral(": it is protected by a password.");
    case wofNoWebsiteInside:
        return file + QStringLiteral(": the file holds no website.");
    case wofNone:
        break;
    }
    // Reached for wofNone and for any value outside the listed cases: the bare sentence, closed
    // with a period.
    return file + QLatin1Char('.');
}

QString AcceptChosenFolder(const std::optional<QString>& chosen, bool& refused)
{
    refused = false;
    // A cancelled browser gives an empty result with refused false, which callers tell apart from
    // a folder that failed the test.
    if (!chosen)
        return {};
    QString folder = *chosen;
    // A non-empty folder that is returned always ends in a separator; an empty string goes on to
    // the probe, which fails it, so refused is set.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool writable = CanWriteToFolder(folder);
    QApplication::restoreOverrideCursor();
    if (!writable) {
        refused = true;
        return {};
    }
    return folder;
}

} // namespace kavro
