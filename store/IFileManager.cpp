#include "store/IFileManager.h"

#include "base/Stream.h"
#include "base/Win1252.h"
#include "store/ClosingCompactions.h"
#include "store/Compaction.h"
#include "store/CompressedFileFormat.h"
#include "store/FileLayerDisk.h"
#include "store/PageFileManager.h"
#include "store/PartFile.h"
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>

namespace kavro {

struct TIFileSearchRec::DiskListing {
    std::vector<TLayerDiskEntry> Entries;
    size_t Next = 0;
};

struct TIFileSearchRec::ContainerListing {
    std::string Mask;
    int32_t AttrMask = 0;
    const TSingleFileSystem* Container = nullptr;
    uint64_t Generation = 0;  // of the engine the search lives in
    std::set<std::string> Given;
};

namespace {

constexpr int32_t faDirectory = 16;
constexpr int32_t faAnyFile = 63;

const QString kExported = QStringLiteral(" files were(was) exported successfully.");
const QString kWasNotFound = QStringLiteral(" was not found.");
const QString kFailedToLocate = QStringLiteral("Failed to locate ");
const QString kFailedToReserve = QString::fromLatin1(kReserveFailed);

// A store path with no Windows-1252 form; refused before the engine sees it.
class ENameRefused : public Exception {
public:
    using Exception::Exception;
};

// A store path that would climb out of the working folder.
class EPathOutside : public Exception {
public:
    using Exception::Exception;
};

// The engine refused a write; its LastError says why.
class EWriteRefused : public Exception {
public:
    using Exception::Exception;
};

// Why a write failed, as the user reads it after "could not be saved: ".
// The file is named as the user knows it, by its name on disk.
QString Quoted(const QString& DiskFile)
{
    return QLatin1Char('"') + QFileInfo(DiskFile).fileName() + QLatin1Char('"');
}
const QString kDiskIsFull = QStringLiteral("the disk is full");
QString MovedOrDeleted(const QString& DiskFile)
{
    return QStringLiteral("the file ") + Quoted(DiskFile) + QStringLiteral(" was moved or deleted");
}
QString FileIsReadOnly(const QString& DiskFile)
{
    return QStringLiteral("the file ") + Quoted(DiskFile) + QStringLiteral(" is read-only");
}
QString DiskIsReadOnly(const QString& DiskFile)
{
    return QStringLiteral("the disk holding ") + Quoted(DiskFile) + QStringLiteral(" is read-only");
}
QString NoPermission(const QString& DiskFile)
{
    return QStringLiteral("there is no permission to write to ") + Quoted(DiskFile);
}
QString FileIsDamaged(const QString& DiskFile)
{
    return QStringLiteral("the file ") + Quoted(DiskFile) + QStringLiteral(" is damaged");
}
QString CouldNotRead(const QString& DiskFile)
{
    return QStringLiteral("the disk could not read the file ") + Quoted(DiskFile);
}
QString NotWritten(const QString& DiskFile)
{
    return Quoted(DiskFile) + QStringLiteral(" could not be written to the disk");
}

// A new container is made under a passing name beside its own and takes its
// name only once its headers are on the disk: a program stopped while making
// it must leave no file under the website's name that no open accepts.
void MakeContainer(const std::string& Name)
{
    auto failed = [&](const std::string& why) {
        return EFileError("Cannot create file \"" + Name + "\". " + why);
    };
    // Hidden beside it and named as the program's scratch ("kavro-" and the
    // process's number, which keeps two programs apart), so that what a
    // killed program left is known for its own; the end of the name is kept,
    // which the callers' own scratch patterns look for.
    const size_t slash = Name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
    const std::string prefix = ".kavro-" + std::to_string(::getpid()) + "-";
    std::string base = Name.substr(folder.size());
    if (prefix.size() + base.size() > NAME_MAX)
        base.erase(0, prefix.size() + base.size() - NAME_MAX);
    const std::string passing = folder + prefix + base;
    try {
        // Closed, and so written through, at once.
        TSingleFileSystem made(passing, fmCreate, "", "", "", sfsNone);
    } catch (const std::exception& e) {
        ::unlink(passing.c_str());
        std::string why = e.what();
        for (size_t at = why.find(passing); at != std::string::npos; at = why.find(passing, at + Name.size()))
            why.replace(at, passing.size(), Name);
        throw EFileError(why);
    }
    // Never over a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, passing.c_str(), AT_FDCWD, Name.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        // Where the file system cannot rename so, a hard link does the same.
        if (error == EINVAL || error == ENOSYS)
            error = ::link(passing.c_str(), Name.c_str()) == 0 ? 0 : errno;
        ::unlink(passing.c_str());
        if (error != 0)
            throw failed(std::strerror(error));
    }
}

std::string ToSfs(const QString& Path)
{
    auto converted = ToWin1252(std::u16string_view(reinterpret_cast<const char16_t*>(Path.utf16()), size_t(Path.size())));
    if (!converted)
        throw ENameRefused("The name has no Windows-1252 form: " + Path.toStdString());
    return *converted;
}

QString FromSfs(const std::string& Name)
{
    std::u16string wide = FromWin1252(Name);
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

// The part of a store path before its last separator, without the separator.
std::string SfsFolderOf(const std::string& Path)
{
    size_t sep = Path.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : Path.substr(0, sep);
}

QString WithTrailing(const QString& Path, QChar Separator)
{
    if (Path.endsWith(QLatin1Char('\\')) || Path.endsWith(QLatin1Char('/')))
        return Path;
    return Path + Separator;
}

// Whether Inner is Outer or lies inside it; both end in a separator.
bool IsSameOrInside(QString Outer, QString Inner, Qt::CaseSensitivity Cs)
{
    Outer.replace(QLatin1Char('/'), QLatin1Char('\\'));
    Inner.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return Inner.startsWith(Outer, Cs);
}

// The walks below go from disk path to disk path: a name found on disk is
// joined to its folder as it is, so a backslash in it stays a character and
// every path they make lies inside the folder they started from.

// Empties and removes a disk folder; stops at the first entry that cannot go.
bool DeleteDiskTree(const QString& Folder)
{
    for (const TLayerDiskEntry& entry : ListDiskFolder(DiskChild(Folder, QStringLiteral("*")), faAnyFile)) {
        const QString inner = DiskChild(Folder, entry.Name);
        if (!((entry.Attr & faDirectory) ? DeleteDiskTree(inner) : DeleteDiskFile(inner)))
            return false;
    }
    return RemoveDiskDir(Folder);
}

// Copies a disk folder's contents into another, which is made with its
// parents. Every entry is tried; why the first that could not be copied
// failed, or "" when all were.
QString CopyDiskTree(const QString& Source, const QString& Target)
{
    QString missed;
    ForceDiskDirectories(Target);
    for (const TLayerDiskEntry& entry : ListDiskFolder(DiskChild(Source, QStringLiteral("*")), faAnyFile)) {
        const QString from = DiskChild(Source, entry.Name);
        const QString to = DiskChild(Target, entry.Name);
        try {
            QString inner;
            if (entry.Attr & faDirectory)
                inner = CopyDiskTree(from, to);
            else if (DiskFileExists(from))
                CopyDiskFile(from, to);
            if (missed.isEmpty())
                missed = inner;
        } catch (const Exception& e) {
            if (missed.isEmpty())
                missed = QString::fromStdString(e.what());
        }
    }
    return missed;
}

// What a failed export says instead of its count: the first entry that
// could not be exported and why.
QString ExportFailedText(const TSingleFileSystem& Sfs)
{
    if (Sfs.TransferProblems.empty())
        return QStringLiteral("Export failed.");
    const TSFSTransferProblem& first = Sfs.TransferProblems.front();
    return QStringLiteral("Export failed: ") + QString::fromUtf8(first.Name) + QStringLiteral(": ") +
           QString::fromUtf8(first.Reason) + QLatin1Char('.');
}

// What an export out of the container says: its count, or the first entry
// it could not write. An entry left out or a run cut short is no success.
TIFileMessage ExportOutcome(const TSingleFileSystem& Sfs, int Count)
{
    if (Sfs.TransferFailed)
        return {fmsFailed, ExportFailedText(Sfs)};
    return {fmsDone, QString::number(Count) + kExported};
}

TIFileMessage Failed(const QString& Text)
{
    return {fmsFailed, Text};
}

// A container entry found by a search, in the file layer's terms.
void TakeFound(TIFileSearchRec& Rec)
{
    Rec.Name = FromSfs(Rec.Container.Name);
    Rec.Size = Rec.Container.Size;
    Rec.Attr = Rec.Container.Attr;
    Rec.Time = Rec.Container.Time;
}

// The outermost folder of Folder (a container path) that does not exist yet.
std::string FirstMissingSfsFolder(TSingleFileSystem& Sfs, const std::string& Folder)
{
    for (size_t at = 0; at <= Folder.size(); ++at) {
        if (at < Folder.size() && Folder[at] != '\\' && Folder[at] != '/')
            continue;
        const std::string prefix = Folder.substr(0, at);
        if (!prefix.empty() && prefix.find_first_not_of("\\/") != std::string::npos &&
            !Sfs.DirectoryExists(prefix))
            return prefix;
    }
    return Folder;
}

// Removes Deepest and its parents up to and including Outermost while they
// are empty.
void RemoveEmptySfsFolders(TSingleFileSystem& Sfs, std::string Deepest, const std::string& Outermost)
{
    while (Deepest.size() >= Outermost.size()) {
        if (!Sfs.DirectoryExists(Deepest) || !Sfs.IsFolderEmpty(Deepest) || !Sfs.RemoveDir(Deepest))
            return;
        const size_t sep = Deepest.find_last_of("\\/");
        if (sep == std::string::npos)
            return;
        Deepest.resize(sep);
    }
}

QString FirstMissingDiskFolder(const QString& Folder)
{
    QString at = Folder;
    QString missing = Folder;
    while (!at.isEmpty() && !DiskDirExists(at)) {
        missing = at;
        const QString parent = DiskFolderOf(at);
        if (parent == at || parent.size() >= at.size())
            break;
        at = parent;
    }
    return missing;
}

void RemoveEmptyDiskFolders(QString Deepest, const QString& Outermost)
{
    while (Deepest.size() >= Outermost.size() && Deepest.startsWith(Outermost)) {
        if (!QDir().rmdir(Deepest))
            return;
        const QString parent = DiskFolderOf(Deepest);
        if (parent.size() >= Deepest.size())
            return;
        Deepest = parent;
    }
}

// The whole of a stored file of Size bytes, read a piece at a time: the
// buffer grows with what the file gives, never past Size, so a size the
// file names is not taken on trust before its bytes arrive.
std::vector<uint8_t> ReadWhole(TStream& File, int64_t Size)
{
    constexpr int64_t kPiece = 1048576;
    std::vector<uint8_t> bytes;
    int64_t done = 0;
    while (done < Size) {
        const int64_t n = std::min(kPiece, Size - done);
        if (int64_t(bytes.capacity()) < done + n)
            bytes.reserve(size_t(std::min(Size, std::max(done + n, int64_t(bytes.capacity()) * 2))));
        bytes.resize(size_t(done + n));
        File.ReadBuffer(bytes.data() + done, n);
        done += n;
    }
    return bytes;
}

// The process-wide generator behind fresh names, reseeded by every new file
// layer from the clock in seconds. File layers are made on more than one
// thread (theme packages are read away from the window), so it is used
// under a lock.
std::mt19937& SharedGenerator()
{
    static std::mt19937 generator(uint32_t(std::time(nullptr)));
    return generator;
}

std::mutex& GeneratorLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

TIFileManager::TIFileManager()
{
    std::lock_guard<std::mutex> guard(GeneratorLock());
    SharedGenerator().seed(uint32_t(std::time(nullptr)));
}

TIFileManager::~TIFileManager()
{
    if (FCompactOnClose)
        (void)CloseContainer();
}

void TIFileManager::FinishCompactions()
{
    kavro::FinishCompactions();
}

TIFileMessage TIFileManager::ZeroFreePages()
{
    if (!FSFS)
        return {};
    if (FRepairing)
        return RefusedWhileRepairing();
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    try {
        FSFS->ZeroFreePages();
    } catch (const std::exception& e) {
        const QString why = WriteFailure(&e, FSFSName, 0);
        return Failed(why.isEmpty() ? NotWritten(FSFSName) : why);
    }
    return {fmsDone, {}};
}

// The container's last writes (access times, and the pages given back
// since the last save reaching the free-space maps) are made here, where a
// failure can still be told; the engine's own close tries them once more
// and keeps quiet. What fails to reach the disk then costs access times and
// space, never a document: every save was written through when it was made.
TIFileMessage TIFileManager::CloseContainer()
{
    TIFileMessage result{fmsDone, {}};
    bool compact = false;
    if (FSFS) {
        try {
            FSFS->FlushFileBuffers(0);
            // Only the file this layer wrote, still at its name.
            compact = FCompactOnClose && !FSFS->ReadOnly && !FSFSPath.empty() && RefusedWrite().isEmpty() &&
                      WorthCompacting(MeasureSpace(*FSFS));
        } catch (const std::exception& e) {
            result.Status = fmsFailed;
            result.Text = QLatin1Char('"') + FSFSName +
                          QStringLiteral("\" was closed without its last changes (access times, space given back): ") +
                          QString::fromStdString(e.what());
        }
    }
    FSFS.reset();
    const std::string closed = FSFSPath;
    FSFSName.clear();
    FSFSPath.clear();
    if (compact)
        BeginCompaction(closed);
    return result;
}

// ---- The working store ----

void TIFileManager::SetWorkingDir(const QString& Folder)
{
    if (FRepairing)
        return;
    FJournal.Restart();
    try {
        // Switching to a folder reports nothing; a close's last writes are
        // access times and space, never a document.
        (void)CloseContainer();
        FWorkingDir = Folder.isEmpty() ? Folder : WithTrailing(Folder, QLatin1Char('/'));
    } catch (...) {
    }
}

QString TIFileManager::GetWorkingSFS() const
{
    return FSFS ? FSFSName : QString();
}

namespace {

// The identity of a file on disk and what shows a write to it.
struct TFileMark {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{};

    static std::optional<TFileMark> Of(const std::string& Name)
    {
        struct stat st{};
        if (::stat(Name.c_str(), &st) != 0)
            return std::nullopt;
        return TFileMark{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool SameFile(const TFileMark& Other) const { return Device == Other.Device && Inode == Other.Inode; }
    bool operator==(const TFileMark& Other) const
    {
        return SameFile(Other) && Size == Other.Size && Modified.tv_sec == Other.Modified.tv_sec
               && Modified.tv_nsec == Other.Modified.tv_nsec;
    }
};

struct TOpened {
    std::unique_ptr<TSingleFileSystem> Container;
    // The file as it stood once open.
    TFileMark Mark;
};

struct TOpening {
    QString File;
    std::future<TOpened> Result;
};

std::mutex openingMutex;
std::optional<TOpening> opening;

TOpened openOnWorker(const std::string& Name)
{
    TOpened opened;
    try {
        const std::optional<TFileMark> before = TFileMark::Of(Name);
        if (!before)
            return opened;
        auto sfs = std::make_unique<TSingleFileSystem>(Name, uint16_t(fmOpenReadWrite | fmShareExclusive), "", "", "",
                                                       sfsNone);
        // A file put in the name's place while it was opened is not the one
        // the container holds open.
        const std::optional<TFileMark> after = TFileMark::Of(Name);
        if (!after || !after->SameFile(*before))
            return opened;
        opened.Container = std::move(sfs);
        opened.Mark = *after;
    } catch (...) {
        // The usual open meets the same failure and reports it.
        opened.Container.reset();
    }
    return opened;
}

// The container BeginOpening opened for File, when it is still the file
// on disk; null otherwise. Waits for the worker.
std::unique_ptr<TSingleFileSystem> takeOpening(const QString& File)
{
    std::optional<TOpening> taken;
    {
        std::lock_guard lock(openingMutex);
        if (!opening || opening->File != File)
            return nullptr;
        taken = std::move(opening);
        opening.reset();
    }
    TOpened opened = taken->Result.get();
    if (!opened.Container)
        return nullptr;
    const std::optional<TFileMark> now = TFileMark::Of(LocalPath(File));
    if (!now || !(*now == opened.Mark))
        return nullptr;  // closed here, before the file is opened again
    return std::move(opened.Container);
}

} // namespace

void TIFileManager::BeginOpening(const QString& File)
{
    ForgetOpening();
    if (File.isEmpty())
        return;
    const std::string name = LocalPath(File);
    SettleCompaction(name);
    std::lock_guard lock(openingMutex);
    opening = TOpening{File, std::async(std::launch::async, [name] { return openOnWorker(name); })};
}

void TIFileManager::ForgetOpening()
{
    std::optional<TOpening> forgotten;
    {
        std::lock_guard lock(openingMutex);
        forgotten = std::move(opening);
        opening.reset();
    }
    // Waits for the worker, then closes what it opened.
    if (forgotten)
        forgotten->Result.get();
}

TIFileMessage TIFileManager::SetWorkingSFS(const QString& File)
{
    TIFileMessage result;
    if (FRepairing)
        return RefusedWhileRepairing();
    FJournal.Restart();
    FOpenFailure = TContainerOpenFailure::None;
    const uint64_t readErrors = DiskReadErrors();
    try {
        const TIFileMessage closed = CloseContainer();
        FWorkingDir.clear();
        if (File.isEmpty())
            return closed;
        // Until the container is open there is no store: a container that
        // cannot be opened must not send the writes meant for it to the disk.
        FWorkingDir = QStringLiteral("-");
        // The name is the system's own: a backslash in it is part of a name.
        const QString& diskName = File;
        // A compaction this program began when it closed the file ends first.
        SettleCompaction(LocalPath(QFileInfo(diskName).absoluteFilePath()));
        std::unique_ptr<TSingleFileSystem> sfs = takeOpening(File);
        if (!sfs) {
            if (!DiskFileExists(diskName))
                MakeContainer(LocalPath(diskName));
            sfs = std::make_unique<TSingleFileSystem>(LocalPath(diskName), uint16_t(fmOpenReadWrite | fmShareExclusive),
                                                      "", "", "", sfsNone);
        }
        sfs->SetInMemory(false);
        FSFS = std::move(sfs);
        FSFSName = File;
        FSFS->OnDiskFull = [this](TSingleFileSystem&) { FDiskFull = true; };
        FSFSPath = LocalPath(QFileInfo(diskName).absoluteFilePath());
        FWorkingDir.clear();
        result.Status = fmsDone;
    } catch (const std::exception& e) {
        FSFS.reset();
        result.Status = fmsFailed;
        result.Text = QString::fromStdString(e.what());
        FOpenFailure = dynamic_cast<const EFileInUse*>(&e) ? TContainerOpenFailure::InUse
                                                           : TContainerOpenFailure::Other;
        // What the disk would not read may be sound: it is not called damaged.
        if (DiskReadErrors() != readErrors) {
            FOpenFailure = TContainerOpenFailure::Unreadable;
            result.Text = CouldNotRead(File);
        }
    } catch (...) {
        FSFS.reset();
        result = Failed(WhyFailed(nullptr, File, false));
        FOpenFailure = TContainerOpenFailure::Other;
    }
    return result;
}

bool TIFileManager::ChangedSince(const TChangeMark& Mark, QStringList& Paths) const
{
    Paths.clear();
    return FSFS && FJournal.ChangedSince(Mark, Paths);
}

bool TIFileManager::Prints(const QStringList& Paths, std::vector<TFilePrint>& Prints) const
{
    Prints.assign(size_t(Paths.size()), TFilePrint{});
    if (!FSFS)
        return false;
    for (qsizetype i = 0; i < Paths.size(); ++i) {
        try {
            Prints[size_t(i)] = FSFS->FilePrint(ToSfs(Paths[i]));
        } catch (...) {
            // A name the container cannot hold names no document.
        }
    }
    return true;
}

QString TIFileManager::DiskPath(const QString& Path) const
{
    const std::optional<QString> path = DiskPathUnder(FWorkingDir, Path);
    if (!path)
        throw EPathOutside("The path leaves the working folder: " + Path.toStdString());
    return *path;
}

// ---- Documents ----

TIFileMessage TIFileManager::Save(TMemoryStream& Stream, const QString& Path, bool)
{
    TIFileMessage result;
    if (FRepairing)
        return RefusedWhileRepairing();
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    std::string made;      // the first container folder this save made
    QString madeOnDisk;    // the same on disk
    std::string deepest;
    QString deepestOnDisk;
    std::string passing;
    QString diskFile = FSFS ? FSFSName : QString();
    bool updating = false;
    FDiskFull = false;
    FReadErrors = DiskReadErrors();
    FJournal.Record(Path);
    // A failed save leaves nothing behind: neither its half-written
    // document nor the folders it made for it.
    auto undo = [&] {
        try {
            if (FSFS && updating) {
                updating = false;
                FSFS->EndUpdate();
            }
        } catch (...) {
        }
        try {
            if (FSFS && !passing.empty())
                FSFS->DeleteFile(passing);
            if (FSFS && !made.empty())
                RemoveEmptySfsFolders(*FSFS, deepest, made);
            if (!madeOnDisk.isEmpty())
                RemoveEmptyDiskFolders(deepestOnDisk, madeOnDisk);
        } catch (...) {
        }
    };
    auto failed = [&](const std::exception* error) {
        const int64_t needed = int64_t(Stream.Bytes().size());
        const QString why = WriteFailure(error, diskFile, needed);
        undo();
        return Failed(why.isEmpty() ? NotWritten(diskFile) : why);
    };
    try {
        Stream.SetPosition(0);
        if (FSFS) {
            std::string name = ToSfs(Path);
            // The folders made for the document and the document itself
            // reach the directory on disk together.
            FSFS->BeginUpdate();
            updating = true;
            std::string folder = SfsFolderOf(name);
            if (!folder.empty() && !FSFS->DirectoryExists(folder)) {
                made = FirstMissingSfsFolder(*FSFS, folder);
                deepest = folder;
                FSFS->ForceDirectories(folder);
            }
            // The document goes to pages nothing names yet and becomes the
            // file's by one write of its record: a save cut short leaves the
            // old document as it was.
            if (FSFS->GetCompressionLevel() == sfsNone) {
                const std::vector<uint8_t>& bytes = Stream.Bytes();
                if (!FSFS->WriteWholeFile(name, bytes.data(), int64_t(bytes.size())))
                    throw EWriteRefused("The document cannot be stored.");
            } else {
                // A container that compresses new files by default stores the
                // document through a stream, under a passing name first.
                passing = FSFS->PassingName(name, "save");
                {
                    TSFSFileStream file(FSFS.get(), passing, fmCreate, "", "", "", sfsNone);
                    file.LoadFromStream(Stream);
                }
                if (!FSFS->PutInPlace(passing, name)) {
                    passing.clear();
                    throw EWriteRefused("The document cannot take the old one's place.");
                }
                passing.clear();
            }
            updating = false;
            FSFS->EndUpdate();
            result.Status = fmsDone;
            return result;
        }
        if (!HasStore())
            return result;
        QString disk = DiskPath(Path);
        diskFile = disk;
        QString folder = DiskFolderOf(disk);
        if (!folder.isEmpty() && !DiskDirExists(folder)) {
            madeOnDisk = FirstMissingDiskFolder(folder);
            deepestOnDisk = folder;
        }
        WriteDiskFile(disk, Stream.Bytes());
        result.Status = fmsDone;
    } catch (const std::exception& e) {
        return failed(&e);
    } catch (...) {
        return failed(nullptr);
    }
    return result;
}

QString TIFileManager::RefusedWrite() const
{
    if (!FSFS || FSFSPath.empty())
        return {};
    struct stat st{};
    if (::stat(FSFSPath.c_str(), &st) != 0) {
        // Only a name that leads nowhere tells a file gone; a folder that
        // can't be looked into says nothing about the file held open.
        return errno == ENOENT || errno == ENOTDIR ? MovedOrDeleted(FSFSName) : QString();
    }
    // The file under the name must be the one the container holds open.
    // Whatever the container itself put in its place (a repair, a new
    // password) is what it holds open from then on; a file moved, replaced
    // or removed by anyone else is not.
    uint64_t device = 0, inode = 0;
    if (FSFS->DiskIdentity(device, inode) && (uint64_t(st.st_dev) != device || uint64_t(st.st_ino) != inode))
        return MovedOrDeleted(FSFSName);
    // The file stays writable through the descriptor held open; the user's
    // wish is read from the file itself.
    if (!(st.st_mode & S_IWUSR))
        return FileIsReadOnly(FSFSName);
    return {};
}

QString TIFileManager::WriteFailure(const std::exception* Error, const QString& DiskFile, int64_t Needed) const
{
    if (FDiskFull || (FSFS && FSFS->LastError == sfsDiskFull))
        return kDiskIsFull;
    // A write reads what it keeps of a page or of the directory first.
    if (DiskReadErrors() != FReadErrors)
        return CouldNotRead(DiskFile);
    if (FSFS) {
        if (const QString refused = RefusedWrite(); !refused.isEmpty())
            return refused;
    }
    const std::string file = FSFS ? FSFSPath : LocalPath(DiskFile);
    if (!file.empty()) {
        struct stat st{};
        const bool exists = ::stat(file.c_str(), &st) == 0;
        if (exists && !(st.st_mode & S_IWUSR))
            return FileIsReadOnly(DiskFile);
        const std::string folder = LocalPath(DiskFolderOf(QFile::decodeName(file.c_str())));
        const std::string place = folder.empty() ? std::string(".") : folder;
        struct statvfs disk{};
        if (::statvfs(exists ? file.c_str() : place.c_str(), &disk) == 0) {
            if (disk.f_flag & ST_RDONLY)
                return DiskIsReadOnly(DiskFile);
            if (disk.f_bavail * uint64_t(disk.f_frsize) <= uint64_t(std::max<int64_t>(Needed, 0)))
                return kDiskIsFull;
        }
        if (::access(exists ? file.c_str() : place.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
            return NoPermission(DiskFile);
    }
    if (dynamic_cast<const std::bad_alloc*>(Error))
        return QStringLiteral("there is not enough memory");
    // The engine met a page of the file that is not what it wrote: the
    // file itself is damaged, not the disk. Its other failures are writes
    // the disk did not take.
    if (FSFS) {
        const int page = FSFS->PageFile().LastError;
        const auto is = [&](int code) { return page == code || FSFS->LastError == code; };
        if (is(pfmChecksumMismatch) || is(pfmDecodeFailed))
            return FileIsDamaged(DiskFile);
        if (is(pfmShortHeaderWrite) || is(pfmShortDataWrite))
            return NotWritten(DiskFile);
    }
    return {};
}

// A plain document is read whole in a request or two. One that begins as a
// compressed file does, one with a password of its own, one above the
// ceiling as stored, and one that cannot be read that way go through a
// stream, which knows what to make of each.
bool TIFileManager::LoadWhole(const std::string& Name, const TReadCeiling& Ceiling,
                              const std::function<uint8_t*(size_t)>& Place)
{
    uint8_t* data = nullptr;
    size_t size = 0;
    try {
        const bool read = FSFS->ReadWholeFile(Name, Ceiling.Bytes, [&](size_t Size) {
            size = Size;
            data = Place(Size);
            return data;
        });
        return read && (size < sizeof kCompressedMagic || std::memcmp(data, kCompressedMagic, sizeof kCompressedMagic) != 0);
    } catch (const Exception&) {
        return false;
    }
}

TIFileMessage TIFileManager::Load(QByteArray& Bytes, const QString& Path, const TReadCeiling& Ceiling)
{
    if (FSFS) {
        const uint64_t readErrors = DiskReadErrors();
        try {
            const std::string name = ToSfs(Path);
            QByteArray bytes;
            const auto place = [&bytes](size_t Size) {
                bytes = QByteArray(qsizetype(Size), Qt::Uninitialized);
                return reinterpret_cast<uint8_t*>(bytes.data());
            };
            if (FSFS->FileExists(name) && !(FSFS->FileGetAttr(name) & faDirectory) && LoadWhole(name, Ceiling, place)) {
                Bytes = std::move(bytes);
                return {fmsDone, QString()};
            }
        } catch (...) {
        }
        // The disk was tried again and again already.
        if (DiskReadErrors() != readErrors)
            return Failed(CouldNotRead(FSFSName));
    }
    TMemoryStream stream;
    const TIFileMessage result = Load(stream, Path, Ceiling);
    if (result.Status == fmsDone)
        Bytes = QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Bytes().size()));
    return result;
}

TIFileMessage TIFileManager::SaveAll(const QList<QPair<QString, QByteArray>>& Documents)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    const auto failedAt = [](const QString& Path, const QString& Why) {
        return Failed(Path + QStringLiteral(": ") + Why);
    };
    // A website file moved away or made read-only is not written.
    if (!Documents.isEmpty())
        if (const QString refused = RefusedWrite(); !refused.isEmpty())
            return failedAt(Documents.first().first, refused);
    if (!FSFS || FSFS->GetCompressionLevel() != sfsNone) {
        TIFileMessage result{fmsDone, QString()};
        for (const auto& [path, bytes] : Documents) {
            TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            result = Save(stream, path);
            if (result.Status != fmsDone)
                return result.Status == fmsFailed ? failedAt(path, result.Text) : result;
        }
        return result;
    }
    QString failed;
    QString why;
    FDiskFull = false;
    try {
        FSFS->BeginWriteBatch();
        for (const auto& [path, bytes] : Documents) {
            FJournal.Record(path);
            failed = path;
            const std::string name = ToSfs(path);
            const std::string folder = SfsFolderOf(name);
            if (!folder.empty() && !FSFS->DirectoryExists(folder))
                FSFS->ForceDirectories(folder);
            if (!FSFS->WriteWholeFile(name, bytes.constData(), bytes.size())) {
                why = FSFS->DirectoryExists(name) ? QStringLiteral("a folder has that name")
                                                  : WriteFailure(nullptr, FSFSName, bytes.size());
                break;
            }
            failed.clear();
        }
    } catch (const std::exception& e) {
        why = WhyFailed(&e, failed, true);
    } catch (...) {
        why = WhyFailed(nullptr, failed, true);
    }
    // What was written goes to the disk whether or not a document failed.
    bool written = false;
    try {
        written = FSFS->EndWriteBatch();
    } catch (...) {
        // The container could not be read again after a failed write: what
        // memory holds of it is no longer what the file holds.
        FSFS.reset();
        FSFSName.clear();
        FSFSPath.clear();
        FWorkingDir = QStringLiteral("-");
    }
    if (!written && failed.isEmpty() && !Documents.isEmpty()) {
        failed = Documents.first().first;
        why = FSFS ? WriteFailure(nullptr, FSFSName, 0) : QString();
    }
    if (failed.isEmpty())
        return {fmsDone, QString()};
    return failedAt(failed, why.isEmpty() ? QStringLiteral("it could not be written") : why);
}

TIFileMessage TIFileManager::Load(TMemoryStream& Stream, const QString& Path, bool)
{
    return Load(Stream, Path, FCeiling);
}

TIFileMessage TIFileManager::Load(TMemoryStream& Stream, const QString& Path, const TReadCeiling& Ceiling)
{
    bool repaired = false;
    TIFileMessage result = LoadOnce(Stream, Path, Ceiling, &repaired);
    // The repair kept what could be read: the document is read from the
    // rebuilt container, once.
    if (repaired)
        result = LoadOnce(Stream, Path, Ceiling, nullptr);
    return result;
}

TIFileMessage TIFileManager::LoadOnce(TMemoryStream& Stream, const QString& Path, const TReadCeiling& Ceiling,
                                      bool* Repaired)
{
    TIFileMessage result;
    bool engineDamage = false;
    // A read the disk refused is no damage: the container is not repaired
    // over it, and nothing in it changes.
    const uint64_t readErrors = DiskReadErrors();
    const auto unreadable = [&] { return DiskReadErrors() != readErrors; };
    auto refuse = [&] {
        return Failed(QLatin1Char('"') + Path + QStringLiteral("\" ") + QString::fromStdString(CeilingRefusal(Ceiling)) +
                      QLatin1Char('.'));
    };
    try {
        if (FSFS) {
            std::string name = ToSfs(Path);
            // A folder has a record too, but it holds no document.
            if (!FSFS->FileExists(name) || (FSFS->FileGetAttr(name) & faDirectory)) {
                result.Status = fmsNotFound;
                return result;
            }
            std::vector<uint8_t> loaded;
            const auto place = [&loaded](size_t Size) {
                loaded.resize(Size);
                return loaded.data();
            };
            if (LoadWhole(name, Ceiling, place)) {
                Stream = TMemoryStream(std::move(loaded));
                result.Status = fmsDone;
                return result;
            }
            // Tried again and again already.
            if (unreadable())
                return Failed(CouldNotRead(FSFSName));
            try {
                TSFSFileStream file(FSFS.get(), name, fmOpenRead, "", "", "", sfsNone);
                // The size a compressed file names is what its blocks unpack
                // to, each checked as it is unpacked: a larger file is
                // refused before any block is.
                const int64_t size = file.GetSize();
                if (size > Ceiling.Bytes)
                    return refuse();
                loaded = ReadWhole(file, size);
            } catch (const ECompressedFileError&) {
                // The container gave back what was stored: repairing it would
                // change nothing, so the failure is only reported, in words
                // for the user (the engine's own names the stream class).
                return Failed(QLatin1Char('"') + Path + QStringLiteral("\" is damaged: its packed data cannot be unpacked."));
            } catch (const Exception&) {
                engineDamage = true;
                throw;
            }
            Stream = TMemoryStream(std::move(loaded));
            result.Status = fmsDone;
            return result;
        }
        if (!HasStore())
            return result;
        QString disk = DiskPath(Path);
        if (!DiskFileExists(disk)) {
            result.Status = fmsNotFound;
            return result;
        }
        std::optional<std::vector<uint8_t>> bytes = ReadDiskFileUpTo(disk, Ceiling.Bytes);
        if (!bytes)
            return refuse();
        Stream = TMemoryStream(std::move(*bytes));
        result.Status = fmsDone;
        return result;
    } catch (const std::exception& e) {
        result = Failed(WhyFailed(&e, Path, false));
    } catch (...) {
        result = Failed(WhyFailed(nullptr, Path, false));
    }
    if (result.Status != fmsFailed)
        return result;
    // A read the disk refused is told as such, and is never repaired over.
    if (FSFS && unreadable())
        return Failed(CouldNotRead(FSFSName));
    // Only a container that fails while being read is repaired; a name
    // refused before the engine saw it or a missing memory is no damage.
    if (engineDamage && Repaired) {
        *Repaired = RepairContainer();
        // A repair reads every page: one the disk would not read ends it.
        if (!*Repaired && FSFS && unreadable())
            return Failed(CouldNotRead(FSFSName));
    }
    return result;
}

namespace {

TRepairObserverFactory& ObserverFactory()
{
    static TRepairObserverFactory factory;
    return factory;
}

} // namespace

void TIFileManager::SetRepairObserverFactory(TRepairObserverFactory Factory)
{
    ObserverFactory() = std::move(Factory);
}

// While a repair copies the container, its progress window processes
// events: a timer that saved, deleted or switched the store then would
// change the damaged file mid-copy and the change would be lost with it, so
// such requests are refused and reported until the repair is over.
TIFileMessage TIFileManager::RefusedWhileRepairing()
{
    return TIFileMessage{fmsFailed, QStringLiteral("the website file is being repaired")};
}

bool TIFileManager::RepairContainer()
{
    // The observer's window processes events while the repair runs; a timer
    // that loads a damaged document then must not start a second repair.
    if (!FSFS || FRepairing || FSFS->IsRepairing())
        return false;
    // Access times the container keeps in memory go to the file before
    // anyone sees the repair start, so the file a cancelled repair leaves is
    // the file it found.
    try {
        FSFS->FlushFileBuffers(0);
    } catch (...) {
    }
    FRepairing = true;
    bool repaired = false;
    std::unique_ptr<TIRepairObserver> made;
    TIRepairObserver* observer = FRepairObserver;
    try {
        if (!observer && ObserverFactory()) {
            made = ObserverFactory()();
            observer = made.get();
        }
        if (observer)
            observer->RepairStarted();
        if (observer)
            FSFS->OnProgress = [observer](TSingleFileSystem&, double PercentDone, bool& Cancel) {
                Cancel = observer->RepairProgress(PercentDone);
            };
        std::string log;
        FSFS->RepairLosses.clear();
        if (FRepair)
            repaired = FRepair(*FSFS, log, false);
        else
            repaired = FSFS->Repair(log, false);
    } catch (...) {
    }
    if (FSFS)
        FSFS->OnProgress = nullptr;
    try {
        if (observer)
            observer->RepairFinished();
    } catch (...) {
    }
    FRepairing = false;
    // The repaired container is another file: nothing read before it is
    // vouched for.
    FJournal.Restart();
    try {
        if (observer && repaired && FSFS) {
            std::vector<TIRepairLoss> losses;
            for (const TSFSRepairLoss& loss : FSFS->RepairLosses)
                losses.push_back({FromSfs(loss.Name), QString::fromStdString(loss.Reason)});
            const QString kept = QFile::decodeName(FSFS->KeptOriginal.c_str());
            observer->RepairLosses(*this, losses, kept.isEmpty() ? kept : QFileInfo(kept).absoluteFilePath());
        }
    } catch (...) {
    }
    made.reset();
    return repaired;
}

// ---- The door ----

template <typename Body>
TIFileMessage TIFileManager::AtDoor(const QString& Path, bool Writing, Body&& Run)
{
    try {
        return Run();
    } catch (const std::exception& e) {
        return Failed(WhyFailed(&e, Path, Writing));
    } catch (...) {
        return Failed(WhyFailed(nullptr, Path, Writing));
    }
}

QString TIFileManager::WhyFailed(const std::exception* Error, const QString& Path, bool Writing) const
{
    if (dynamic_cast<const ENameRefused*>(Error))
        return QStringLiteral("the name \"") + Path + QStringLiteral("\" holds a character that a website file cannot keep");
    if (dynamic_cast<const EPathOutside*>(Error))
        return QLatin1Char('"') + Path + QStringLiteral("\" lies outside the folder it was asked for in");
    if (dynamic_cast<const std::bad_alloc*>(Error))
        return QStringLiteral("there is not enough memory");
    if (Writing) {
        // The disk, the file and the container are looked at as for a save.
        if (const QString why = WriteFailure(Error, FSFS ? FSFSName : QString(), 0); !why.isEmpty())
            return why;
    } else if (FSFS) {
        const int page = FSFS->PageFile().LastError;
        if (page == pfmShortHeaderRead || page == pfmShortDataRead)
            return QStringLiteral("the file ") + Quoted(FSFSName) + QStringLiteral(" could not be read from the disk");
        if (page == pfmChecksumMismatch || page == pfmDecodeFailed)
            return FileIsDamaged(FSFSName);
    }
    // The disk side says what it could not do with which file.
    if (dynamic_cast<const EFileError*>(Error)) {
        QString what = QString::fromStdString(Error->what());
        if (what.endsWith(QLatin1Char('.')))
            what.chop(1);
        if (!what.isEmpty())
            what[0] = what[0].toLower();
        return what;
    }
    // The engine gave up on what the container holds while reading it
    // (a record that claims what no page holds): the file is damaged. A
    // stream's short write is the disk's, not the container's.
    if (!Writing && FSFS && dynamic_cast<const Exception*>(Error) && !dynamic_cast<const EWriteError*>(Error))
        return FileIsDamaged(FSFSName);
    return QLatin1Char('"') + Path + (Writing ? QStringLiteral("\" could not be changed") : QStringLiteral("\" could not be read"));
}

// ---- Transfers ----

TIFileMessage TIFileManager::ExportFile(const QString& StorePath, const QString& DiskTarget, bool)
{
    if (!HasStore())
        return {};
    return AtDoor(StorePath, false, [&]() -> TIFileMessage {
        const QString& target = DiskTarget;
        ForceDiskDirectories(DiskFolderOf(target));
        if (FSFS) {
            std::string name = ToSfs(StorePath);
            if (!FSFS->FileExists(name))
                return {fmsSourceNotFound, QStringLiteral("Source file ") + StorePath + kWasNotFound};
            FSFS->ExportCeiling = FCeiling;
            return ExportOutcome(*FSFS, FSFS->ExportFiles(name, LocalPath(target), faAnyFile, true, omAlways));
        }
        const QString source = DiskPath(StorePath);
        if (!DiskFileExists(source))
            return {fmsSourceNotFound, QStringLiteral("Source file ") + StorePath + kWasNotFound};
        CopyDiskFile(source, target);
        return {fmsDone, QString()};
    });
}

TIFileMessage TIFileManager::ExportFolder(const QString& StoreFolder, const QString& DiskFolder, bool)
{
    if (!HasStore())
        return {};
    return AtDoor(StoreFolder, false, [&]() -> TIFileMessage {
        const QString& target = DiskFolder;
        ForceDiskDirectories(target);
        if (FSFS) {
            std::string folder = ToSfs(StoreFolder);
            if (!FSFS->DirectoryExists(folder) || !DiskDirExists(target))
                return {fmsSourceNotFound, QStringLiteral("Source folder ") + StoreFolder + kWasNotFound};
            FSFS->ExportCeiling = FCeiling;
            return ExportOutcome(*FSFS, FSFS->ExportFolder(folder, LocalPath(target), true, omAlways));
        }
        // On disk the folder's contents go straight into the target.
        const QString source = DiskPath(StoreFolder);
        if (!DiskDirExists(source))
            return {fmsSourceNotFound, QStringLiteral("Source folder ") + StoreFolder + kWasNotFound};
        if (const QString missed = CopyDiskTree(source, target); !missed.isEmpty())
            return Failed(missed);
        return {fmsDone, QString()};
    });
}

TIFileMessage TIFileManager::ImportFile(const QString& DiskFile, const QString& StorePath, bool)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!FSFS)
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(StorePath);
    return AtDoor(StorePath, true, [&]() -> TIFileMessage {
        std::string name = ToSfs(StorePath);
        std::string folder = SfsFolderOf(name);
        if (!folder.empty() && !FSFS->DirectoryExists(folder))
            FSFS->ForceDirectories(folder);
        TMemoryStream source(ReadDiskFile(DiskFile));
        uint16_t mode = FSFS->FileExists(name) ? uint16_t(fmOpenWrite | fmShareExclusive) : uint16_t(fmCreate);
        TSFSFileStream file(FSFS.get(), name, mode, "", "", "", sfsNone);
        file.LoadFromStream(source);
        return {fmsDone, QString()};
    });
}

TIFileMessage TIFileManager::ImportFolder(const QString& DiskFolder, const QString& StoreFolder, bool)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!FSFS)
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(StoreFolder);
    return AtDoor(StoreFolder, true, [&]() -> TIFileMessage {
        QString source = DiskFolder.endsWith(QLatin1Char('/')) ? DiskFolder : DiskFolder + QLatin1Char('/');
        QString folder = WithTrailing(StoreFolder, QLatin1Char('\\'));
        if (!DiskDirExists(source))
            return Failed(kFailedToLocate + source);
        std::string name = ToSfs(folder);
        if (!FSFS->DirectoryExists(name))
            FSFS->ForceDirectories(name);
        const int count = FSFS->ImportFolder(LocalPath(source), name, true, omAlways, false);
        const QString text = QStringLiteral("Imported ") + QString::number(count) + QStringLiteral(" files.");
        // An entry left out or a run cut short is no success.
        if (!FSFS->TransferFailed)
            return {fmsDone, text};
        if (FSFS->TransferProblems.empty())
            return Failed(text);
        const TSFSTransferProblem& first = FSFS->TransferProblems.front();
        return Failed(QString::fromUtf8(first.Name) + QStringLiteral(": ") + QString::fromUtf8(first.Reason));
    });
}

// ---- Names and folders ----

TIFileMessage TIFileManager::Rename(const QString& OldPath, const QString& NewPath)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!HasStore())
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(OldPath);
    FJournal.Record(NewPath);
    return AtDoor(OldPath, true, [&]() -> TIFileMessage {
        if (FSFS) {
            std::string oldName = ToSfs(OldPath);
            std::string newName = ToSfs(NewPath);
            if (!FSFS->FileExists(oldName) && !FSFS->DirectoryExists(oldName))
                return Failed(kFailedToLocate + OldPath);
            if (FSFS->RenameFile(oldName, newName))
                return {fmsDone, OldPath + QStringLiteral(" is renamed to ") + NewPath};
            return Failed(QStringLiteral("Failed to rename SFS ") + OldPath + QStringLiteral(" to ") + NewPath);
        }
        QString oldDisk = DiskPath(OldPath);
        QString newDisk = DiskPath(NewPath);
        if (!DiskEntryExists(oldDisk))
            return Failed(QStringLiteral("Failed to loacte ") + oldDisk);
        if (MoveDiskEntry(oldDisk, newDisk))
            return {fmsDone, oldDisk + QStringLiteral(" is renamed to ") + newDisk};
        return Failed(QStringLiteral("Failed to rename W") + oldDisk + QStringLiteral(" to ") + newDisk);
    });
}

TIFileMessage TIFileManager::CreateDir(const QString& Path)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!HasStore())
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(Path);
    return AtDoor(Path, true, [&]() -> TIFileMessage {
        const QString shown = FSFS ? Path : DiskPath(Path);
        const bool created = FSFS ? FSFS->ForceDirectories(ToSfs(Path)) : ForceDiskDirectories(shown);
        if (created)
            return {fmsDone, QStringLiteral("Created a directory, ") + shown};
        return Failed(QStringLiteral("Failed to create a directory, ") + shown);
    });
}

template <typename InContainer, typename OnDisk>
bool TIFileManager::Answer(const QString& Path, InContainer AskContainer, OnDisk AskDisk)
{
    try {
        if (FSFS)
            return (FSFS.get()->*AskContainer)(ToSfs(Path));
        return HasStore() && AskDisk(DiskPath(Path));
    } catch (...) {
        return false;
    }
}

bool TIFileManager::DirExists(const QString& Path)
{
    return Answer(Path, &TSingleFileSystem::IsFolderName, DiskDirExists);
}

bool TIFileManager::FileExists(const QString& Path)
{
    return Answer(Path, &TSingleFileSystem::IsFileName, DiskFileExists);
}

TIFileMessage TIFileManager::CopyFile(const QString& Source, const QString& Target, bool)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!HasStore())
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(Target);
    return AtDoor(Target, true, [&]() -> TIFileMessage {
        if (FSFS) {
            std::string source = ToSfs(Source);
            std::string target = ToSfs(Target);
            if (!FSFS->FileExists(source))
                return Failed(kFailedToLocate + Source);
            std::string folder = SfsFolderOf(target);
            if (!folder.empty())
                FSFS->ForceDirectories(folder);
            if (!FSFS->CopyFile(source, target, "") || !FSFS->FileExists(target))
                return Failed(WhyFailed(nullptr, Target, true));
            return {fmsDone, QString()};
        }
        QString source = DiskPath(Source);
        QString target = DiskPath(Target);
        if (!DiskFileExists(source))
            return Failed(kFailedToLocate + Source);
        ForceDiskDirectories(DiskFolderOf(target));
        CopyDiskFile(source, target);
        return {fmsDone, QString()};
    });
}

TIFileMessage TIFileManager::CopyDir(const QString& Source, const QString& Target, bool Flag)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!HasStore())
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(Target);
    const QString source = WithTrailing(Source, QLatin1Char('\\'));
    const QString target = WithTrailing(Target, QLatin1Char('\\'));
    return AtDoor(Target, true, [&]() -> TIFileMessage {
        if (!FSFS) {
            const QString from = DiskChild(DiskPath(Source), QString());
            const QString to = DiskChild(DiskPath(Target), QString());
            if (!DiskDirExists(from))
                return Failed(kFailedToLocate + source);
            // A folder copied into itself would list its own copy without end.
            if (to.startsWith(from))
                return Failed(QLatin1Char('"') + Target + QStringLiteral("\" lies inside the folder it copies"));
            if (const QString missed = CopyDiskTree(from, to); !missed.isEmpty())
                return Failed(missed);
            return {fmsDone, QString()};
        }
        if (!DirExists(source))
            return Failed(kFailedToLocate + source);
        if (IsSameOrInside(source, target, Qt::CaseInsensitive))
            return Failed(QLatin1Char('"') + Target + QStringLiteral("\" lies inside the folder it copies"));
        FSFS->ForceDirectories(ToSfs(Target));
        // Every entry is tried; the first that could not be copied is named.
        TIFileMessage result{fmsDone, QString()};
        TIFileSearchRec rec;
        for (int found = FindFirst(source + QStringLiteral("*.*"), faAnyFile, rec); found == 0; found = FindNext(rec)) {
            const TIFileMessage copied = (rec.Attr & faDirectory) ? CopyDir(source + rec.Name, target + rec.Name, Flag)
                                                                  : CopyFile(source + rec.Name, target + rec.Name, Flag);
            if (!copied.Done() && result.Done())
                result = copied;
        }
        FindClose(rec);
        return result;
    });
}

TIFileMessage TIFileManager::DeleteDir(const QString& Path, bool Recursive)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!HasStore())
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(Path);
    const TIFileMessage notFound{fmsNotFound, QLatin1Char('"') + Path + QStringLiteral("\" was not found")};
    return AtDoor(Path, true, [&]() -> TIFileMessage {
        if (FSFS) {
            std::string folder = ToSfs(WithTrailing(Path, QLatin1Char('\\')));
            if (!FSFS->DirectoryExists(folder))
                return notFound;
            if (Recursive)
                FSFS->DeleteFolder(folder);
            else
                (void)FSFS->RemoveDir(folder);
            if (FSFS->DirectoryExists(folder))
                return Failed(WhyFailed(nullptr, Path, true));
            return {fmsDone, QString()};
        }
        // A link to a folder is not walked: its target's contents are not
        // ours. On disk the contents go whatever the recursive flag.
        QString disk = DiskPath(Path);
        if (!DiskDirExists(disk) || DiskIsSymLink(disk))
            return notFound;
        if (!DeleteDiskTree(disk))
            return Failed(QStringLiteral("cannot remove \"") + disk + QLatin1Char('"'));
        return {fmsDone, QString()};
    });
}

TIFileMessage TIFileManager::DeleteFile(const QString& Path)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (!HasStore())
        return {};
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FJournal.Record(Path);
    return AtDoor(Path, true, [&]() -> TIFileMessage {
        if (!FileExists(Path))
            return {fmsNotFound, QLatin1Char('"') + Path + QStringLiteral("\" was not found")};
        const bool deleted = FSFS ? FSFS->DeleteFile(ToSfs(Path)) : DeleteDiskFile(DiskPath(Path));
        if (!deleted || FileExists(Path))
            return Failed(WhyFailed(nullptr, Path, true));
        return {fmsDone, QString()};
    });
}

// ---- Search ----

int TIFileManager::FindFirst(const QString& Mask, int32_t AttrMask, TIFileSearchRec& Rec)
{
    try {
        Rec.Listed.reset();
        if (FSFS) {
            auto listed = std::make_shared<TIFileSearchRec::ContainerListing>();
            listed->Mask = ToSfs(Mask);
            listed->AttrMask = AttrMask;
            listed->Container = FSFS.get();
            listed->Generation = FSFS->Generation();
            Rec.Listed = listed;
            int found = FSFS->FindFirst(listed->Mask, AttrMask, Rec.Container);
            if (found == 0) {
                TakeFound(Rec);
                listed->Given.insert(Rec.Container.Name);
            }
            return found;
        }
        if (!HasStore())
            return -1;
        Rec.Disk = std::make_shared<TIFileSearchRec::DiskListing>();
        Rec.Disk->Entries = ListDiskFolder(DiskPath(Mask), AttrMask);
        return FindNext(Rec);
    } catch (...) {
        return -1;
    }
}

int TIFileManager::FindNext(TIFileSearchRec& Rec)
{
    try {
        if (FSFS) {
            TIFileSearchRec::ContainerListing* listed = Rec.Listed.get();
            if (!listed || listed->Container != FSFS.get())
                return -1;
            int found = 0;
            if (listed->Generation != FSFS->Generation()) {
                // The search went with the engine it lived in.
                listed->Generation = FSFS->Generation();
                Rec.Container = TSearchRec{};
                found = FSFS->FindFirst(listed->Mask, listed->AttrMask, Rec.Container);
            } else {
                found = FSFS->FindNext(Rec.Container);
            }
            while (found == 0 && listed->Given.count(Rec.Container.Name))
                found = FSFS->FindNext(Rec.Container);
            if (found == 0) {
                TakeFound(Rec);
                listed->Given.insert(Rec.Container.Name);
            }
            return found;
        }
        if (!HasStore() || !Rec.Disk || Rec.Disk->Next >= Rec.Disk->Entries.size())
            return -1;
        const TLayerDiskEntry& entry = Rec.Disk->Entries[Rec.Disk->Next++];
        Rec.Name = entry.Name;
        Rec.Size = entry.Size;
        Rec.Attr = entry.Attr;
        Rec.Time = entry.Time;
        return 0;
    } catch (...) {
        return -1;
    }
}

void TIFileManager::FindClose(TIFileSearchRec& Rec)
{
    try {
        if (FSFS) {
            // A search of an engine that is gone has nothing left to close;
            // its number may be another search's now.
            const TIFileSearchRec::ContainerListing* listed = Rec.Listed.get();
            if (listed && listed->Container == FSFS.get() && listed->Generation == FSFS->Generation())
                FSFS->FindClose(Rec.Container);
            Rec.Listed.reset();
            return;
        }
        Rec.Disk.reset();
    } catch (...) {
    }
}

void TIFileManager::FindFolders(const QString& Mask, const QString& Prefix, QStringList& List)
{
    List.clear();
    // Names alone: no record's time is wanted, so no directory page is read.
    if (FSFS) {
        try {
            std::vector<std::pair<std::string, int32_t>> found;
            FSFS->FindNames(ToSfs(Mask), faDirectory, found);
            for (const auto& [name, attr] : found)
                if (attr & faDirectory)
                    List.append(Prefix + FromSfs(name));
        } catch (...) {
            List.clear();
        }
        return;
    }
    TIFileSearchRec rec;
    int found = FindFirst(Mask, faDirectory, rec);
    if (found != 0)
        return;
    while (found == 0) {
        if ((rec.Attr & faDirectory) && rec.Name != QStringLiteral(".") && rec.Name != QStringLiteral(".."))
            List.append(Prefix + rec.Name);
        found = FindNext(rec);
    }
    FindClose(rec);
}

// ---- Fresh names ----

// A number below the range; the range is a 32-bit signed value kept in its
// unsigned form, so a widened range that wrapped negative draws below its
// magnitude, as a signed remainder would.
uint32_t TIFileManager::Draw(uint32_t Range)
{
    if (Range == 0)
        return 0;
    uint32_t value = FRandom ? FRandom() : 0;
    if (!FRandom) {
        std::lock_guard<std::mutex> guard(GeneratorLock());
        value = uint32_t(SharedGenerator()() >> 1);
    }
    value &= 0x7FFFFFFFu;
    uint32_t magnitude = (Range & 0x80000000u) ? 0u - Range : Range;
    return value % magnitude;
}

namespace {

// The draws of a reservation: the first five from the given range, then a
// range ten times wider (plus 9) for every later draw, 21 names at most.
template <typename Exists>
std::optional<uint32_t> FindFreeNumber(uint32_t Range, const std::function<uint32_t(uint32_t)>& Draw,
                                       const Exists& Taken)
{
    uint32_t number = Draw(Range);
    int redraws = 0;
    while (Taken(number)) {
        number = Draw(Range);
        ++redraws;
        if (redraws > 20)
            return std::nullopt;
        if (redraws > 3)
            Range = Range * 10u + 9u;
    }
    return number;
}

} // namespace

TIFileMessage TIFileManager::ReserveFile(const QString& Prefix, const QString& Suffix, int32_t Range)
{
    return Reserve(
        Range, [&](uint32_t n) { return Prefix + QString::number(n) + Suffix; },
        [this](const QString& Name) {
            return FSFS ? FSFS->FileExists(ToSfs(Name)) : DiskFileExists(DiskPath(Name));
        },
        [this](const QString& Name) {
            if (!FSFS) {
                WriteDiskFile(DiskPath(Name), {});
                return true;
            }
            const std::string name = ToSfs(Name);
            const std::string folder = SfsFolderOf(name);
            if (!folder.empty())
                FSFS->ForceDirectories(folder);
            TSFSFileStream created(FSFS.get(), name, fmCreate, "", "", "", sfsNone);
            return true;
        });
}

TIFileMessage TIFileManager::ReserveDir(const QString& Prefix, int32_t Range)
{
    // The parents are made too, and the folder must be there before the
    // number is handed out: a caller goes on to write into it.
    return Reserve(
        Range, [&](uint32_t n) { return Prefix + QString::number(n); },
        [this](const QString& Name) { return DirExists(Name); },
        [this](const QString& Name) {
            if (!FSFS)
                return ForceDiskDirectories(DiskPath(Name));
            const std::string name = ToSfs(Name);
            return FSFS->ForceDirectories(name) && FSFS->DirectoryExists(name);
        });
}

TIFileMessage TIFileManager::Reserve(int32_t Range, const std::function<QString(uint32_t)>& NameOf,
                                     const std::function<bool(const QString&)>& Taken,
                                     const std::function<bool(const QString&)>& Make)
{
    if (FRepairing)
        return RefusedWhileRepairing();
    if (const QString refused = RefusedWrite(); !refused.isEmpty())
        return Failed(refused);
    FDiskFull = false;
    FReadErrors = DiskReadErrors();
    QString diskFile = FSFS ? FSFSName : QString();
    QString why;
    try {
        if (!HasStore())
            return {};
        const std::optional<uint32_t> number = FindFreeNumber(
            uint32_t(Range), [this](uint32_t r) { return Draw(r); },
            [&](uint32_t n) { return Taken(NameOf(n)); });
        if (!number)
            return {fmsFailed, {}};
        const QString name = NameOf(*number);
        FJournal.Record(name);
        if (!FSFS)
            diskFile = DiskPath(name);
        if (Make(name))
            return {fmsDone, QString::number(*number)};
    } catch (const ENameRefused&) {
    } catch (const EPathOutside&) {
    } catch (const std::exception& e) {
        why = WriteFailure(&e, diskFile, 0);
        // The engine gave up half-way through writing the new name.
        if (why.isEmpty() && FSFS)
            why = NotWritten(diskFile);
    } catch (...) {
    }
    // The reason takes the place of the plain text when one is known: a
    // full disk, a read-only file, a write the disk did not take.
    if (why.isEmpty())
        why = WriteFailure(nullptr, diskFile, 0);
    return Failed(why.isEmpty() ? kFailedToReserve : why);
}

} // namespace kavro
