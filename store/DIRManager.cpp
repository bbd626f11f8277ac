#include "store/DIRManager.h"

#include "crypto/Crc16.h"
#include "base/Exception.h"
#include "base/Win1252.h"
#include "store/FreeSpaceManager.h"
#include "store/HugeFile.h"
#include "store/OrphanPages.h"
#include "store/PageFileManager.h"
#include "store/PageProtection.h"
#include "store/PathWalk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kavro {

namespace {


bool isRootName(const std::string& Name) { return Name == "\\" || Name == "/"; }

// Whether the folder listing's wildcard match of this character is the case
// folding of a name lookup: it is no wildcard or separator, and has no
// partner 32 codes away that the match takes for the same letter while the
// folding does not ("[" and "{").
bool plainLookupChar(uint8_t c)
{
    if (c == 0 || c == '*' || c == '?' || c == '\\' || c == '/')
        return false;
    for (const int d : {int(c) - 32, int(c) + 32})
        if (d >= 0 && d <= 255 && (c & d) >= 0x41 && AnsiUpperChar(c) != AnsiUpperChar(uint8_t(d)))
            return false;
    return true;
}

// A listing pattern that can only match names equal to it without regard to case.
bool isPlainName(std::string_view Pattern)
{
    if (Pattern.empty() || Pattern.size() > kMaxFileNameLength || Pattern == "." || Pattern == "..")
        return false;
    for (const char c : Pattern)
        if (!plainLookupChar(uint8_t(c)))
            return false;
    return true;
}

[[noreturn]] void raise(const char* what, int32_t pageNo) { throw Exception(what + std::to_string(pageNo)); }

// Directory pages kept at hand, beside those changed and not yet written.
constexpr size_t kCachedPages = 8;

} // namespace

TDIRManager::TDIRManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace)
    : PageFile(pageFile),
      FreeSpace(freeSpace),
      RecordsPerPage_(pageFile.GetPageDataSize() / int(kDirectoryElementSize)),
      DIRDataSize(RecordsPerPage_ * int(kDirectoryElementSize)),
      Items_(RecordsPerPage_, RecordsPerPage_ * 10)
{
    Items_.SetRecordSource([this](int ItemNo, TDirectoryElement& Record) { readRecord(ItemNo, Record); });
    if (!openIndex())
        Load();
}

// The index is trusted only under a seal that the file's modification time
// still matches: written by the last write of a close, it is broken by any
// write since, by any program. A container in parts may be written in a
// part whose time the seal does not name: it is always read whole.
bool TDIRManager::openIndex()
{
    const TSFSHeader& h = PageFile.Header;
    TDirIndexSeal seal;
    std::memcpy(&seal, h.Reserved, sizeof seal);
    TSFSHugeFile* file = PageFile.SFSFile();
    if (std::memcmp(seal.Magic, kDirIndexSealMagic, sizeof seal.Magic) != 0 || h.Encrypted
        || h.DIRItemCount < kDirIndexMinRecords || !file || file->InMemory() || file->PartCount() != 1)
        return false;
    const std::optional<int64_t> modified = file->Part(0).ModifiedNs();
    if (!modified || *modified != seal.ModifiedNs)
        return false;
    auto index = std::make_unique<TDirectoryIndexReader>(PageFile, seal);
    if (index->Broken())
        return false;
    Index_ = std::move(index);
    OpenSeal_ = seal;
    IndexStands_ = true;
    // Reading the whole directory takes about one request for every 32
    // pages and reads them all; on demand, each page is a request.
    ReadBudget_ = std::max<int64_t>(64, h.DIRPageCount / 16);
    return true;
}

void TDIRManager::Materialize()
{
    if (!Index_)
        return;
    // The pages at hand stay: they hold what the disk holds, or what a
    // deferred write has not written yet.
    Index_.reset();
    loadAll();
}

void TDIRManager::spent() const
{
    if (Index_ && PagesReadOnDemand() >= ReadBudget_)
        self().Materialize();
}

int64_t TDIRManager::RecordPages() const
{
    if (Index_ && OpenSeal_)
        return OpenSeal_->RecordPages + RecordPagesDelta_;
    const int dataSize = PageFile.GetPageDataSize();
    int64_t pages = 0;
    for (int i = 0; i < Items_.ItemCount(); ++i) {
        const TDirBrief b = Items_.Brief(i);
        pages += OwnablePages(b.Size, b.FirstMapPageNo, dataSize);
    }
    return pages;
}

// The directory pages are read in runs of neighbouring pages, one request a
// run: the chain usually goes on in the next page (a directory of more than
// eight pages owns whole extents), and a run grows while it does.
void TDIRManager::Load()
{
    LastError = 0;
    Index_.reset();
    OpenSeal_.reset();
    IndexStands_ = false;
    OpenCounts.clear();
    PendingPages_.clear();
    PendingPageCount = 0;
    PendingAccess = {};
    forgetPages();
    loadAll();
}

// A page at hand stands for its page on disk: it holds the same records,
// or newer ones not yet written.
void TDIRManager::loadAll()
{
    const TSFSHeader& h = PageFile.Header;
    DIRPages_.Clear();
    Items_.SetSize(0);
    WriteStamps_.clear();
    // The directory's pages are pages of the file, whatever the header
    // claims: the records are counted before room is made for them.
    const int64_t pageSize = h.PageSize;
    const int64_t pagesInFile =
        std::min<int64_t>(h.PageCount, (PageFile.SFSFile()->GetSize() + pageSize - 1) / pageSize);
    if (h.DIRPageCount < 0 || h.DIRItemCount < 0 || h.DIRPageCount > pagesInFile
        || int64_t(h.DIRItemCount) > int64_t(h.DIRPageCount) * RecordsPerPage_)
        throw Exception("TDIRManager.Load - directory counts do not match, DIRPageCount = "
                        + std::to_string(h.DIRPageCount) + ", DIRItemCount = " + std::to_string(h.DIRItemCount));
    if (h.DIRItemCount > 0) {
        Items_.SetSize(h.DIRItemCount);
        WriteStamps_.reserve(size_t(h.DIRItemCount));
    }
    Items_.BeginLoading();

    TFFPage page{};
    // A chain link comes from disk: it must name a page of the file that
    // the free-space maps do not keep, and no page twice.
    std::vector<uint64_t> seen(size_t(pagesInFile + 63) / 64, 0);
    std::vector<uint8_t> run;
    int32_t runFirst = 0;
    int runCount = 0;
    int runLength = 8;
    int32_t pageNo = h.FirstDIRPageNo;
    int itemNo = 0;
    TDirectoryElement record;
    for (int i = 0; i < h.DIRPageCount; ++i) {
        const bool placed = pageNo >= h.FirstExtentPageNo && pageNo >= 1 && pageNo < pagesInFile
                            && !FreeSpace.IsMapPage(pageNo) && !(seen[size_t(pageNo) / 64] >> (pageNo % 64) & 1);
        if (!placed)
            raise("TDIRManager.Load - can not load page, pageNo = ", pageNo);
        seen[size_t(pageNo) / 64] |= uint64_t(1) << (pageNo % 64);
        if (pageNo < runFirst || pageNo >= runFirst + runCount) {
            // Where the last run was used to its end, the next is longer, up
            // to a size that stays in the processor's cache while its
            // records are taken out.
            runLength = pageNo == runFirst + runCount ? std::min(runLength * 2, 64) : 8;
            const int want = int(std::min<int64_t>({int64_t(runLength), int64_t(h.DIRPageCount) - i,
                                                    pagesInFile - pageNo}));
            runFirst = pageNo;
            runCount = PageFile.ReadPageImages(pageNo, want, run);
            // The pages after a directory page may be any file's: one the
            // disk will not read fails the whole run, and the directory
            // page is then read alone.
            if (runCount == 0 && want > 1) {
                runLength = 1;
                runCount = PageFile.ReadPageImages(pageNo, 1, run);
            }
            if (runCount == 0)
                raise("TDIRManager.Load - can not load page, pageNo = ", pageNo);
        }
        uint8_t* image = run.data() + size_t(pageNo - runFirst) * size_t(pageSize);
        if (!PageFile.DecodePageImage(image, page, DIRDataSize, "") || page.PageType != ptDirectory)
            raise("TDIRManager.Load - can not load page, pageNo = ", pageNo);
        DIRPages_.Append(pageNo);
        const CachedPage* held = nullptr;
        for (const CachedPage& c : Cache)
            if (c.Index == i)
                held = &c;
        const uint8_t* records = held ? held->Data.data() : page.pData;
        for (int slot = 0; slot < RecordsPerPage_ && itemNo < h.DIRItemCount; ++slot, ++itemNo) {
            std::memcpy(&record, records + size_t(slot) * kDirectoryElementSize, sizeof record);
            Items_.AppendItem(record);
            stamp(itemNo, record);
        }
        if (i + 1 == h.DIRPageCount && !held)
            rememberPage(i, page);  // the page new records go to
        pageNo = page.NextPageNo;
    }
    Items_.EndLoading();
}

const TDIRManager::CachedPage& TDIRManager::cachedPage(int PageIndex)
{
    for (CachedPage& c : Cache)
        if (c.Index == PageIndex) {
            c.Used = ++CacheClock;
            return c;
        }
    TPageBuffer buffer(PageFile);
    TFFPage& page = buffer.page;
    if (Index_) {
        // A page the index names that is no directory page, or none at
        // all: the index is wrong, and the directory is read whole.
        ++OnDemandReads_;
        const int32_t pageNo = dirPageNo(PageIndex);
        if (Index_ && (pageNo < 1 || !PageFile.ReadPage(page, pageNo, DIRDataSize, "", false)
                       || page.PageType != ptDirectory))
            Materialize();
    }
    const int32_t pageNo = dirPageNo(PageIndex);
    if (!Index_ && !PageFile.ReadPage(page, pageNo, DIRDataSize, "", false))
        raise("TDIRManager.ReadItem - can not load page, pageNo = ", pageNo);
    rememberPage(PageIndex, page);
    for (CachedPage& c : Cache)
        if (c.Index == PageIndex)
            return c;
    throw Exception("TDIRManager.ReadItem - page cache lost a page");
}

void TDIRManager::rememberPage(int PageIndex, const TFFPage& Page, bool Dirty)
{
    CachedPage* slot = nullptr;
    for (CachedPage& c : Cache)
        if (c.Index == PageIndex)
            slot = &c;
    // A page not yet written is never let go: the cache grows instead.
    if (!slot) {
        for (CachedPage& c : Cache)
            if (!c.Dirty && (!slot || c.Used < slot->Used))
                slot = &c;
        if (!slot || Cache.size() < kCachedPages)
            slot = &Cache.emplace_back();
    }
    slot->Index = PageIndex;
    slot->Used = ++CacheClock;
    slot->Dirty = slot->Dirty || Dirty;
    slot->Header = Page;
    slot->Data.assign(Page.pData, Page.pData + DIRDataSize);
}

void TDIRManager::forgetPages()
{
    Cache.clear();
    CacheClock = 0;
}

// The record as it stands: from its page, with an access time not yet written.
void TDIRManager::readRecord(int ItemNo, TDirectoryElement& Record)
{
    const CachedPage& c = cachedPage(ItemNo / RecordsPerPage_);
    std::memcpy(&Record, c.Data.data() + size_t(ItemNo % RecordsPerPage_) * kDirectoryElementSize, sizeof Record);
    if (const FILETIME pending = pendingAccess(ItemNo))
        Record.LastAccessTime = pending;
}

// After a write of directory page PageIndex: the cache holds what is on
// disk, and the access times that went with it are no longer pending.
void TDIRManager::pageWritten(int PageIndex, const TFFPage& Page)
{
    rememberPage(PageIndex, Page);
    if (size_t(PageIndex) < PendingPages_.size() && PendingPages_[size_t(PageIndex)]) {
        PendingPages_[size_t(PageIndex)] = 0;
        --PendingPageCount;
        for (int slot = 0; slot < RecordsPerPage_ && !PendingAccess.empty(); ++slot)
            PendingAccess.erase(PageIndex * RecordsPerPage_ + slot);
    }
}

// The page image of directory page PageIndex: its records as they are
// (with the access times not yet written), with Record in place of item
// ItemNo, and zeros in the slots beyond the last. The page's header is left
// to the caller.
void TDIRManager::fillPage(TFFPage& Page, int PageIndex, int ItemNo, const TDirectoryElement& Record)
{
    if (PageIndex < dirPageCount())
        std::memcpy(Page.pData, cachedPage(PageIndex).Data.data(), size_t(DIRDataSize));
    else
        std::memset(Page.pData, 0, size_t(DIRDataSize));
    for (int slot = 0; slot < RecordsPerPage_; ++slot) {
        const int item = PageIndex * RecordsPerPage_ + slot;
        uint8_t* at = Page.pData + size_t(slot) * kDirectoryElementSize;
        if (item == ItemNo)
            std::memcpy(at, &Record, kDirectoryElementSize);
        else if (item >= itemCount())
            std::memset(at, 0, kDirectoryElementSize);
        else if (const FILETIME pending = pendingAccess(item))
            std::memcpy(at + offsetof(TDirectoryElement, LastAccessTime), &pending, sizeof(FILETIME));
    }
}

bool TDIRManager::AddItem(const TDirectoryElement& Record)
{
    LastError = 0;
    return addItem(Record) >= 0;
}

int TDIRManager::addItem(const TDirectoryElement& Record)
{
    IndexStands_ = false;
    Materialize();
    const int reuse = Items_.FirstDeletedItem();
    if (reuse >= 0) {
        writeItem(reuse, Record);
        return reuse;
    }
    return Deferred_ ? appendDeferred(Record) : appendRecord(Record);
}

// A record after the last while deferred: its page (and the last page's
// link to a new one) changes in memory; the header counts it once the
// pages are written.
int TDIRManager::appendDeferred(const TDirectoryElement& Record)
{
    const TSFSHeader& h = PageFile.Header;
    if (h.Encrypted && !PageFile.DataKeyConfirmed()) {
        LastError = kDirKeyNotConfirmed;
        return -1;
    }
    const int itemNo = Items_.ItemCount();
    const int pageIndex = itemNo / RecordsPerPage_;
    TPageBuffer buffer(PageFile);
    TFFPage& page = buffer.page;
    if (pageIndex < DIRPages_.Count()) {
        static_cast<TPageHeader&>(page) = cachedPage(pageIndex).Header;
        fillPage(page, pageIndex, itemNo, Record);
        rememberPage(pageIndex, page, true);
    } else {
        TIntegerArray pages;
        const int nearPage = DIRPages_.Empty() ? h.FirstExtentPageNo : DIRPages_.Last();
        if (!FreeSpace.GetPages(1, nearPage, DIRPages_.Count() > 8, pages)) {
            LastError = kDirCannotGrow;
            return -1;
        }
        if (!DIRPages_.Empty()) {
            TPageBuffer lastBuffer(PageFile);
            TFFPage& last = lastBuffer.page;
            const CachedPage& cached = cachedPage(DIRPages_.Count() - 1);
            static_cast<TPageHeader&>(last) = cached.Header;
            std::memcpy(last.pData, cached.Data.data(), size_t(DIRDataSize));
            last.NextPageNo = pages[0];
            rememberPage(DIRPages_.Count() - 1, last, true);
        }
        page.NextPageNo = -1;
        page.PageType = ptDirectory;
        page.ChecksumType = crcXor32;
        page.EncryptionType = h.Encrypted;
        fillPage(page, pageIndex, itemNo, Record);
        DIRPages_.Append(pages[0]);
        rememberPage(pageIndex, page, true);
    }
    Items_.AppendItem(Record);
    stamp(itemNo, Record);
    return itemNo;
}

// A record after the last. The disk is changed in an order that keeps the
// directory whole at every step: the new page is taken and linked first, the
// record's page written next, the free-space maps then, and only the header
// write that counts them makes the record part of the directory. Memory
// follows once the header is written.
int TDIRManager::appendRecord(const TDirectoryElement& Record)
{
    TSFSHeader& h = PageFile.Header;
    if (h.Encrypted && !PageFile.DataKeyConfirmed()) {
        LastError = kDirKeyNotConfirmed;
        return -1;
    }
    const int itemNo = h.DIRItemCount;
    const int pageIndex = itemNo / RecordsPerPage_;
    const bool freshPage = pageIndex >= DIRPages_.Count();

    int32_t newPage = -1;
    if (freshPage) {
        TIntegerArray pages;
        const int nearPage = DIRPages_.Empty() ? h.FirstExtentPageNo : DIRPages_.Last();
        if (!FreeSpace.GetPages(1, nearPage, h.DIRPageCount > 8, pages)) {
            LastError = kDirCannotGrow;
            return -1;
        }
        newPage = pages[0];
    }

    const int32_t savedPageCount = h.DIRPageCount;
    const int32_t savedFirstPage = h.FirstDIRPageNo;
    const int32_t savedItemCount = h.DIRItemCount;
    try {
        if (freshPage && !DIRPages_.Empty()) {
            TFFPage last{};
            const int32_t lastNo = DIRPages_.Last();
            static_cast<TPageHeader&>(last) = cachedPage(DIRPages_.Count() - 1).Header;
            last.NextPageNo = newPage;
            if (!PageFile.WritePage(last, lastNo, 0, ""))
                raise("TDIRManager.AddItem - can not save last page, pageNo = ", lastNo);
            for (CachedPage& c : Cache)
                if (c.Index == DIRPages_.Count() - 1)
                    c.Header.NextPageNo = newPage;
        }

        TPageBuffer buffer(PageFile);
        TFFPage& page = buffer.page;
        const int32_t pageNo = freshPage ? newPage : DIRPages_[pageIndex];
        if (!freshPage) {
            static_cast<TPageHeader&>(page) = cachedPage(pageIndex).Header;
        } else {
            page.NextPageNo = -1;
            page.PageType = ptDirectory;
            page.ChecksumType = crcXor32;
            page.EncryptionType = h.Encrypted;
        }
        fillPage(page, pageIndex, itemNo, Record);
        // While the header waits, the record is not part of the directory
        // on disk before the header write, which writes a held page first:
        // a document saved into a folder made for it takes one write of
        // the page for both records.
        const bool hold = HeaderDeferred_ && !freshPage;
        if (hold ? !PageFile.HoldPage(page, pageNo, DIRDataSize) : !PageFile.WritePage(page, pageNo, DIRDataSize, ""))
            raise("TDIRManager.AddItem - can not save page, pageNo = ", pageNo);
        pageWritten(pageIndex, page);

        if (freshPage) {
            if (h.DIRPageCount == 0)
                h.FirstDIRPageNo = newPage;
            ++h.DIRPageCount;
        }
        h.DIRItemCount = itemNo + 1;
        // The record may name pages taken since the maps were last written:
        // they go to the disk first, then the header (see FlushDeferred).
        PageFile.MarkHeaderPending();
        if (!HeaderDeferred_)
            FreeSpace.FlushDeferred();
    } catch (...) {
        // What the cache holds may be ahead of the directory now.
        forgetPages();
        h.DIRPageCount = savedPageCount;
        h.FirstDIRPageNo = savedFirstPage;
        h.DIRItemCount = savedItemCount;
        if (newPage >= 0) {
            // Nothing names the page: give it back if the disk still lets us.
            try {
                TIntegerArray pages;
                pages.Append(newPage);
                FreeSpace.FreePages(pages);
            } catch (const Exception&) {
            }
        }
        throw;
    }

    if (freshPage)
        DIRPages_.Append(newPage);
    Items_.AppendItem(Record);
    stamp(itemNo, Record);
    return itemNo;
}

void TDIRManager::ReadItem(int ItemNo, TDirectoryElement& Record) const { Record = item(ItemNo); }

void TDIRManager::stamp(int ItemNo, const TDirectoryElement& Record)
{
    if (WriteStamps_.size() <= size_t(ItemNo))
        WriteStamps_.resize(size_t(ItemNo) + 1, 0);
    const uint64_t time = Record.LastWriteTime;
    WriteStamps_[size_t(ItemNo)] = uint32_t(time ^ (time >> 32));
}

uint32_t TDIRManager::WriteStamp(int ItemNo) const
{
    if (Index_ && ItemNo >= 0 && ItemNo < itemCount()) {
        const uint64_t time = item(ItemNo).LastWriteTime;
        return uint32_t(time ^ (time >> 32));
    }
    return ItemNo >= 0 && size_t(ItemNo) < WriteStamps_.size() ? WriteStamps_[size_t(ItemNo)] : 0;
}

void TDIRManager::ReadBrief(int ItemNo, TDirectoryElement& Record) const
{
    const TDirBrief brief = this->brief(ItemNo);
    InitDirectoryElement(Record);
    Record.FirstMapPageNo = brief.FirstMapPageNo;
    Record.Size = brief.Size;
    Record.Attr = brief.Attr;
    Record.ParentItemNo = brief.ParentItemNo;
    Record.IsDirectory = brief.IsDirectory;
    Record.Deleted = brief.Deleted;
    Record.Encrypted = brief.Encrypted;
}

void TDIRManager::WriteItem(int ItemNo, const TDirectoryElement& Record)
{
    LastError = 0;
    writeItem(ItemNo, Record);
}

// The page is written before the record changes in memory, so a failed
// write leaves both as they were.
void TDIRManager::writeItem(int ItemNo, const TDirectoryElement& Record)
{
    if (ItemNo < 0 || ItemNo >= itemCount())
        throw Exception("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(ItemNo));
    // The index holds names, folders, attributes and flags: a change of one
    // of them is made with the whole directory in memory, and the index is
    // written again at the close.
    const TDirBrief was = brief(ItemNo);
    const bool keyChanged = was.Deleted != IsDeleted(Record) || was.IsDirectory != IsFolder(Record)
                            || was.Encrypted != (Record.Encrypted != 0) || was.ParentItemNo != Record.ParentItemNo
                            || was.Attr != Record.Attr || name(ItemNo) != GetFileName(Record);
    if (keyChanged) {
        IndexStands_ = false;
        Materialize();
    }
    if (Index_) {
        const int dataSize = PageFile.GetPageDataSize();
        RecordPagesDelta_ += OwnablePages(Record.Size, Record.FirstMapPageNo, dataSize)
                             - OwnablePages(was.Size, was.FirstMapPageNo, dataSize);
    }
    const int pageIndex = ItemNo / RecordsPerPage_;
    TPageBuffer buffer(PageFile);
    TFFPage& page = buffer.page;
    // Memory holds the record once its page is on disk (or held back).
    auto recorded = [&] {
        if (!Index_) {
            Items_.UpdateItem(Record, ItemNo);
            stamp(ItemNo, Record);
        }
        if (IsDeleted(Record))
            OpenCounts.erase(ItemNo);
    };
    if (Deferred_) {
        static_cast<TPageHeader&>(page) = cachedPage(pageIndex).Header;
        fillPage(page, pageIndex, ItemNo, Record);
        rememberPage(pageIndex, page, true);
        recorded();
        return;
    }
    FreeSpace.FlushDeferred();
    static_cast<TPageHeader&>(page) = cachedPage(pageIndex).Header;
    fillPage(page, pageIndex, ItemNo, Record);
    const int32_t pageNo = dirPageNo(pageIndex);
    if (!PageFile.WritePage(page, pageNo, DIRDataSize, "")) {
        forgetPages();  // the page on disk may be neither the old nor the new
        raise("TDIRManager.WriteItem - can not save page, pageNo = ", pageNo);
    }
    pageWritten(pageIndex, page);  // its access times went with it
    recorded();
}

int TDIRManager::FindByName(const std::string& Path) const { return findFileByName(Path, CurrentDirItemNo); }

std::string TDIRManager::GetFullFilePath(int ItemNo) const
{
    if (!Index_ || ItemNo < 0 || ItemNo >= itemCount())
        return Index_ ? "\\" : Items_.GetFullFilePath(ItemNo);
    std::vector<std::string> names;
    int current = ItemNo;
    // Each record appears at most once on a sound chain; a longer walk means
    // the parents of a damaged directory form a ring.
    while (names.size() < size_t(itemCount())) {
        const TDirectoryElement r = item(current);
        if (!Index_)
            return Items_.GetFullFilePath(ItemNo);
        names.emplace_back(GetFileName(r));
        const int parent = r.ParentItemNo;
        if (parent == current || parent < 0 || parent >= itemCount())
            break;
        current = parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path.append("\\").append(*it);
    return path;
}

// ---- the directory as it stands, whichever way it is read ----

int TDIRManager::itemCount() const { return Index_ ? PageFile.Header.DIRItemCount : Items_.ItemCount(); }

int TDIRManager::dirPageCount() const { return Index_ ? PageFile.Header.DIRPageCount : DIRPages_.Count(); }

int32_t TDIRManager::dirPageNo(int PageIndex) const
{
    if (Index_) {
        const int32_t pageNo = Index_->DirPageNo(PageIndex);
        if (!Index_->Broken())
            return pageNo;
        self().Materialize();
    }
    return DIRPages_[PageIndex];
}

TDirectoryElement TDIRManager::item(int ItemNo) const
{
    if (!Index_)
        return Items_.Item(ItemNo);
    if (ItemNo < 0 || ItemNo >= itemCount())
        throw Exception("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(ItemNo));
    TDirectoryElement record;
    self().readRecord(ItemNo, record);
    spent();
    return record;
}

TDirBrief TDIRManager::brief(int ItemNo) const
{
    if (!Index_)
        return Items_.Brief(ItemNo);
    const TDirectoryElement r = item(ItemNo);
    TDirBrief brief;
    brief.Size = r.Size;
    brief.FirstMapPageNo = r.FirstMapPageNo;
    brief.ParentItemNo = r.ParentItemNo;
    brief.Attr = r.Attr;
    brief.IsDirectory = IsFolder(r);
    brief.Deleted = IsDeleted(r);
    brief.Encrypted = r.Encrypted != 0;
    return brief;
}

std::string TDIRManager::name(int ItemNo) const
{
    return Index_ ? std::string(GetFileName(item(ItemNo))) : std::string(Items_.Name(ItemNo));
}

bool TDIRManager::isFolderItem(int ItemNo) const
{
    if (ItemNo == kRootItemNo)
        return true;
    if (ItemNo < 0 || ItemNo >= itemCount())
        return false;
    const TDirBrief b = brief(ItemNo);
    return b.IsDirectory && !b.Deleted;
}

// The index's answer, each record it names checked against the record: one
// that does not hold the name makes the index untrusted.
std::optional<int> TDIRManager::findInFolderOnDemand(int Folder, std::string_view Name) const
{
    std::vector<int32_t> found;
    Index_->Find(Folder, Name, found);
    if (Index_->Broken())
        return std::nullopt;
    if (found.empty())
        return kNameNotFound;
    const TDirectoryElement r = item(found.front());
    if (!Index_ || IsDeleted(r) || r.ParentItemNo != Folder
        || !SameFoldedName(GetFileName(r), Name.substr(0, std::min(Name.size(), kMaxFileNameLength))))
        return std::nullopt;
    return found.front();
}

// TDIRArray::FindFileByName through the index. A name missing from a folder
// is not found (the index does not tell a name found elsewhere).
std::optional<int> TDIRManager::resolveOnDemand(std::string_view Path, int StartDir) const
{
    // A record read on the way may find the index untrusted and drop it.
    return WalkPath(
        Path, StartDir, itemCount(),
        [this](int item) -> std::optional<bool> {
            const bool folder = isFolderItem(item);
            if (!Index_)
                return std::nullopt;
            return folder;
        },
        [this](int item) { return int(brief(item).ParentItemNo); },
        [this](int folder, std::string_view name) { return findInFolderOnDemand(folder, name); });
}

int TDIRManager::findFileByName(std::string_view Path, int StartDir) const
{
    if (Index_) {
        const std::optional<int> found = resolveOnDemand(Path, StartDir);
        if (found && Index_)
            return *found;
        self().Materialize();
    }
    return Items_.FindFileByName(Path, StartDir);
}

int TDIRManager::findParentFolder(std::string_view Path, int StartDir, std::string& Name) const
{
    if (!Index_)
        return Items_.FindParentFolder(Path, StartDir, Name);
    return ParentFolderOf(
        Path, StartDir, itemCount(), Name,
        [this](std::string_view folder, int start) { return findFileByName(folder, start); },
        [this](int item) { return isFolderItem(item); });
}

// TDIRArray::FindItems through the index, with the names and attributes
// the index holds.
std::optional<int> TDIRManager::listOnDemand(std::string_view Path, int Attr, int StartDir,
                                             std::vector<TDirIndexItem>& Found) const
{
    Found.clear();
    const int excluded = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    std::string folderPart, pattern;
    int folder;
    if (ExtractPathAndPattern(Path, folderPart, pattern)) {
        folder = folderPart.empty() ? kRootItemNo : findFileByName(folderPart, StartDir);
    } else {
        folder = StartDir < kRootItemNo || StartDir >= itemCount() ? kNameNotFound : StartDir;
        pattern.assign(Path);
    }
    const bool listable = folder >= kRootItemNo && isFolderItem(folder);
    if (!Index_)
        return std::nullopt;
    if (folder < kRootItemNo)
        return kNameNotFound;
    if (!listable)
        return 0;
    std::vector<TDirIndexItem> listed;
    Index_->List(folder, listed);
    if (Index_->Broken())
        return std::nullopt;
    std::sort(listed.begin(), listed.end(),
              [](const TDirIndexItem& a, const TDirIndexItem& b) { return a.ItemNo < b.ItemNo; });
    for (TDirIndexItem& e : listed)
        if (!(e.Attr & excluded) && !LeadsBackUp(e.Name) && IsStrMatchPattern(e.Name, pattern, true))
            Found.push_back(std::move(e));
    return 0;
}

void TDIRManager::findItems(std::string_view Path, int Attr, int StartDir,
                            std::vector<std::pair<std::string, int32_t>>& Found) const
{
    if (Index_) {
        std::vector<TDirIndexItem> listed;
        if (listOnDemand(Path, Attr, StartDir, listed) && Index_) {
            Found.clear();
            for (TDirIndexItem& e : listed)
                Found.emplace_back(std::move(e.Name), e.Attr);
            return;
        }
        self().Materialize();
    }
    Found.clear();
    std::vector<int> items;
    Items_.FindItems(Path, Attr, StartDir, items);
    Found.reserve(items.size());
    for (const int item : items)
        Found.emplace_back(std::string(Items_.Name(item)), Items_.Brief(item).Attr);
}

int TDIRManager::FileCreate(const std::string& FileName, const std::string& Password, const std::string& Question,
                            const std::string& Answer)
{
    LastError = 0;
    TDirectoryElement record;
    if (!NewFileRecord(FileName, record))
        return -1;
    if (!Password.empty()) {
        const auto& create = PageProtection().CreatePasswordHeader;
        if (!create)
            throw Exception("TDIRManager.FileCreate - password protection is not available.");
        create(record.PasswordHeader, Password, Question, Answer);
        record.Encrypted = 1;
    }
    return addItem(record);
}

bool TDIRManager::NewFileRecord(const std::string& FileName, TDirectoryElement& Record) const
{
    if (FileName.empty() || isRootName(FileName))
        return false;
    std::string name;
    const int folder = findParentFolder(FileName, CurrentDirItemNo, name);
    if (folder < kRootItemNo || !IsValidNewName(name))
        return false;
    InitDirectoryElement(Record);
    Record.ParentItemNo = folder;
    SetFileName(name, Record);
    Record.FirstMapPageNo = -1;
    Record.Size = 0;
    Record.CreationTime = CurrentFileTime();
    Record.LastWriteTime = Record.CreationTime;
    Record.LastAccessTime = Record.CreationTime;
    Record.Attr = 0;
    Record.IsDirectory = 0;
    return true;
}

int TDIRManager::AddRecord(const TDirectoryElement& Record)
{
    LastError = 0;
    return addItem(Record);
}

int TDIRManager::FileOpen(const std::string& FileName, const std::string& Password, std::string& Key)
{
    LastError = 0;
    const int item = FindByName(FileName);
    if (item < 0)
        return -1;
    const TDirBrief brief = this->brief(item);
    if (brief.IsDirectory)
        return -1;
    Key.clear();
    if (brief.Encrypted) {
        // The verdict is the caller's business: it tests the password first.
        const TDirectoryElement record = this->item(item);
        if (const auto& check = PageProtection().CheckPassword)
            check(record.PasswordHeader, Password, Key);
    }
    if (!PageFile.ReadOnly()) {
        PendingAccess[item] = CurrentFileTime();
        const size_t page = size_t(item / RecordsPerPage_);
        if (PendingPages_.size() <= page)
            PendingPages_.resize(size_t(dirPageCount()), 0);
        if (!PendingPages_[page]) {
            PendingPages_[page] = 1;
            ++PendingPageCount;
        }
    }
    ++OpenCounts[item];
    return item;
}

// How many of the directory pages listed from At on (by index, ascending)
// lie side by side both in the listing and in the file, up to 64: one
// request reads or writes them.
int TDIRManager::neighbourRun(const std::vector<int>& Indexes, size_t At) const
{
    const int first = Indexes[At];
    const int32_t firstNo = dirPageNo(first);
    int count = 1;
    while (At + size_t(count) < Indexes.size() && count < 64 && Indexes[At + size_t(count)] == first + count
           && dirPageNo(first + count) == firstNo + count)
        ++count;
    return count;
}

// Pending pages are rewritten in runs of neighbouring pages, one read and
// one write a run: after reading a website most directory pages have an
// access time to write.
void TDIRManager::WritePendingAccessTimes()
{
    // Pages not written yet hold newer records than the disk: the times
    // go with them.
    if (PendingPageCount == 0 || Deferred_)
        return;
    FreeSpace.FlushDeferred();
    std::vector<int> pending;
    for (size_t page = 0; page < PendingPages_.size(); ++page)
        if (PendingPages_[page])
            pending.push_back(int(page));
    const int64_t pageSize = PageFile.Header.PageSize;
    std::vector<uint8_t> run;
    for (size_t at = 0; at < pending.size();) {
        const int first = pending[at];
        const int count = neighbourRun(pending, at);
        const int32_t firstNo = dirPageNo(first);
        if (PageFile.ReadPageImages(firstNo, count, run) < count)
            raise("TDIRManager.WriteItem - can not load  page, pageNo = ", firstNo);
        // The pages as written, in plain text, for the cache.
        std::vector<TPageHeader> headers(static_cast<size_t>(count));
        std::vector<uint8_t> plain(size_t(count) * size_t(DIRDataSize));
        for (int k = 0; k < count; ++k) {
            uint8_t* image = run.data() + size_t(k) * size_t(pageSize);
            TFFPage page{};
            if (!PageFile.DecodePageImage(image, page, DIRDataSize, "") || page.PageType != ptDirectory)
                raise("TDIRManager.WriteItem - can not load  page, pageNo = ", firstNo + k);
            addPendingAccessTimes(first + k, page.pData);
            std::memcpy(plain.data() + size_t(k) * size_t(DIRDataSize), page.pData, size_t(DIRDataSize));
            if (!PageFile.EncodePageImage(page, DIRDataSize, "", image))
                raise("TDIRManager.WriteItem - can not save page, pageNo = ", firstNo + k);
            headers[size_t(k)] = page;
        }
        if (!PageFile.WritePageImages(firstNo, count, run.data())) {
            forgetPages();  // the pages on disk may be neither the old nor the new
            raise("TDIRManager.WriteItem - can not save page, pageNo = ", firstNo);
        }
        for (int k = 0; k < count; ++k) {
            TFFPage page{};
            static_cast<TPageHeader&>(page) = headers[size_t(k)];
            page.pData = plain.data() + size_t(k) * size_t(DIRDataSize);
            pageWritten(first + k, page);
        }
        at += size_t(count);
    }
}

void TDIRManager::addPendingAccessTimes(int PageIndex, uint8_t* Data) const
{
    if (PendingAccess.empty())
        return;
    for (int slot = 0; slot < RecordsPerPage_; ++slot)
        if (const FILETIME time = pendingAccess(PageIndex * RecordsPerPage_ + slot))
            std::memcpy(Data + size_t(slot) * kDirectoryElementSize + offsetof(TDirectoryElement, LastAccessTime), &time,
                        sizeof(FILETIME));
}

// A lone page is written as it stands; neighbours go in one request, over
// their images as on disk so that the bytes beyond the records stay.
void TDIRManager::WriteDeferredPages()
{
    if (!Deferred_)
        return;
    std::vector<int> dirty;
    for (const CachedPage& c : Cache)
        if (c.Dirty)
            dirty.push_back(c.Index);
    std::sort(dirty.begin(), dirty.end());
    const int64_t pageSize = PageFile.Header.PageSize;
    std::vector<uint8_t> run;
    std::vector<TFFPage> written(dirty.size());
    std::vector<std::vector<uint8_t>> plain(dirty.size());
    for (size_t at = 0; at < dirty.size();) {
        const int first = dirty[at];
        int count = neighbourRun(dirty, at);
        const int32_t firstNo = dirPageNo(first);
        // A run of three or more is read and written in two requests; fewer
        // pages, and those the file does not reach yet, go one by one.
        if (count < 3 || PageFile.ReadPageImages(firstNo, count, run) < count)
            count = 1;
        for (int k = 0; k < count; ++k) {
            const size_t i = at + size_t(k);
            const CachedPage& c = cachedPage(first + k);
            plain[i] = c.Data;
            addPendingAccessTimes(first + k, plain[i].data());
            static_cast<TPageHeader&>(written[i]) = c.Header;
            written[i].pData = plain[i].data();
            if (count > 1 && !PageFile.EncodePageImage(written[i], DIRDataSize, "", run.data() + size_t(k) * size_t(pageSize)))
                raise("TDIRManager.WriteItem - can not save page, pageNo = ", firstNo + k);
        }
        const bool ok = count > 1 ? PageFile.WritePageImages(firstNo, count, run.data())
                                  : PageFile.WritePage(written[at], firstNo, DIRDataSize, "");
        if (!ok)
            raise("TDIRManager.WriteItem - can not save page, pageNo = ", firstNo);
        at += size_t(count);
    }
    Deferred_ = false;
    for (size_t i = 0; i < dirty.size(); ++i) {
        for (CachedPage& c : Cache)
            if (c.Index == dirty[i])
                c.Dirty = false;
        pageWritten(dirty[i], written[i]);
    }
    // The cache grew to hold them: it keeps the pages used last.
    if (Cache.size() > kCachedPages) {
        std::sort(Cache.begin(), Cache.end(), [](const CachedPage& a, const CachedPage& b) { return a.Used > b.Used; });
        Cache.resize(kCachedPages);
    }
    // Read on demand, the directory had no record added: its counts stand.
    if (Index_)
        return;
    TSFSHeader& h = PageFile.Header;
    const int32_t firstPage = DIRPages_.Empty() ? h.FirstDIRPageNo : DIRPages_[0];
    if (h.DIRItemCount != Items_.ItemCount() || h.DIRPageCount != DIRPages_.Count() || h.FirstDIRPageNo != firstPage) {
        h.DIRItemCount = Items_.ItemCount();
        h.DIRPageCount = DIRPages_.Count();
        h.FirstDIRPageNo = firstPage;
        PageFile.MarkHeaderPending();
    }
}

void TDIRManager::FileClose(int ItemNo)
{
    LastError = 0;
    if (ItemNo < 0 || ItemNo >= itemCount())
        return;
    // Only counts other than 0 are kept.
    if (const auto count = OpenCounts.find(ItemNo); count == OpenCounts.end())
        OpenCounts.emplace(ItemNo, -1);
    else if (--count->second == 0)
        OpenCounts.erase(count);
}

int TDIRManager::GetOpenFiles(int ItemNo) const
{
    if (ItemNo < 0 || ItemNo >= itemCount())
        return -1;
    const auto count = OpenCounts.find(ItemNo);
    return count == OpenCounts.end() ? 0 : count->second;
}

// Whether moving ItemNo to the folder part of NewName would put it inside
// itself. A folder part that does not exist yet would be made under its
// deepest existing folder, which is then the one that decides.
bool TDIRManager::wouldEnterOwnSubtree(int ItemNo, const std::string& NewName) const
{
    const size_t sep = NewName.find_last_of("\\/");
    if (sep == std::string::npos)
        return Items_.IsSameOrAncestor(ItemNo, CurrentDirItemNo);
    std::string part = NewName.substr(0, sep);
    for (;;) {
        const int folder = part.empty() ? (IsPathSeparator(NewName[0]) ? kRootItemNo : CurrentDirItemNo)
                                        : Items_.FindFileByName(part, CurrentDirItemNo);
        if (folder >= kRootItemNo)
            return Items_.IsSameOrAncestor(ItemNo, folder);
        const size_t up = part.find_last_of("\\/");
        part.resize(up == std::string::npos ? 0 : up);
    }
}

bool TDIRManager::RenameFile(const std::string& OldName, const std::string& NewName)
{
    LastError = 0;
    Materialize();
    // The new name may only be taken by the entry itself, in other letter case.
    if (FindByName(NewName) >= kRootItemNo && !AnsiSameText(OldName, NewName))
        return false;
    const int item = FindByName(OldName);
    if (item < 0 || GetOpenFiles(item) > 0)
        return false;

    std::string name;
    int folder = Items_.FindParentFolder(NewName, CurrentDirItemNo, name);
    if (!IsValidNewName(name) || wouldEnterOwnSubtree(item, NewName))
        return false;
    if (folder < kRootItemNo) {
        const size_t sep = NewName.find_last_of("\\/");
        if (sep == std::string::npos || !forceDirectories(NewName.substr(0, sep)))
            return false;
        folder = Items_.FindParentFolder(NewName, CurrentDirItemNo, name);
        if (folder < kRootItemNo)
            return false;
    }

    // One write of the record in its new place: the indexes follow in memory.
    TDirectoryElement record = Items_.Item(item);
    record.Deleted = 0;
    record.ParentItemNo = folder;
    std::memset(record.Name, 0, sizeof record.Name);
    SetFileName(name, record);
    record.LastAccessTime = CurrentFileTime();
    writeItem(item, record);
    return true;
}

bool TDIRManager::CreateDir(const std::string& Name)
{
    LastError = 0;
    return createDir(Name);
}

bool TDIRManager::createDir(const std::string& Name)
{
    if (Name.empty() || isRootName(Name) || directoryExists(Name))
        return false;
    std::string name;
    const int folder = findParentFolder(Name, CurrentDirItemNo, name);
    if (folder < kRootItemNo || !IsValidNewName(name))
        return false;

    TDirectoryElement record;
    InitDirectoryElement(record);
    record.ParentItemNo = folder;
    SetFileName(name, record);
    record.FirstMapPageNo = -1;
    record.CreationTime = CurrentFileTime();
    record.LastWriteTime = record.CreationTime;
    record.LastAccessTime = record.CreationTime;
    record.Attr = faDirectory;
    record.IsDirectory = 1;
    return addItem(record) >= 0;
}

bool TDIRManager::RemoveDir(const std::string& Name)
{
    LastError = 0;
    Materialize();
    const int item = FindByName(Name);
    if (item < kRootItemNo)
        return false;
    const bool endsWithSeparator = !Name.empty() && IsPathSeparator(Name.back());
    TSearchRec search;
    const int found = Items_.FindFirst(Name + (endsWithSeparator ? "*.*" : "\\*.*"), faAnyFile, CurrentDirItemNo, search);
    Items_.FindClose(search);
    // The root has no record and is never removed.
    if (found == 0 || item == kRootItemNo)
        return false;
    TDirectoryElement record = Items_.Item(item);
    if (!IsFolder(record))
        return false;
    record.Deleted = 1;
    record.LastAccessTime = CurrentFileTime();
    writeItem(item, record);
    return true;
}

bool TDIRManager::ForceDirectories(const std::string& Path)
{
    LastError = 0;
    return forceDirectories(Path);
}

bool TDIRManager::forceDirectories(const std::string& Path)
{
    if (Path.empty())
        return false;
    // "a\b\" is the folder a\b, not an empty name inside it.
    const std::string path = Path.size() > 1 && IsPathSeparator(Path.back()) ? Path.substr(0, Path.size() - 1) : Path;
    const size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos || sep == 0)
        return directoryExists(path) || createDir(path);
    const std::string folder = path.substr(0, sep);
    if (!directoryExists(folder) && !forceDirectories(folder))
        throw Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
    const std::string full = folder + "\\" + path.substr(sep + 1);
    return directoryExists(full) || createDir(full);
}

bool TDIRManager::DirectoryExists(const std::string& Name)
{
    LastError = 0;
    return directoryExists(Name);
}

bool TDIRManager::directoryExists(const std::string& Name)
{
    if (isRootName(Name) || Name == ".")
        return true;
    // A plain name is looked up in its folder rather than listing the whole
    // folder; the answer is the listing's.
    std::string folderPart, pattern;
    int folder = CurrentDirItemNo;
    if (ExtractPathAndPattern(Name, folderPart, pattern))
        folder = folderPart.empty() ? kRootItemNo : findFileByName(folderPart, CurrentDirItemNo);
    else
        pattern = Name;
    if (isPlainName(pattern)) {
        if (folder < kRootItemNo)
            return false;
        const int item = findFileByName(pattern, folder);
        if (item < 0)
            return false;
        if ((brief(item).Attr & (faHidden | faSysFile | faVolumeID)) == 0)
            return true;
        // A hidden entry is skipped by the listing, which may find another of that name.
    }
    std::vector<std::pair<std::string, int32_t>> found;
    findItems(Name, faDirectory, CurrentDirItemNo, found);
    return !found.empty();
}

void TDIRManager::FindNames(const std::string& Path, int Attr,
                            std::vector<std::pair<std::string, int32_t>>& Found) const
{
    findItems(Path, Attr, CurrentDirItemNo, Found);
}

namespace {

// Handles of the searches begun on demand: above any the directory's own
// searches hand out.
constexpr int kOnDemandSearches = 1 << 24;

} // namespace

// On demand, the items found are kept, and each record is read when the
// search comes to it.
int TDIRManager::FindFirst(const std::string& Path, int Attr, TSearchRec& SearchRec)
{
    LastError = 0;
    if (Index_) {
        std::vector<TDirIndexItem> listed;
        const std::optional<int> listing = listOnDemand(Path, Attr, CurrentDirItemNo, listed);
        if (listing && Index_) {
            size_t slot = 0;
            while (slot < Searches_.size() && Searches_[slot])
                ++slot;
            if (slot == Searches_.size())
                Searches_.emplace_back();
            SearchRec.FindHandle = kOnDemandSearches + int32_t(slot);
            SearchRec.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
            if (*listing != 0)
                return *listing;
            if (listed.empty())
                return kSearchNoMoreFiles;
            Search search;
            for (const TDirIndexItem& e : listed)
                search.Found.push_back(e.ItemNo);
            FillSearchRecord(item(search.Found.front()), SearchRec);
            Searches_[slot] = std::move(search);
            return 0;
        }
        Materialize();
    }
    return Items_.FindFirst(Path, Attr, CurrentDirItemNo, SearchRec);
}

int TDIRManager::FindNext(TSearchRec& SearchRec)
{
    LastError = 0;
    const int slot = SearchRec.FindHandle - kOnDemandSearches;
    if (slot < 0)
        return Items_.FindNext(SearchRec);
    if (size_t(slot) >= Searches_.size())
        return kSearchNoMoreFiles;
    std::optional<Search>& search = Searches_[size_t(slot)];
    if (!search)
        return kSearchNoList;
    if (search->Position + 1 >= search->Found.size())
        return kSearchNoMoreFiles;
    FillSearchRecord(item(search->Found[++search->Position]), SearchRec);
    return 0;
}

void TDIRManager::FindClose(TSearchRec& SearchRec)
{
    LastError = 0;
    const int slot = SearchRec.FindHandle - kOnDemandSearches;
    if (slot < 0)
        Items_.FindClose(SearchRec);
    else if (size_t(slot) < Searches_.size())
        Searches_[size_t(slot)].reset();
}

bool TDIRManager::SetCurrentDir(const std::string& Name)
{
    LastError = 0;
    const int item = FindByName(Name);
    if (item < kRootItemNo || (item >= 0 && !brief(item).IsDirectory))
        return false;
    CurrentDirItemNo = item;
    CurrentDir = GetFullFilePath(item);
    return true;
}

// The record a name resolves to; below 0 for none (the root has no record).
int TDIRManager::recordOf(const std::string& FileName, TDirectoryElement& Record) const
{
    const int item = FindByName(FileName);
    if (item >= 0)
        Record = this->item(item);
    return item;
}

bool TDIRManager::IsPasswordValid(const std::string& FileName, const std::string& Password)
{
    LastError = 0;
    // Asked before every open: a file without a password of its own is
    // answered from memory.
    const int item = FindByName(FileName);
    if (item < 0)
        return false;
    if (!brief(item).Encrypted)
        return true;
    const TDirectoryElement record = this->item(item);
    const auto& check = PageProtection().CheckPassword;
    std::string key;
    return check && check(record.PasswordHeader, Password, key);
}

bool TDIRManager::RestorePasswordByControlAnswer(const std::string& FileName, const std::string& Answer,
                                                 std::string& Password)
{
    LastError = 0;
    TDirectoryElement record;
    if (recordOf(FileName, record) < 0)
        return false;
    if (!record.Encrypted)
        return true;
    const auto& check = PageProtection().CheckAnswer;
    std::string password;
    if (!check || !check(record.PasswordHeader, Answer, password))
        return false;
    Password = password;
    return true;
}

std::string TDIRManager::GetControlQuestion(const std::string& FileName)
{
    LastError = 0;
    TDirectoryElement record;
    if (recordOf(FileName, record) < 0 || !record.Encrypted)
        return {};
    const auto& decrypt = PageProtection().DecryptQuestion;
    return decrypt ? decrypt(record.PasswordHeader) : std::string();
}

bool TDIRManager::GetPasswordHeader(const std::string& FileName, TPasswordHeader& Header)
{
    LastError = 0;
    TDirectoryElement record;
    if (recordOf(FileName, record) < 0)
        return false;
    Header = record.PasswordHeader;
    return true;
}

void TDIRManager::SetPasswordHeader(const std::string& FileName, const TPasswordHeader& Header)
{
    LastError = 0;
    TDirectoryElement record;
    const int item = recordOf(FileName, record);
    if (item < 0)
        return;
    record.PasswordHeader = Header;
    writeItem(item, record);
}

bool TDIRManager::IsFileEncrypted(const std::string& FileName)
{
    LastError = 0;
    const int item = FindByName(FileName);
    return item >= 0 && brief(item).Encrypted;
}

} // namespace kavro
