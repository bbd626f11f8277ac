#include "store/Compaction.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "store/FreeSpaceManager.h"
#include "store/HugeFile.h"
#include "store/PageFileManager.h"
#include "store/SingleFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace kavro {

namespace {

// Pages read from the container in one request while its files are copied.
constexpr int kPagesARead = 256;

const char* const kScratchStart = ".kavro-";
const char* const kScratchMark = "-compact-";

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The scratch name of this process's copy of Name: hidden beside it, and
// named as the program's scratch, with the process's number.
std::string scratchFor(const std::string& target)
{
    const std::string prefix = kScratchStart + std::to_string(::getpid()) + kScratchMark;
    std::string base = nameOf(target);
    if (prefix.size() + base.size() > NAME_MAX)
        base.erase(0, prefix.size() + base.size() - NAME_MAX);
    return folderOf(target) + "/" + prefix + base;
}

// Copies of the file a compaction killed on the way left beside it: those
// of runs of the program no longer alive, made by this user.
void removeLeftCopies(const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string ending = kScratchMark + nameOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kScratchStart, 0) != 0 || name.size() <= ending.size() ||
            name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        const std::string number = name.substr(std::strlen(kScratchStart), name.size() - ending.size() -
                                                                                std::strlen(kScratchStart));
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
            continue;
        const pid_t maker = pid_t(std::stol(number));
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (maker == ::getpid() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::kill(maker, 0) == 0 || errno != ESRCH)
            continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// The packed copy goes with every way out but its taking the file's place.
struct TScratchCopy {
    std::string Path;
    std::unique_ptr<TSingleFileSystem> Container;
    bool Placed = false;
    ~TScratchCopy()
    {
        Container.reset();
        if (!Placed && !Path.empty())
            ::unlink(Path.c_str());
    }
};

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Why a container's directory cannot be copied as it stands: a live record
// that no chain of live folders joins to the root, or a file whose record
// its map cannot back. Empty when it can.
std::string directoryFault(TSingleFileSystem& source, std::vector<int32_t>& renumbered, int& live)
{
    const TDIRArray& items = source.Directory().Items();
    const int count = items.ItemCount();
    renumbered.assign(size_t(count), -2);
    live = 0;
    for (int i = 0; i < count; ++i)
        if (!items.Brief(i).Deleted)
            renumbered[size_t(i)] = live++;
    // 1 while a walk passes the record, 2 once it is known to reach the root.
    std::vector<uint8_t> state(size_t(count), 0);
    std::vector<int> walk;
    for (int i = 0; i < count; ++i) {
        if (renumbered[size_t(i)] < 0)
            continue;
        const TDirBrief brief = items.Brief(i);
        if (!brief.IsDirectory) {
            TDirectoryElement record;
            source.Directory().ReadBrief(i, record);
            if (!source.PageMaps().SizeFits(record) || (record.Size == 0) != (record.FirstMapPageNo == -1))
                return "the size of a file does not match its pages";
        }
        walk.clear();
        for (int j = i; j != kRootItemNo; j = items.Brief(j).ParentItemNo) {
            if (j < 0 || j >= count || renumbered[size_t(j)] < 0 || state[size_t(j)] == 1)
                return "a file or folder lies in no folder";
            if (state[size_t(j)] == 2)
                break;
            state[size_t(j)] = 1;
            walk.push_back(j);
        }
        for (int j : walk)
            state[size_t(j)] = 2;
    }
    return {};
}

// Copies the data pages of one file into its record in the packed copy,
// each as it lies (header, checksum and any cipher text kept). False, with
// Why set, when the pages cannot be had or written.
bool copyPages(TSingleFileSystem& source, TSingleFileSystem& fresh, const TDirectoryElement& record,
               TDirectoryElement& copy, int count, std::vector<uint8_t>& images, std::string& Why,
               TCompactResult& result)
{
    TIntegerArray *maps = nullptr, *list = nullptr;
    try {
        source.PageMaps().GetMaps(record, maps, list);
    } catch (const Exception&) {
        list = nullptr;
    }
    if (!list || list->Count() < count) {
        result = TCompactResult::LeftAsIs;
        Why = "the page map of a file is damaged";
        return false;
    }
    const std::vector<int32_t> from(list->Items().begin(), list->Items().begin() + count);
    if (!fresh.PageMaps().AppendPages(copy, count, false)) {
        result = TCompactResult::Failed;
        Why = "the disk is full";
        return false;
    }
    fresh.PageMaps().GetMaps(copy, maps, list);
    const std::vector<int32_t> to(list->Items().begin(), list->Items().begin() + count);
    const size_t pageSize = size_t(source.PageFile().Header.PageSize);
    result = TCompactResult::Failed;
    for (int k = 0; k < count;) {
        int n = 1;
        while (k + n < count && n < kPagesARead && from[size_t(k + n)] == from[size_t(k)] + n)
            ++n;
        if (source.PageFile().ReadPageImages(from[size_t(k)], n, images) < n) {
            Why = "the file could not be read";
            return false;
        }
        for (int j = 0; j < n; ++j)
            if (!fresh.PageFile().WritePageImage(to[size_t(k + j)], images.data() + size_t(j) * pageSize)) {
                Why = "the packed copy could not be written";
                return false;
            }
        k += n;
    }
    return true;
}

// Whether the packed copy, read again from the disk, holds every record
// of the source at its new number, with its name, place, size and kind.
bool sameDirectory(TSingleFileSystem& source, const std::string& copyPath, const std::vector<int32_t>& renumbered,
                   int live)
{
    TSingleFileSystem copy(copyPath, uint16_t(fmOpenRead | fmShareExclusive), "", "", "", sfsNone);
    const TDIRArray& was = source.Directory().Items();
    const TDIRArray& is = copy.Directory().Items();
    if (is.ItemCount() != live)
        return false;
    for (int i = 0; i < was.ItemCount(); ++i) {
        const int n = renumbered[size_t(i)];
        if (n < 0)
            continue;
        const TDirBrief a = was.Brief(i), b = is.Brief(n);
        const int32_t parent = a.ParentItemNo == kRootItemNo ? kRootItemNo : renumbered[size_t(a.ParentItemNo)];
        if (b.Deleted || b.Size != a.Size || b.Attr != a.Attr || b.IsDirectory != a.IsDirectory ||
            b.Encrypted != a.Encrypted || b.ParentItemNo != parent || was.Name(i) != is.Name(n))
            return false;
    }
    return true;
}

} // namespace

TContainerSpace MeasureSpace(TSingleFileSystem& Container)
{
    TPageFileManager& pages = Container.PageFile();
    TSFSHugeFile& file = *pages.SFSFile();
    TContainerSpace space;
    space.FileBytes = file.GetSize() + int64_t(file.PartCount()) * kPartHeaderSize + file.StubSize();
    space.UsedBytes = kPartHeaderSize + (1 + Container.FreeSpace().PagesInUse()) * pages.Header.PageSize;
    return space;
}

bool WorthCompacting(const TContainerSpace& Space)
{
    const int64_t free = Space.FreeBytes();
    return free >= kLeastSpaceToGiveBack && free * 5 > Space.FileBytes;
}

TCompaction CompactContainer(const std::string& FileName, const std::function<bool()>& Stop)
{
    TCompaction result;
    auto leave = [&](TCompactResult outcome, std::string why) {
        result.Result = outcome;
        result.Why = std::move(why);
        return result;
    };
    // A link is followed: the file it leads to is the one replaced.
    char resolved[PATH_MAX];
    if (!::realpath(FileName.c_str(), resolved))
        return leave(TCompactResult::Failed, systemError("the file cannot be found"));
    const std::string target = resolved;
    struct stat before{};
    if (::stat(target.c_str(), &before) != 0)
        return leave(TCompactResult::Failed, systemError("the file cannot be found"));
    // A copy put in the file's place by a rename would be no longer the file
    // other names lead to, nor keep another owner.
    if (!S_ISREG(before.st_mode))
        return leave(TCompactResult::LeftAsIs, "it is not a plain file");
    if (before.st_nlink != 1)
        return leave(TCompactResult::LeftAsIs, "other names lead to the same file");
    if (before.st_uid != ::geteuid())
        return leave(TCompactResult::LeftAsIs, "it belongs to another user");
    if (!(before.st_mode & S_IWUSR))
        return leave(TCompactResult::LeftAsIs, "it is read-only");

    // Read only, and held exclusively: no run of the program writes it
    // while it is copied, and this writes nothing into it. One that cannot
    // be opened so (held by another program, damaged) is not replaced.
    std::unique_ptr<TSingleFileSystem> held;
    try {
        held = std::make_unique<TSingleFileSystem>(target, uint16_t(fmOpenRead | fmShareExclusive), "", "", "",
                                                   sfsNone);
    } catch (const std::exception& e) {
        return leave(TCompactResult::LeftAsIs, std::string("it cannot be opened: ") + e.what());
    }
    TSingleFileSystem& source = *held;
    try {
        struct stat opened{};
        if (::stat(target.c_str(), &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
            return leave(TCompactResult::LeftAsIs, "it was replaced while it was opened");
        TPageFileManager& pages = source.PageFile();
        if (pages.SFSFile()->PartCount() != 1 || pages.SFSFile()->StubSize() != 0)
            return leave(TCompactResult::LeftAsIs, "it is stored in parts");
        if (pages.Header.Encrypted)
            return leave(TCompactResult::LeftAsIs, "it has a password");
        result.Before = MeasureSpace(source);
        if (!WorthCompacting(result.Before))
            return leave(TCompactResult::NotNeeded, {});

        std::vector<int32_t> renumbered;
        int live = 0;
        if (std::string fault = directoryFault(source, renumbered, live); !fault.empty())
            return leave(TCompactResult::LeftAsIs, fault);
        const std::string folder = folderOf(target);
        struct statvfs disk{};
        if (::statvfs(folder.c_str(), &disk) == 0 &&
            int64_t(disk.f_bavail) * int64_t(disk.f_frsize) < result.Before.UsedBytes + kLeastSpaceToGiveBack)
            return leave(TCompactResult::Failed, "there is not enough room on the disk for the packed copy");

        removeLeftCopies(target);
        TScratchCopy scratch;
        scratch.Path = scratchFor(target);
        scratch.Container = std::make_unique<TSingleFileSystem>(
            scratch.Path, fmCreate, false, "", "", "", source.GetCompressionLevel(), pages.Header.PageSize,
            pages.Header.ExtentPageCount, -1);
        TSingleFileSystem& fresh = *scratch.Container;
        fresh.PageMaps().SetDense(true);
        fresh.BeginWriteBatch();
        std::vector<uint8_t> images;
        const int count = source.Directory().Items().ItemCount();
        for (int i = 0; i < count; ++i) {
            if (renumbered[size_t(i)] < 0)
                continue;
            if (Stop && Stop())
                return leave(TCompactResult::Stopped, {});
            TDirectoryElement record;
            source.Directory().ReadItem(i, record);
            TDirectoryElement copy = record;
            copy.ParentItemNo = record.ParentItemNo == kRootItemNo ? kRootItemNo : renumbered[size_t(record.ParentItemNo)];
            copy.FirstMapPageNo = -1;
            copy.Size = 0;
            const int pageCount = IsFolder(record) ? 0 : source.PageMaps().GetCoverPageCount(record.Size);
            if (pageCount > 0) {
                TCompactResult failure = TCompactResult::Failed;
                std::string why;
                if (!copyPages(source, fresh, record, copy, pageCount, images, why, failure))
                    return leave(failure, why);
                copy.Size = record.Size;
            }
            if (fresh.Directory().AddRecord(copy) != renumbered[size_t(i)])
                return leave(TCompactResult::Failed, "the packed copy could not take a record");
        }
        if (!fresh.EndWriteBatch())
            return leave(TCompactResult::Failed, "the packed copy could not be written");
        fresh.FlushMaps();
        result.After = MeasureSpace(fresh);
        // Making the copy durable may take a while on a slow disk: a stop
        // asked for meanwhile is not kept waiting for it.
        if (Stop && Stop())
            return leave(TCompactResult::Stopped, {});
        if (!fresh.PageFile().SFSFile()->Sync())
            return leave(TCompactResult::Failed, "the packed copy could not be written to the disk");
        scratch.Container.reset();
        if (!sameDirectory(source, scratch.Path, renumbered, live))
            return leave(TCompactResult::Failed, "the packed copy does not read back as the file");

        // Only the file this began with is replaced: one moved away or put
        // in its place meanwhile keeps its name.
        struct stat now{};
        if (::stat(target.c_str(), &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
            return leave(TCompactResult::LeftAsIs, "it was moved or replaced while it was copied");
        if (::chmod(scratch.Path.c_str(), before.st_mode & 07777) != 0)
            return leave(TCompactResult::Failed, systemError("the packed copy cannot take the file's permissions"));
        if (::rename(scratch.Path.c_str(), target.c_str()) != 0)
            return leave(TCompactResult::Failed, systemError("the packed copy cannot take the file's place"));
        scratch.Placed = true;
        // The rename is on the disk too before anyone is told it happened.
        syncFolder(folder);
        result.Result = TCompactResult::Compacted;
        return result;
    } catch (const std::exception& e) {
        return leave(TCompactResult::Failed, e.what());
    }
}

} // namespace kavro
