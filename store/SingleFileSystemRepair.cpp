// Repair of a container: everything that can still be read is copied, page
// by page and record by record, into a fresh container beside it, which
// then takes the damaged file's place. The damaged container stays open and
// unchanged until the fresh one is complete, so a cancelled or failed run
// leaves it exactly as it was.
#include "store/SingleFileSystem.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "store/FreeSpaceManager.h"
#include "store/HugeFile.h"
#include "store/PageFileManager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace kavro {

namespace {

// Result codes of a repair beside those of the page and directory managers.
constexpr int kRepairNoBuffer = -14;
constexpr int kRepairRenameFailed = -15;

const char* const kFreshSuffix = "_new";
// The damaged original a repair keeps beside the container: the
// container's name, this, and a number from 2 when that is taken.
const char* const kKeptSuffix = ".damaged";
const char* const kLineEnd = "\r\n";

bool diskFileExists(const std::string& name)
{
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// Lowers the smallest accepted page size for the life of the guard, so that
// a container with smaller pages can be made and opened again.
class MinPageSizeGuard {
public:
    explicit MinPageSizeGuard(int pageSize) : saved_(MIN_PAGE_SIZE)
    {
        if (pageSize < MIN_PAGE_SIZE)
            MIN_PAGE_SIZE = pageSize;
    }
    ~MinPageSizeGuard() { MIN_PAGE_SIZE = saved_; }
    MinPageSizeGuard(const MinPageSizeGuard&) = delete;
    MinPageSizeGuard& operator=(const MinPageSizeGuard&) = delete;

private:
    int saved_;
};

// A record whose file cannot be read; caught per file when not strict.
class EUnreadableFile : public Exception {
public:
    using Exception::Exception;
};

// What a repair tells of what it could not keep as it was, in the user's words.
const char* const kFileLeftOut = "it could not be read and was left out";
const char* const kFolderLeftOut = "the folder could not be rebuilt and was left out with what it held";
const char* const kFileDamaged = "part of it was damaged; what could be read was kept";
const char* const kFileResized = "its recorded size was wrong; what its pages hold was kept";
const char* const kFileRenamed = "another file of the same name was found; this one was kept as ";

// A path beside Path that no record of Dir names: " (2)", " (3)", ...
// before the name's extension, the name cut where it would grow too long.
std::string freeNameBeside(const TDIRManager& Dir, const std::string& Path)
{
    const size_t slash = Path.rfind('\\');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = Path.rfind('.');
    if (dot == std::string::npos || dot <= nameAt)
        dot = Path.size();
    const std::string extension = Path.substr(dot);
    for (int n = 2;; ++n) {
        const std::string mark = " (" + std::to_string(n) + ")";
        std::string base = Path.substr(0, dot);
        const size_t room = kMaxFileNameLength - std::min(kMaxFileNameLength, mark.size() + extension.size());
        if (base.size() - nameAt > room)
            base.resize(nameAt + room);
        const std::string name = base + mark + extension;
        if (Dir.FindByName(name) < 0)
            return name;
    }
}

// Reads one page of a file being repaired into data (a page's data bytes),
// keeping what it holds even when it fails its check; those bytes are
// deciphered when they can be, but not for a file with a password of its
// own, which is copied enciphered as it lies. False, with damaged set, when
// the page failed its check or could not be read whole (what is missing
// reads as zeros).
bool readRepairPage(TPageFileManager& pfm, int32_t pageNo, uint8_t* data, bool ownKey, uint8_t& encryptionType,
                    bool& damaged)
{
    const int dataSize = pfm.GetPageDataSize();
    std::memset(data, 0, size_t(dataSize));
    TFFPage in{};
    in.pData = data;
    bool read;
    try {
        read = pfm.ReadPage(in, pageNo, dataSize, "", ownKey);
    } catch (const Exception& e) {
        throw EUnreadableFile(e.what());
    }
    encryptionType = in.EncryptionType;
    if (read)
        return true;
    damaged = true;
    if (pfm.LastError == pfmChecksumMismatch && !ownKey)
        pfm.DecodeBuffer(data, dataSize, pfm.DataKey, in.EncryptionType);
    return false;
}

// The fresh container's physical file goes with it.
void discardFresh(std::unique_ptr<TSingleFileSystem>& fresh)
{
    if (!fresh)
        return;
    try {
        TPageFileManager& pfm = fresh->PageFile();
        pfm.SFSFile()->Close();
        pfm.DeleteFile();
    } catch (...) {
        // What cannot be deleted is replaced by the next run's fresh file.
    }
    fresh.reset();
}

} // namespace

bool TSingleFileSystem::Repair(std::string& Log, bool Strict)
{
    if (ReadOnly)
        return false;
    return InternalRepair(Log, Strict, false, "", "", "");
}

bool TSingleFileSystem::InternalRepair(std::string& Log, bool Strict, bool ChangePassword,
                                       const std::string& NewPassword, const std::string& Question,
                                       const std::string& Answer)
{
    // A progress handler that processes window events may start another
    // repair of this container from a timer: that one must not run.
    if (Repairing)
        return false;
    Repairing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{Repairing};

    const std::string keptDir = DIR->GetCurrentDir();
    if (!PrepareRepair(Log))
        return false;

    LastError = 0;
    const int pageSize = PFM->Header.PageSize;
    const bool exclusive = PFM->Exclusive();
    std::unique_ptr<TSingleFileSystem> fresh;
    try {
        fresh = CreateFreshContainer(ChangePassword, NewPassword, Question, Answer);
        if (!CopyRecords(*fresh, Log, Strict)) {
            discardFresh(fresh);
            RepairLosses.clear();
            return false;
        }
        StampFolders(*fresh);
        fresh->FlushMaps();
        FlushMaps();
    } catch (const std::exception& e) {
        Log += std::string("Critical error occured. Original file restored.") + kLineEnd + e.what();
        discardFresh(fresh);
        RepairLosses.clear();
        return false;
    }

    // A container rebuilt under a new password had nothing wrong with it:
    // its old file goes. A damaged one is kept, as the only copy of what
    // the rebuild could not read.
    if (!PutFreshInPlace(fresh, !ChangePassword)) {
        RepairLosses.clear();
        return false;
    }
    DestroyEngine();
    fresh.reset();
    if (ChangePassword)
        Password = NewPassword;
    ReopenRepaired(pageSize, exclusive);
    DIR->SetCurrentDir(keptDir);
    return true;
}

// Before a run: what can be neither rebuilt nor lost is refused, and the
// disk must hold a second container of this size.
bool TSingleFileSystem::PrepareRepair(std::string& Log)
{
    // Access times kept in memory go to the damaged file first: a repair
    // that is cancelled leaves that file as it stands now, and nothing is
    // written into it afterwards.
    try {
        DIR->WritePendingAccessTimes();
    } catch (const Exception&) {
    }

    FolderStamps.clear();
    RepairLosses.clear();
    KeptOriginal.clear();
    Log.clear();
    Cancelled = false;
    if (InMemory || PFM->InMemory())
        return false;
    // Under a data key nothing confirmed, the fresh container could take no
    // record: a rebuild would only lose what it could not copy.
    if (PFM->Header.Encrypted && !PFM->DataKeyConfirmed()) {
        LastError = sfsKeyNotConfirmed;
        return false;
    }

    if (PFM->DiskFree() < DiskSize()) {
        Log = "Not enough space.";
        try {
            DoOnDiskFull();
        } catch (...) {
        }
        return false;
    }
    return true;
}

// The fresh container beside the damaged one, with its page size and
// extent, under the new password or with the damaged one's password header.
std::unique_ptr<TSingleFileSystem> TSingleFileSystem::CreateFreshContainer(bool ChangePassword,
                                                                          const std::string& NewPassword,
                                                                          const std::string& Question,
                                                                          const std::string& Answer)
{
    const int pageSize = PFM->Header.PageSize;
    std::unique_ptr<TSingleFileSystem> fresh;
    {
        MinPageSizeGuard guard(pageSize);
        fresh = std::make_unique<TSingleFileSystem>(FileName + kFreshSuffix, fmCreate, false,
                                                    ChangePassword ? NewPassword : Password,
                                                    ChangePassword ? Question : std::string(),
                                                    ChangePassword ? Answer : std::string(), GetCompressionLevel(),
                                                    pageSize, PFM->Header.ExtentPageCount, -1);
    }
    if (!ChangePassword) {
        // The same password header, and with it the same data key, so that
        // the rebuilt container opens with the same password.
        fresh->PageFile().TakeDataKey(*PFM);
    }
    return fresh;
}

// Every directory record in record order, with progress. False when the
// page buffer cannot be had or the run is cancelled; raises on a critical
// error.
bool TSingleFileSystem::CopyRecords(TSingleFileSystem& Fresh, std::string& Log, bool Strict)
{
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(size_t(PFM->GetPageDataSize()), 0);
    } catch (const std::bad_alloc&) {
        LastError = kRepairNoBuffer;
        return false;
    }
    Fresh.PageFile().SaveSFHeader();

    const int recordCount = DIR->Items().ItemCount();
    ProgressTotal = recordCount;
    ProgressPosition = 0;
    const uint64_t readErrors = DiskReadErrors();
    for (int i = 0; i < recordCount; ++i) {
        DoOnProgress(ProgressPosition / ProgressTotal * 100);
        if (Cancelled) {
            Log += std::string("RepairFile cancelled. Original file restored.") + kLineEnd;
            return false;
        }
        ProgressPosition = i + 1;
        RepairRecord(Fresh, i, buffer, Log, Strict);
        if (DiskReadErrors() != readErrors) {
            LastError = sfsReadRefused;
            Log += std::string("The disk could not read the file. Original file restored.") + kLineEnd;
            return false;
        }
    }
    return true;
}

// Folders keep their attributes and times like files do. They get them
// last: a hidden folder is not found by name, so files copied after it
// would make it again.
void TSingleFileSystem::StampFolders(TSingleFileSystem& Fresh)
{
    for (const auto& [item, record] : FolderStamps) {
        TDirectoryElement made;
        Fresh.DIR->ReadItem(item, made);
        made.Attr = record.Attr | faDirectory;
        made.CreationTime = record.CreationTime;
        made.LastWriteTime = record.LastWriteTime;
        made.LastAccessTime = record.LastAccessTime;
        Fresh.DIR->WriteItem(item, made);
    }
}

// The old file moves aside to the first free name of its kind and the
// fresh one takes its name; then the old one goes, unless it is kept (as
// KeptOriginal). False, with the old file open under its name again and the
// fresh one gone, when a rename fails.
bool TSingleFileSystem::PutFreshInPlace(std::unique_ptr<TSingleFileSystem>& Fresh, bool KeepOld)
{
    // Both physical files are closed for the renames.
    TSFSHugeFile& damagedFile = *PFM->SFSFile();
    TSFSHugeFile& freshFile = *Fresh->PageFile().SFSFile();
    Fresh->PageFile().FlushFileBuffers();
    PFM->FlushFileBuffers();
    freshFile.Close();
    damagedFile.Close();

    // A name no part of the chain has: the parts are the name and a number.
    std::string aside;
    for (unsigned n = KeepOld ? 1 : 0;; ++n) {
        aside = KeepOld ? FileName + kKeptSuffix + (n > 1 ? std::to_string(n) : std::string())
                        : FileName + std::to_string(n);
        if (!diskFileExists(aside))
            break;
    }
    // Each rename is tried once: a name that cannot be taken now will not be
    // taken by trying again.
    auto restoreDamaged = [&](bool movedAside) {
        if (movedAside)
            PFM->RenameFile(FileName);
        damagedFile.Open(false, true);
        discardFresh(Fresh);
        LastError = kRepairRenameFailed;
        return false;
    };
    if (!PFM->RenameFile(aside))
        return restoreDamaged(false);
    if (!Fresh->PageFile().RenameFile(FileName))
        return restoreDamaged(true);

    if (KeepOld)
        KeptOriginal = aside;
    else
        PFM->DeleteFile();
    return true;
}

// The engine is built again on the repaired file; handles opened before
// the repair are gone.
void TSingleFileSystem::ReopenRepaired(int PageSize, bool Exclusive)
{
    Mode = fmOpenReadWrite | (Exclusive ? fmShareExclusive : 0);
    {
        MinPageSizeGuard guard(PageSize);
        BuildEngine(kDefaultPageSize, kDefaultExtentPageCount, -1, "", "", Mode);
    }
    DoOnProgress(100);
}

// One directory record: a folder is made with its parents, a file is made
// in its folder and its data copied. What cannot be made or read is left out
// with a line in the log; that, and a file kept with damaged bytes or
// another size, is named in RepairLosses.
void TSingleFileSystem::RepairRecord(TSingleFileSystem& Fresh, int ItemNo, std::vector<uint8_t>& Buffer,
                                     std::string& Log, bool Strict)
{
    TDirectoryElement record;
    DIR->ReadItem(ItemNo, record);
    if (IsDeleted(record))
        return;
    const std::string path = DIR->GetFullFilePath(ItemNo);
    auto dirLost = [&](const std::string& folder) {
        Log += "Directory " + QuotedText(folder, '"') + " deleted. " + kLineEnd;
        RepairLosses.push_back({folder, kFolderLeftOut});
    };
    auto fileLost = [&] {
        Log += "File " + QuotedText(path, '"') + " deleted. " + kLineEnd;
        RepairLosses.push_back({path, kFileLeftOut});
    };

    if (IsFolder(record)) {
        Fresh.ForceDirectories(path);
        const int item = Fresh.DIR->FindByName(path);
        if (item < 0 || !Fresh.IsFolderItem(item)) {
            dirLost(path);
            return;
        }
        FolderStamps.push_back({item, record});
        return;
    }

    const std::string folder = path.substr(0, path.rfind('\\'));
    if (!folder.empty()) {
        Fresh.ForceDirectories(folder);
        if (!Fresh.DirectoryExists(folder)) {
            dirLost(folder);
            return;
        }
    }
    // Two records of one name (or of names that differ in case only) are
    // damage: the second is kept under a free name, never over the first.
    const std::string target = Fresh.DIR->FindByName(path) >= 0 ? freeNameBeside(*Fresh.DIR, path) : path;
    const int handle = Fresh.FileOpen(target, fmCreate, "", "", "");
    if (handle < 0) {
        fileLost();
        return;
    }
    const int freshItem = Fresh.FindHandle(handle)->ItemNo;
    TRepairCopy copied;
    try {
        copied = RepairFileData(Fresh, record, freshItem, Buffer, Strict);
    } catch (const EUnreadableFile&) {
        copied = TRepairCopy::Failed;
    }
    Fresh.FileClose(handle);
    if (target != path && copied != TRepairCopy::Failed)
        RepairLosses.push_back({target, kFileRenamed + QuotedText(target.substr(target.rfind('\\') + 1), '"')});
    if (copied == TRepairCopy::Damaged)
        RepairLosses.push_back({target, kFileDamaged});
    if (copied == TRepairCopy::Resized)
        RepairLosses.push_back({target, kFileResized});
    if (copied != TRepairCopy::Failed)
        return;
    fileLost();
    if (Strict)
        throw Exception("TSingleFileSystem.InternalRepair - file " + QuotedText(path, '"') + " could not be copied completely.");
    // Without strict, a file whose pages cannot be found is left out whole.
    if (!Fresh.DeleteFile(target))
        throw Exception("TSingleFileSystem.InternalRepair - cannot remove the incomplete copy of " + QuotedText(target, '"'));
}

// The pages of a damaged file a repair copies, and its size. The size is
// trusted as far as the file's map holds pages for it; pages the map names
// beyond it are cut off, as a write cut short leaves them. A size the map
// cannot back (larger than its pages, below 0, or 0 while the map names
// pages) gives way to what the map holds: its pages, less the zeros that
// end the last of them, since every write keeps the unused end of a file's
// last page zero. False when the size names bytes and no page of them can
// be found.
bool TSingleFileSystem::RepairSourcePages(const TDirectoryElement& Record, std::vector<int32_t>& Pages,
                                          int64_t& Size, bool& Damaged, bool& Resized)
{
    const int dataSize = PFM->GetPageDataSize();
    Size = Record.Size;
    Pages.clear();
    Damaged = Resized = false;
    if (Record.FirstMapPageNo == -1)
        return Size == 0;
    const int64_t needed = CoverPageCount(Size, dataSize);
    const bool sizeFits = Size > 0 && needed < UFM->PagesOnDisk();
    TMappedPages mapped = UFM->WalkMap(Record.FirstMapPageNo, sizeFits ? needed : UFM->PagesOnDisk());
    Damaged = mapped.Damaged;
    Pages = std::move(mapped.Pages);
    if (sizeFits && int64_t(Pages.size()) == needed)
        return true;
    if (Pages.empty())
        return Size == 0;

    Resized = true;
    // A file with a password of its own is copied enciphered, so its zeros
    // cannot be seen: it keeps whole pages.
    if (Record.Encrypted) {
        Size = int64_t(Pages.size()) * dataSize;
        return true;
    }
    std::vector<uint8_t> data(static_cast<size_t>(dataSize));
    while (!Pages.empty()) {
        uint8_t encryptionType = 0;
        readRepairPage(*PFM, Pages.back(), data.data(), false, encryptionType, Damaged);
        const auto last = std::find_if(data.rbegin(), data.rend(), [](uint8_t b) { return b != 0; });
        if (last != data.rend()) {
            Size = int64_t(Pages.size() - 1) * dataSize + (data.rend() - last);
            return true;
        }
        Pages.pop_back();
    }
    Size = 0;
    return true;
}

// Copies the data of a damaged file into the fresh record: Failed when its
// pages cannot be found, Damaged when a page failed its check and was used
// as read (with Strict that makes the copy fail), Resized when the copy
// took another size than the record named. Raises when the fresh container
// cannot take the data.
TSingleFileSystem::TRepairCopy TSingleFileSystem::RepairFileData(TSingleFileSystem& Fresh,
                                                                 const TDirectoryElement& Record, int FreshItemNo,
                                                                 std::vector<uint8_t>& Buffer, bool Strict)
{
    const int dataSize = PFM->GetPageDataSize();
    // A file with its own password is copied enciphered as it is: its key
    // comes from its own password header, which goes along.
    const bool ownKey = Record.Encrypted != 0;

    std::vector<int32_t> sourcePages;
    int64_t size = 0;
    bool damaged = false, resized = false;
    if (!RepairSourcePages(Record, sourcePages, size, damaged, resized) || (Strict && (damaged || resized)))
        return TRepairCopy::Failed;
    const int64_t pageCount = int64_t(sourcePages.size());

    TDirectoryElement fresh;
    Fresh.DIR->ReadItem(FreshItemNo, fresh);
    if (pageCount > 0) {
        auto diskFull = [&]() {
            try {
                DoOnDiskFull();
            } catch (...) {
            }
            throw Exception("Not enough space");
        };
        if (!Fresh.UFM->SetSize(fresh, false, size))
            diskFull();
        fresh.Size = size;
        TIntegerArray targetPages(0, 10, 1000);
        Fresh.UFM->GetPages(fresh, false, targetPages, size, 0);
        if (targetPages.Count() != pageCount)
            diskFull();
        for (int64_t k = 0; k < pageCount; ++k) {
            uint8_t encryptionType = 0;
            if (!readRepairPage(*PFM, sourcePages[size_t(k)], Buffer.data(), ownKey, encryptionType, damaged) &&
                Strict)
                return TRepairCopy::Failed;
            const int64_t bytes = k + 1 < pageCount ? dataSize : size - (pageCount - 1) * dataSize;
            TFFPage out{};
            out.pData = Buffer.data();
            out.PageType = ptFileData;
            // A page copied as it lies keeps its own type: the zero pages of
            // a file that grew are plain even when the file has a password.
            out.EncryptionType = ownKey ? encryptionType : Fresh.PFM->Header.Encrypted;
            out.ChecksumType = 0;
            // The whole page is written, its tail beyond the file zero;
            // enciphered data stays whole, as its cipher works on the page.
            if (bytes < dataSize && !ownKey)
                std::memset(Buffer.data() + bytes, 0, size_t(dataSize - bytes));
            if (!Fresh.PFM->WritePage(out, targetPages[int(k)], dataSize, "", ownKey))
                diskFull();
        }
    }
    fresh.Size = size;
    fresh.PasswordHeader = Record.PasswordHeader;
    fresh.Encrypted = Record.Encrypted;
    fresh.Attr = Record.Attr;
    fresh.CreationTime = Record.CreationTime;
    fresh.LastWriteTime = Record.LastWriteTime;
    fresh.LastAccessTime = Record.LastAccessTime;
    Fresh.DIR->WriteItem(FreshItemNo, fresh);
    if (damaged)
        return TRepairCopy::Damaged;
    return resized ? TRepairCopy::Resized : TRepairCopy::Whole;
}

} // namespace kavro
