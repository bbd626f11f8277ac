/*
 * Resolves the data container's path. A non-empty environment variable wins at once. Otherwise it
 * uses the file in the writable data folder, or the program folder when none is reported, seeded
 * from the program's copy when missing.
 */
#include "editor/DataContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavro {

QString PrepareDataContainer(const QString& programFolder)
{
    const QString forced = qEnvironmentVariable(DataContainerVariable);
    if (!forced.isEmpty())
        return forced;

    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = programFolder;
    const QString target = QDir(folder).filePath(QString::fromLatin1(DataContainerName));
    if (QFileInfo::exists(target))
        return target;

    const QString shipped = QDir(programFolder).filePath(QString::fromLatin1(DataContainerName));
    // If the shipped copy is absent, the folder cannot be made, or the copy or rename fails, the
    // same target path is still returned with no file there.
    if (QFileInfo(shipped).isFile() && QDir().mkpath(folder)) {
        // Copied under another name first, so that an interrupted copy is
        // never taken for the container at the next start.
        const QString partial = target + QStringLiteral(".part");
        QFile::remove(partial);
        if (QFile::copy(shipped, partial)) {
            QFile(partial).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            if (!QFile::rename(partial, target))
                QFile::remove(partial);
        }
    }
    return target;
}

} // namespace kavro
