#include "publish/DiskSiteFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

TDiskSiteFolder::TDiskSiteFolder(const QString& folder, const QString& shownAs)
    : shownAs_(shownAs.isEmpty() ? folder : shownAs)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0777) == 0)
        fd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

TDiskSiteFolder::~TDiskSiteFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TDiskSiteFolder::Write(const QString& relative, const QByteArray& bytes) const
{
    if (fd_ < 0)
        return false;
    QByteArray name = QFile::encodeName(relative);
    const qsizetype separator = name.indexOf('\\');
    if (separator >= 0) {
        name[separator] = '/';
        // Each page has a folder of its own, made by whichever of its files
        // comes first.
        if (::mkdirat(fd_, name.left(separator).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    const int file = ::openat(fd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= n;
    }
    // A file the disk refused half-way is not left behind.
    const bool whole = ::close(file) == 0 && left == 0;
    if (!whole)
        ::unlinkat(fd_, name.constData(), 0);
    return whole;
}

QString TDiskSiteFolder::PathOf(const QString& relative) const
{
    QString path = relative;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::toNativeSeparators(QDir(shownAs_).filePath(path));
}

} // namespace kavro
