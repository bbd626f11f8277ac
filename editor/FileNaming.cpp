#include "editor/FileNaming.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace kavro {

bool IsWebsiteFilePath(const QString& path)
{
    const QString ext = QString::fromLatin1(WebsiteFileExtension);
    return path.size() > ext.size() && path.right(ext.size()).toLower() == ext;
}

QString FreeWebsiteFileName(const QString& folder, const QString& name)
{
    const QString ext = QString::fromLatin1(WebsiteFileExtension);
    QString candidate = name;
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    file.remove();
    return true;
}

} // namespace kavro
