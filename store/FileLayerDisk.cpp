/*
 * Performs the file layer's work on the local disk: it maps store paths under a folder, tests for
 * entries, reads and writes whole files, copies, moves, deletes and lists folders. Reads, writes
 * and copies that fail raise EFileError through RaiseFileError with the action and the path, while
 * the existence, move and delete calls return false. A write goes through NewSFSPart to a passing
 * name beside the target and is renamed over it only once complete. A listing takes each entry's
 * status with lstat, so a link shows as itself, and builds the search-record fields with
 * DiskAttributes and UnixTimeToDosDateTime.
 */
#include "store/FileLayerDisk.h"

#include "base/Exception.h"
#include "store/DiskFiles.h"
#include "store/PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

// Attribute bits 2, 4, 8 and 16. A listed entry with any of them outside AttrMask is dropped.
// Read-only (1) and archive (32) never filter an entry.
constexpr int32_t faKindBits = 0x1E; // hidden, system, volume label, folder

[[noreturn]] void RaiseFileError(const QString& What, const QString& Path)
{
    throw EFileError((What + QStringLiteral(" \"") + Path + QStringLiteral("\".")).toStdString());
}

} // namespace

// Example: Folder "/home/u/" and Path "a\.\b\..\c" give names [a, c] and "/home/u/a/c". A Path of
// "..\x" meets ".." with no names yet, so it gives nullopt.
std::optional<QString> DiskPathUnder(const QString& Folder, const QString& Path)
{
    // An empty folder means no folder to stay inside, so no climb check is made.
    if (Folder.isEmpty())
        return Path;
    QString base = Folder;
    // The working folder's trailing separator may be written either way.
    if (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))))
        base.chop(1);
    QString separated = Path;
    separated.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList names;
    // Leading and repeated separators are dropped, so "\a" is taken as "a" under the folder, never
    // as an absolute path.
    for (const QString& name : separated.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QStringLiteral("."))
            continue;
        if (name == QStringLiteral("..")) {
            if (names.isEmpty())
                return std::nullopt;
            names.removeLast();
            continue;
        }
        names.append(name);
    }
    // The size check above leaves a root "/" whole. Clearing it here gives "/a" rather than "//a".
    if (base == QStringLiteral("/"))
        base.clear();
    // With no names left, the result is the folder with one "/" after it.
    QString path = base + QLatin1Char('/') + names.join(QLatin1Char('/'));
    // A trailing separator still says "inside this folder" (a search mask).
    if (!names.isEmpty() && separated.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString DiskChild(const QString& Folder, const QString& Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

std::string LocalPath(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

QString DiskFolderOf(const QString& Path)
{
    // "/x" gives "/", and "x" gives "".
    qsizetype sep = Path.lastIndexOf(QLatin1Char('/'));
    if (sep < 0)
        return QString();
    return sep == 0 ? QStringLiteral("/") : Path.left(sep);
}

bool DiskFileExists(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isFile();
}

bool DiskDirExists(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

bool DiskEntryExists(const QString& Path)
{
    struct stat st;
    // lstat does not follow a link, so a link whose target is gone still counts as an entry.
    return !Path.isEmpty() && ::lstat(LocalPath(Path).c_str(), &st) == 0;
}

bool DiskIsSymLink(const QString& Path)
{
    struct stat st;
    return !Path.isEmpty() && ::lstat(LocalPath(Path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ForceDiskDirectories(const QString& Folder)
{
    if (Folder.isEmpty())
        return false;
    // The result of mkpath is not used. The isDir test decides, so a folder that already existed
    // also gives true.
    QDir().mkpath(Folder);
    return QFileInfo(Folder).isDir();
}

std::vector<uint8_t> ReadDiskFile(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(QStringLiteral("Cannot open file"), file.fileName());
    QByteArray bytes = file.readAll();
    // readAll reports no failure itself, so the device's error is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(QStringLiteral("Cannot read file"), file.fileName());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::optional<std::vector<uint8_t>> ReadDiskFileUpTo(const QString& Path, int64_t MaxBytes)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(QStringLiteral("Cannot open file"), file.fileName());
    // This early test reads nothing when the reported size is already over the limit.
    if (file.size() > MaxBytes)
        return std::nullopt;
    // The size a file shows is not what a pipe or a growing file gives: the
    // bytes are counted as they come, and one byte of room more than the
    // size shown tells a file that grew.
    std::vector<uint8_t> bytes(size_t(file.size()) + 1);
    int64_t done = 0;
    for (;;) {
        if (done == int64_t(bytes.size())) {
            if (done > MaxBytes)
                return std::nullopt;
            // Example: the shown size is 10 and MaxBytes is 100. The buffer is 11 bytes; if 11
            // bytes arrive, it grows to min(11*2+65536, 101) = 101. A full 101 bytes then fails
            // the test above. The INT64_MAX guard keeps MaxBytes + 1 from overflowing.
            bytes.resize(size_t(std::min(done * 2 + 65536, MaxBytes < INT64_MAX ? MaxBytes + 1 : MaxBytes)));
        }
        const qint64 n = file.read(reinterpret_cast<char*>(bytes.data() + done), qint64(bytes.size()) - done);
        if (n < 0)
            RaiseFileError(QStringLiteral("Cannot read file"), file.fileName());
        if (n == 0)
            break;
        done += n;
    }
    if (done > MaxBytes)
        return std::nullopt;
    bytes.resize(size_t(done));
    return bytes;
}

void WriteDiskFile(const QString& Path, const std::vector<uint8_t>& Bytes)
{
    const QString& path = Path;
    QString folder = DiskFolderOf(path);
    if (!folder.isEmpty())
        ForceDiskDirectories(folder);
    const std::string target = LocalPath(path);
    // A file the user made read-only keeps what it holds.
    struct stat old{};
    // stat follows a link, so the mode kept and checked is that of the link's target.
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !(old.st_mode & S_IWUSR))
        RaiseFileError(QStringLiteral("Cannot write read-only file"), path);
    // Written whole under a passing name beside the target, which it
    // replaces only once complete. It goes through the part files' seam, so
    // that a disk that fails fails the disk folder's files as it fails a
    // container's.
    static std::atomic<unsigned> passings{0};
    const size_t slash = target.rfind('/');
    const std::string place = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The process id and a per-process counter keep two writes, in this process or another, from
    // sharing a passing name.
    const std::string prefix = ".kavro-" + std::to_string(::getpid()) + "-" + std::to_string(passings++) + "-";
    std::string base = target.substr(place.size());
    // Example: with a 20-character prefix and a 250-byte name, the name's first 15 bytes are cut
    // so the element fits NAME_MAX.
    if (prefix.size() + base.size() > NAME_MAX)
        base.erase(0, prefix.size() + base.size() - NAME_MAX);
    const std::string passing = place + prefix + base;
    bool written = false;
    {
        std::unique_ptr<TSFSAbstractFile> file = NewSFSPart(passing, false, true, false);
        if (file->Open(true)) {
            const int64_t size = int64_t(Bytes.size());
            written = file->Write(Bytes.data(), size) == size;
            file->Close();
        }
    }
    if (written && existed)
        written = ::chmod(passing.c_str(), old.st_mode & 07777) == 0;
    if (written)
        written = ::rename(passing.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(passing.c_str());
        RaiseFileError(QStringLiteral("Cannot write file"), path);
    }
}

void CopyDiskFile(const QString& Source, const QString& Target)
{
    const QString& source = Source;
    const QString& target = Target;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        RaiseFileError(QStringLiteral("Cannot open file"), source);
    // QSaveFile writes beside the target and replaces it only on commit, so a throw before commit
    // leaves the target unchanged.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        RaiseFileError(QStringLiteral("Cannot create file"), target);
    QByteArray chunk;
    do {
        chunk = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError)
            RaiseFileError(QStringLiteral("Cannot read file"), source);
        if (out.write(chunk) != chunk.size())
            RaiseFileError(QStringLiteral("Cannot write file"), target);
    } while (!chunk.isEmpty());
    if (!out.commit())
        RaiseFileError(QStringLiteral("Cannot write file"), target);

    // The copy keeps the source's time, and its read-only bit after that.
    std::error_code ec;
    const std::filesystem::path from(LocalPath(source)), to(LocalPath(target));
    auto time = std::filesystem::last_write_time(from, ec);
    if (!ec)
        std::filesystem::last_write_time(to, time, ec);
    auto status = std::filesystem::status(from, ec);
    if (!ec)
        std::filesystem::permissions(to, status.permissions(), ec);
}

bool MoveDiskEntry(const QString& OldPath, const QString& NewPath)
{
    std::string from = LocalPath(OldPath);
    std::string to = LocalPath(NewPath);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a file system that rejects the flag reaches the fallback. Any other failure, such as an
    // existing target, returns false.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace form: test, then move.
    struct stat st;
    // lstat counts a dangling link at the target as taken.
    if (::lstat(to.c_str(), &st) == 0)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteDiskFile(const QString& Path)
{
    return !Path.isEmpty() && ::unlink(LocalPath(Path).c_str()) == 0;
}

bool RemoveDiskDir(const QString& Path)
{
    return !Path.isEmpty() && ::rmdir(LocalPath(Path).c_str()) == 0;
}

bool MatchesDiskPattern(const QString& Name, const QString& Pattern)
{
    // These two patterns match any name, even one without a dot, which "a*.*" would not.
    if (Pattern == QStringLiteral("*.*") || Pattern == QStringLiteral("*"))
        return true;
    auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    // starP and starN remember the last "*" and the name position it was tried at. A mismatch
    // retries with that star taking one more character. Example: "ab.c" against "*.c" skips "a"
    // and "b", then matches ".c".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < Name.size()) {
        if (p < Pattern.size() && Pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < Pattern.size() && (Pattern[p] == QLatin1Char('?') || same(Pattern[p], Name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars may match an empty end of the name.
    while (p < Pattern.size() && Pattern[p] == QLatin1Char('*'))
        ++p;
    return p == Pattern.size();
}

std::vector<TLayerDiskEntry> ListDiskFolder(const QString& Mask, int32_t AttrMask)
{
    const QString& mask = Mask;
    qsizetype sep = mask.lastIndexOf(QLatin1Char('/'));
    // A mask with no "/" lists the working folder; otherwise the folder keeps its slash, so "/x"
    // lists "/".
    QString folder = sep < 0 ? QStringLiteral(".") : mask.left(sep + 1);
    QString pattern = mask.mid(sep + 1);
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.*");

    std::vector<TLayerDiskEntry> entries;
    QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return entries;
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        struct stat st;
        std::string name = QFile::encodeName(info.fileName()).toStdString();
        // An entry that vanished between the listing and lstat is skipped.
        if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0)
            continue;
        TLayerDiskEntry entry;
        entry.Name = info.fileName();
        entry.Attr = DiskAttributes(st, name);
        if ((entry.Attr & faKindBits & ~AttrMask) != 0 || !MatchesDiskPattern(entry.Name, pattern))
            continue;
        // Only the low 32 bits are kept: a 5368709120-byte file reports 1073741824.
        entry.Size = S_ISDIR(st.st_mode) ? 0 : int32_t(uint32_t(uint64_t(st.st_size)));
        uint32_t dos = 0;
        // A time outside the DOS range is given as 0.
        entry.Time = UnixTimeToDosDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, dos) ? int32_t(dos) : 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace kavro
