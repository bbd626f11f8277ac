/*
 * Keeps generated files in a hash keyed by relative name, with one list of names in first-add
 * order and one of page folders. A file's bytes stay in memory while the running total fits the
 * budget. Otherwise they are appended with pwrite at spillEnd_ in one lazily made temporary file,
 * and Read fetches them back with pread at the recorded offset. inMemory_ and onDisk_ count only
 * the bytes of each name's current file.
 */
#include "publish/GeneratedSite.h"

#include "publish/DiskSiteFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryFile>

#include <cerrno>

#include <unistd.h>

namespace kavro {

TGeneratedSite::TGeneratedSite(qsizetype memoryBudget)
    : budget_(memoryBudget)
{
}

TGeneratedSite::~TGeneratedSite() = default;

QByteArray TGeneratedSite::DocumentPrint(const QByteArray& document)
{
    // A 32-byte SHA-256 digest of the document's bytes, so that equal documents give equal prints.
    return QCryptographicHash::hash(document, QCryptographicHash::Sha256);
}

void TGeneratedSite::Clear()
{
    order_.clear();
    folders_.clear();
    files_.clear();
    inMemory_ = 0;
    onDisk_ = 0;
    pages_.clear();
    Complete = false;
    LeftOut.clear();
    ThemeID.clear();
    // Destroying the QTemporaryFile removes it from disk, since auto-remove is on by default.
    spill_.reset();
    spillEnd_ = 0;
}

bool TGeneratedSite::Add(const QString& relative, QByteArray bytes, QString* why)
{
    // A refusal drops the name entirely. If a replacement fails, no file of that name is left, not
    // even the earlier one, whose size was already taken off the counters.
    const auto refused = [&](const QString& words) {
        files_.remove(relative);
        order_.removeOne(relative);
        if (why)
            *why = words;
        return false;
    };
    // A replaced file keeps its first position in order_ and its folder entry; only its size
    // leaves the counters.
    if (const auto there = files_.constFind(relative); there != files_.cend()) {
        // The last of two files of one name is the one the site has; the
        // bytes of the first stay unused where they are on disk.
        if (there->Bytes)
            inMemory_ -= there->Bytes->size();
        else
            onDisk_ -= there->Size;
    } else {
        order_.append(relative);
        const qsizetype separator = relative.indexOf(QLatin1Char('\\'));
        // The folder is only added for a separator past the first character: "7\4711.jpg" gives 1
        // and folder "7", while a plain name gives -1 and adds none.
        if (separator > 0 && !folders_.contains(relative.left(separator)))
            folders_.append(relative.left(separator));
    }
    File& file = files_[relative];
    file.Size = bytes.size();
    // The budget is checked per file. With 64 MB allowed and 60 MB held, a 5 MB file goes to disk,
    // but a 3 MB file after it still fits in memory (63 MB).
    if (inMemory_ + bytes.size() <= budget_) {
        inMemory_ += bytes.size();
        file.Bytes = std::move(bytes);
        return true;
    }
    file.Bytes.reset();
    if (!spill_) {
        // The spill file is made only on the first file past the budget; QTemporaryFile fills in
        // the XXXXXX.
        spill_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kavro-publish-XXXXXX"));
        if (!spill_->open()) {
            const QString error = spill_->errorString();
            spill_.reset();
            return refused(QStringLiteral("no file can be made in ") + QDir::toNativeSeparators(QDir::tempPath())
                           + QStringLiteral(" (") + error + QLatin1Char(')'));
        }
        spillEnd_ = 0;
    }
    // Written past Qt's buffer, at the end of what is there.
    const int fd = spill_->handle();
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    qint64 at = spillEnd_;
    while (left > 0) {
        // pwrite writes at an explicit offset without moving the file position. An interrupted
        // call is retried, and a zero-byte write is reported as a full disk.
        const ssize_t n = ::pwrite(fd, data, size_t(left), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return refused(QStringLiteral("it could not be kept in ") + QDir::toNativeSeparators(spill_->fileName())
                           + QStringLiteral(": ") + DiskRefusalWords(n < 0 ? errno : ENOSPC));
        data += n;
        left -= n;
        at += n;
    }
    // The offset is set only after a whole write. On failure spillEnd_ is unchanged, so the next
    // file overwrites the partial bytes.
    file.Offset = spillEnd_;
    spillEnd_ = at;
    onDisk_ += file.Size;
    return true;
}

bool TGeneratedSite::Read(const QString& relative, QByteArray& bytes, QString* why) const
{
    const auto file = files_.constFind(relative);
    if (file == files_.cend()) {
        if (why)
            *why = QStringLiteral("it was not generated");
        return false;
    }
    if (file->Bytes) {
        bytes = *file->Bytes;
        return true;
    }
    // Never more than was written.
    bytes.resize(qsizetype(file->Size));
    // A file without in-memory bytes was always written to the spill file, since a failed write
    // removes its entry, so spill_ exists here.
    const int fd = spill_->handle();
    char* data = bytes.data();
    qint64 left = file->Size;
    qint64 at = file->Offset;
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::pread(fd, data, size_t(left), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero read means the file ended before Size bytes were read; error stays 0 and the
            // message names no cause.
            error = n < 0 ? errno : 0;
            break;
        }
        data += n;
        left -= n;
        at += n;
    }
    if (left == 0)
        return true;
    bytes.clear();
    if (why)
        *why = QStringLiteral("it is no longer whole in ") + QDir::toNativeSeparators(spill_->fileName())
            + (error ? QStringLiteral(": ") + DiskRefusalWords(error) : QString());
    return false;
}

QString TGeneratedSite::PathOf(const QString& relative)
{
    QString path = relative;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TGeneratedSite::SpillFile() const
{
    return spill_ ? spill_->fileName() : QString();
}

} // namespace kavro
