// TDIRManager: the container's directory on disk and the file-system
// operations on names.
//
// The directory records live in a chain of directory pages, whole records
// to a page (7 for 4096-byte pages); record i lies in the (i div per-page)th
// page of the chain. All records are kept in a TDIRArray while the container
// is open. Records are never removed: a deleted one is marked and reused by
// the next record added. Every change is on disk when the call returns; the
// container header names the chain and counts its pages and records, and is
// written last, so a failure part-way leaves the directory as it was.
//
// Name problems never raise (false or -1); unreadable or unwritable
// directory pages do.
#pragma once

#include "store/ContainerFormat.h"
#include "store/DIRArray.h"
#include "store/IntegerArray.h"
#include "store/PasswordHeaderBytes.h"
#include "store/SearchRec.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavro {

class TPageFileManager;
class TFreeSpaceManager;
struct TFFPage;

// LastError after a failure to get a directory page: the container cannot grow.
inline constexpr int kDirCannotGrow = -17;
// LastError when the first record of a container with a password would be
// enciphered under a data key nothing has confirmed (the page manager's
// pfmKeyNotConfirmed).
inline constexpr int kDirKeyNotConfirmed = -20;

class TDIRManager {
public:
    // Loads the directory of the container.
    TDIRManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace);
    TDIRManager(const TDIRManager&) = delete;
    TDIRManager& operator=(const TDIRManager&) = delete;

    // kDirCannotGrow after a failure to get a directory page, else 0; every
    // operation that changes, tests or lists names starts by clearing it
    // (the const look-ups leave it).
    int LastError = 0;

    // Reads all directory pages into the records; open counts start at 0.
    void Load();

    // Stores a record in the first deleted slot, or in a new one at the end
    // (with a new directory page when the last is full). False when the
    // container cannot grow.
    bool AddItem(const TDirectoryElement& Record);
    void ReadItem(int ItemNo, TDirectoryElement& Record) const;
    // The record as far as memory holds it, without reading its page: map
    // page, size, attributes, parent and flags; name, times and password
    // header zero. For reading a file, never to be written back.
    void ReadBrief(int ItemNo, TDirectoryElement& Record) const;
    // The record's last-write time folded into 32 bits, kept in memory: with
    // the size and the first map page it tells contents written since a
    // reader last looked, by this program or any other.
    uint32_t WriteStamp(int ItemNo) const;
    // Replaces a record and rewrites its directory page; a record marked
    // deleted loses its open count.
    void WriteItem(int ItemNo, const TDirectoryElement& Record);

    // Resolves a path from the current folder: an item number, kRootItemNo,
    // or below -1 when nothing has that name.
    int FindByName(const std::string& Path) const;
    std::string GetFullFilePath(int ItemNo) const;

    // A new, empty file record (an existing one of that name is not looked
    // for). The item number it received, or -1.
    int FileCreate(const std::string& FileName, const std::string& Password, const std::string& Question,
                   const std::string& Answer);
    // The record FileCreate would add for a file without a password, made
    // but not added: false for a name FileCreate refuses.
    bool NewFileRecord(const std::string& FileName, TDirectoryElement& Record) const;
    // Adds a record made by NewFileRecord (a deleted slot first); the item
    // number, or -1 with LastError set.
    int AddRecord(const TDirectoryElement& Record);
    // While deferred, a record added after the last stays out of the
    // directory on disk (its page is written, the header that counts it is
    // not) until the next flush of the free-space maps, which writes the
    // header; the owner flushes before the call that added it returns.
    void SetHeaderDeferred(bool Deferred) { HeaderDeferred_ = Deferred; }
    // Record changes that belong together (documents saved as one batch)
    // reach the disk together. While deferred, a changed directory page
    // stays in memory and the directory's counts in the container header
    // stay as they are on disk; nothing here flushes the free-space maps.
    // WriteDeferredPages writes the changed pages in directory order, each
    // once and neighbours in one request, then puts the counts in the
    // header for the owner to write. The owner writes the free-space maps
    // first, and the header after. Records are numbered in order while
    // deferred (the lowest free slot, then the end), so a record's folder,
    // made before it, never lies in a later page: pages written in order
    // show no record without its folder, however far the writes got.
    // Raises when a page cannot be written; the owner must then read the
    // directory afresh, as memory is ahead of the disk.
    void BeginDeferredPages() { Deferred_ = true; }
    bool PagesDeferred() const { return Deferred_; }
    void WriteDeferredPages();
    // Counts the file as open once more; Key receives the file's data key
    // when it has a password of its own. The item number, or -1 for a folder
    // or a name not found. In a writable container the access time changes
    // in memory only: it reaches the disk with the next write of the record's
    // directory page or through WritePendingAccessTimes, so that reading
    // documents writes nothing.
    int FileOpen(const std::string& FileName, const std::string& Password, std::string& Key);
    // Writes the directory pages whose access times changed since they were
    // last written (the owner calls it when flushing and closing).
    void WritePendingAccessTimes();
    bool HasPendingAccessTimes() const { return PendingPageCount > 0; }
    void FileClose(int ItemNo);
    // Open count of an item, -1 for an invalid number.
    int GetOpenFiles(int ItemNo) const;

    // Renames or moves a file or folder (a folder takes its subtree along);
    // folders named in NewName that do not exist are made first.
    bool RenameFile(const std::string& OldName, const std::string& NewName);

    bool CreateDir(const std::string& Name);
    // Removes an empty folder.
    bool RemoveDir(const std::string& Name);
    // Makes every missing folder of the path. Raises when a folder above the
    // last cannot be made.
    bool ForceDirectories(const std::string& Path);
    // Also true for the name of a plain file, so that no folder takes a
    // file's name.
    bool DirectoryExists(const std::string& Name);

    // Folder listing from the root for a path that begins with a separator,
    // else from the current folder.
    int FindFirst(const std::string& Path, int Attr, TSearchRec& SearchRec);
    // The names and attributes of what that listing finds, in its order,
    // without reading any directory page.
    void FindNames(const std::string& Path, int Attr, std::vector<std::pair<std::string, int32_t>>& Found) const;
    int FindNext(TSearchRec& SearchRec);
    void FindClose(TSearchRec& SearchRec);

    const std::string& GetCurrentDir() const { return CurrentDir; }
    int GetCurrentDirItemNo() const { return CurrentDirItemNo; }
    // Only a folder (or the root) can become the current folder.
    bool SetCurrentDir(const std::string& Name);

    // Per-file passwords, by name. A name that resolves to no record gives
    // false, an empty question, or no change.
    bool IsPasswordValid(const std::string& FileName, const std::string& Password);
    bool RestorePasswordByControlAnswer(const std::string& FileName, const std::string& Answer,
                                        std::string& Password);
    std::string GetControlQuestion(const std::string& FileName);
    bool GetPasswordHeader(const std::string& FileName, TPasswordHeader& Header);
    void SetPasswordHeader(const std::string& FileName, const TPasswordHeader& Header);
    bool IsFileEncrypted(const std::string& FileName);

    TDIRArray& Items() { return Items_; }
    const TDIRArray& Items() const { return Items_; }
    // Directory page numbers in chain order.
    const TIntegerArray& DIRPages() const { return DIRPages_; }
    int RecordsPerPage() const { return RecordsPerPage_; }

private:
    int addItem(const TDirectoryElement& Record);
    int appendRecord(const TDirectoryElement& Record);
    int appendDeferred(const TDirectoryElement& Record);
    void writeItem(int ItemNo, const TDirectoryElement& Record);
    // A directory page as last read or written: its header and plain data.
    struct CachedPage {
        int Index = -1;
        uint64_t Used = 0;
        bool Dirty = false;  // changed while deferred: not on disk yet
        TPageHeader Header{};
        std::vector<uint8_t> Data;
    };
    const CachedPage& cachedPage(int PageIndex);
    void rememberPage(int PageIndex, const TFFPage& Page, bool Dirty = false);
    void forgetPages();
    void readRecord(int ItemNo, TDirectoryElement& Record);
    void stamp(int ItemNo, const TDirectoryElement& Record);
    int neighbourRun(const std::vector<int>& Indexes, size_t At) const;
    void fillPage(TFFPage& Page, int PageIndex, int ItemNo, const TDirectoryElement& Record);
    void pageWritten(int PageIndex, const TFFPage& Page);
    void addPendingAccessTimes(int PageIndex, uint8_t* Data) const;
    int recordOf(const std::string& FileName, TDirectoryElement& Record) const;
    bool createDir(const std::string& Name);
    bool forceDirectories(const std::string& Path);
    bool directoryExists(const std::string& Name);
    bool wouldEnterOwnSubtree(int ItemNo, const std::string& NewName) const;

    TPageFileManager& PageFile;
    TFreeSpaceManager& FreeSpace;
    TIntegerArray DIRPages_;
    int RecordsPerPage_;
    int DIRDataSize;
    TDIRArray Items_;
    std::vector<uint32_t> WriteStamps_;  // by item number
    std::unordered_map<int, int32_t> OpenCounts;  // of the items opened, in memory only
    // 1 for each directory page with access times not yet written, by page
    // index, and how many there are.
    std::vector<uint8_t> PendingPages_;
    int PendingPageCount = 0;
    bool HeaderDeferred_ = false;
    bool Deferred_ = false;
    // Those access times by item number, of the items read since: a few
    // among many, so not a slot for every item of a large container.
    std::unordered_map<int, FILETIME> PendingAccess;
    FILETIME pendingAccess(int ItemNo) const
    {
        const auto time = PendingAccess.find(ItemNo);
        return time == PendingAccess.end() ? 0 : time->second;
    }
    // The few directory pages used last: whole records are read from them,
    // and a change of a record rewrites its page without reading it again.
    std::vector<CachedPage> Cache;
    uint64_t CacheClock = 0;
    std::string CurrentDir = "\\";
    int CurrentDirItemNo = kRootItemNo;
};

} // namespace kavro
