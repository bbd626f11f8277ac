/*
 * Writes a website's files into a new folder on the local disk. The constructor creates the folder
 * and keeps a descriptor open on it, Write creates each file relative to that descriptor, and
 * PathOf gives the path shown to the user. A failed write is put into plain words by refusal and
 * its partial file is removed; DiskRefusalWords gives words for other disk errors.
 */
#include "publish/DiskSiteFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

// Why the disk refused a write, as the user reads it.
QString refusal(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case EROFS: return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM: return QStringLiteral("there is no permission to write there");
    case EEXIST: return QStringLiteral("a file of that name is already there");
    case EFBIG: return QStringLiteral("the file is larger than the disk allows");
    // Zero stands for a write that took no bytes without reporting an error.
    case 0: return QStringLiteral("the disk did not take it whole");
    default: return QString::fromLocal8Bit(std::strerror(error)).toLower();
    }
}

} // namespace

TDiskSiteFolder::TDiskSiteFolder(const QString& folder, const QString& shownAs)
    : shownAs_(shownAs.isEmpty() ? folder : shownAs)
{
    const QByteArray path = QFile::encodeName(folder);
    // The folder is opened only when this call created it, and O_NOFOLLOW refuses a link at that
    // path. Otherwise the errno of whichever call failed is kept.
    if (::mkdir(path.constData(), 0777) == 0)
        fd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        error_ = errno;
}

TDiskSiteFolder::~TDiskSiteFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TDiskSiteFolder::Write(const QString& relative, const QByteArray& bytes, QString* why) const
{
    const auto refused = [why](int error) {
        if (why)
            *why = refusal(error);
        return false;
    };
    if (fd_ < 0)
        return refused(ENOENT);
    QByteArray name = QFile::encodeName(relative);
    // The first backslash splits a page's folder from the file name: "page\index.html" makes
    // folder "page" and writes file "page/index.html".
    const qsizetype separator = name.indexOf('\\');
    if (separator >= 0) {
        name[separator] = '/';
        // Each page has a folder of its own, made by whichever of its files
        // comes first.
        if (::mkdirat(fd_, name.left(separator).constData(), 0777) != 0 && errno != EEXIST)
            return refused(errno);
    }
    // O_EXCL makes an existing file a failure instead of overwriting it, and O_NOFOLLOW refuses a
    // link in its place.
    const int file = ::openat(fd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0)
        return refused(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    // A short write continues from where it stopped, and an interrupted one is retried. A write
    // that takes zero bytes ends the loop with error 0.
    while (left > 0) {
        const ssize_t n = ::write(file, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        data += n;
        left -= n;
    }
    // A close that fails after every byte was written still counts as a failure: left becomes -1,
    // so the file is removed.
    if (::close(file) != 0 && left == 0) {
        error = errno;
        left = -1;
    }
    // A file the disk refused half-way is not left behind.
    if (left == 0)
        return true;
    ::unlinkat(fd_, name.constData(), 0);
    return refused(error);
}

QString DiskRefusalWords(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("something of that name is already there");
    case EACCES:
    case EPERM:
        return QStringLiteral("there is no permission to write there");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case ELOOP:
        return QStringLiteral("links on the way lead round in a circle");
    case ENOENT:
        return QStringLiteral("a folder on the way is missing, or a link on the way leads nowhere");
    case ENOTDIR:
        return QStringLiteral("something on the way is not a folder");
    case ENAMETOOLONG:
        return QStringLiteral("the path is too long");
    default: {
        QString words = QString::fromLocal8Bit(std::strerror(error));
        // Only the first letter is lowered, whereas refusal lowers the whole message.
        if (!words.isEmpty())
            words[0] = words[0].toLower();
        return words;
    }
    }
}

QString TDiskSiteFolder::PathOf(const QString& relative) const
{
    QString path = relative;
    // "page\index.html" under a folder shown as /s gives /s/page/index.html, in the platform's
    // separators.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::toNativeSeparators(QDir(shownAs_).filePath(path));
}

} // namespace kavro
