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
// A large container opened under the seal of its directory index (see
// ContainerFormat.h) is read on demand instead: names are found through the
// index, each checked against its record, and records are read from their
// pages when asked for, so opening reads a few pages whatever the size.
// The whole directory is read (as without an index) at the first change of
// a name, folder or attribute, at a listing with search records, when the
// index turns out wrong, or once the pages read on demand approach what
// reading it whole would cost.
//
// Name problems never raise (false or -1); unreadable or unwritable
// directory pages do.
#pragma once

#include "store/ContainerFormat.h"
#include "store/DIRArray.h"
#include "store/DirectoryIndex.h"
#include "store/IntegerArray.h"
#include "store/PasswordHeaderBytes.h"
#include "store/SearchRec.h"

#include <cstdint>
#include <memory>
#include <optional>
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

    // Whether the directory is read on demand through its index.
    bool OnDemand() const { return Index_ != nullptr; }
    // Reads the whole directory when it is read on demand; what the session
    // holds (open counts, access times, pages not yet written) stays.
    void Materialize();
    // The seal the container was opened under when its index was trusted.
    const std::optional<TDirIndexSeal>& OpenSeal() const { return OpenSeal_; }
    // Whether that index still holds: no record was added and no name,
    // folder, attribute or flag changed since, whether or not the whole
    // directory was read meanwhile.
    bool IndexStands() const { return IndexStands_; }
    // The data and map pages the records may own, as the orphan count takes
    // them (OrphanPages.h).
    int64_t RecordPages() const;
    // Pages read so far while reading on demand, the index's own included.
    int64_t PagesReadOnDemand() const { return OnDemandReads_ + (Index_ ? Index_->PagesRead() : 0); }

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

    // The whole directory: read first when it was read on demand.
    TDIRArray& Items()
    {
        Materialize();
        return Items_;
    }
    const TDIRArray& Items() const { return self().Items(); }
    // Directory page numbers in chain order.
    const TIntegerArray& DIRPages() const
    {
        self().Materialize();
        return DIRPages_;
    }
    int RecordsPerPage() const { return RecordsPerPage_; }

private:
    // Reading on demand changes only what memory holds of the directory:
    // the const look-ups reach it through this.
    TDIRManager& self() const { return const_cast<TDIRManager&>(*this); }
    bool openIndex();
    void loadAll();
    // Reads the whole directory once the pages read on demand reach the budget.
    void spent() const;
    // The directory as it stands, whichever way it is read.
    int itemCount() const;
    int dirPageCount() const;
    int32_t dirPageNo(int PageIndex) const;
    TDirBrief brief(int ItemNo) const;
    TDirectoryElement item(int ItemNo) const;
    std::string name(int ItemNo) const;
    bool isFolderItem(int ItemNo) const;
    int findFileByName(std::string_view Path, int StartDir) const;
    int findParentFolder(std::string_view Path, int StartDir, std::string& Name) const;
    void findItems(std::string_view Path, int Attr, int StartDir,
                   std::vector<std::pair<std::string, int32_t>>& Found) const;
    // The same through the index; nullopt when the index failed it.
    std::optional<int> findInFolderOnDemand(int Folder, std::string_view Name) const;
    std::optional<int> resolveOnDemand(std::string_view Path, int StartDir) const;
    // Kind of a listing through the index: nullopt when the index failed
    // it, kNameNotFound for a folder part that names nothing, else 0.
    std::optional<int> listOnDemand(std::string_view Path, int Attr, int StartDir,
                                    std::vector<TDirIndexItem>& Found) const;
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
    // Reading on demand: the index, the seal it was opened under, the
    // directory pages read since, the most that may be read before the
    // whole directory is, and how the records' pages changed since.
    std::unique_ptr<TDirectoryIndexReader> Index_;
    // Searches begun on demand, each the items found and the one given
    // last; their handles lie above those of the directory's own searches.
    struct Search {
        std::vector<int> Found;
        size_t Position = 0;
    };
    std::vector<std::optional<Search>> Searches_;
    std::optional<TDirIndexSeal> OpenSeal_;
    bool IndexStands_ = false;
    mutable int64_t OnDemandReads_ = 0;
    int64_t ReadBudget_ = 0;
    int64_t RecordPagesDelta_ = 0;
};

} // namespace kavro
