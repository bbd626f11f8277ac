#include "platform/app/SpecialFolders.h"

#include "base/Exception.h"

#include <QDir>
#include <QStandardPaths>

namespace kavro {

QString GetSpecialFolderPath(int folder, bool asPath)
{
    QStandardPaths::StandardLocation location;
    switch (folder) {
    case CSIDL_PERSONAL: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_APPDATA: location = QStandardPaths::AppDataLocation; break;
    case CSIDL_LOCAL_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    case CSIDL_MYPICTURES: location = QStandardPaths::PicturesLocation; break;
    default: location = QStandardPaths::DesktopLocation; break;
    }
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) {
        location = QStandardPaths::DesktopLocation;
        path = QStandardPaths::writableLocation(location);
        if (path.isEmpty())
            throw EFileError("GetSpecialFolderPath - The desktop folder cannot be found.");
    }
    if (!asPath)
        return QStandardPaths::displayName(location);
    path = QDir::cleanPath(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace kavro
