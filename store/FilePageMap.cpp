#include "store/FilePageMap.h"

#include "store/DirectoryElement.h"
#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kavro {

namespace {

constexpr int kCacheLimit = 100;

int32_t readLE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void writeLE32(uint8_t* p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

[[noreturn]] void badChain()
{
    throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
}

} // namespace

TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace)
    : pfm_(pageFile), fsm_(freeSpace), dataSize_(pageFile.GetPageDataSize()), entriesPerMap_(dataSize_ / 4)
{
}

int TUserFilePageMapManager::GetCoverPageCount(int64_t Size) const
{
    return int(std::min<int64_t>(CoverPageCount(Size, dataSize_), INT32_MAX));
}

int64_t TUserFilePageMapManager::PagesOnDisk() const
{
    const int64_t filePages = pfm_.SFSFile()->GetSize() / pfm_.Header.PageSize + 1;
    return std::min<int64_t>(pfm_.Header.PageCount, filePages);
}

bool TUserFilePageMapManager::SizeFits(const TDirectoryElement& Record) const
{
    const int64_t size = Record.Size;
    if (size < 0)
        return false;
    if (size == 0)
        return true;
    if (Record.FirstMapPageNo == -1)
        return false;
    // Both counts are far below 2^62 for any size, so their sum cannot
    // overflow. Every page a file owns is a distinct page of the container,
    // inside its file and not its header page.
    const int64_t dataPages = CoverPageCount(size, dataSize_);
    const int64_t mapPages = CoverPageCount(dataPages, entriesPerMap_);
    return dataPages + mapPages <= PagesOnDisk() - 1;
}

TMappedPages TUserFilePageMapManager::WalkMap(int32_t FirstMapPageNo, int64_t Limit)
{
    TMappedPages walked;
    const int64_t onDisk = PagesOnDisk();
    std::vector<bool> met(size_t(std::max<int64_t>(onDisk, 0)), false);
    auto usable = [&](int32_t pageNo) {
        return pageNo >= 1 && pageNo < onDisk && !met[size_t(pageNo)] && !fsm_.IsMapPage(pageNo);
    };
    TPageBuffer buf(pfm_);
    int32_t pageNo = FirstMapPageNo;
    while (int64_t(walked.Pages.size()) < Limit && usable(pageNo)) {
        try {
            if (!pfm_.ReadPage(buf.page, pageNo, dataSize_, {}, true)) {
                if (pfm_.LastError != pfmChecksumMismatch)
                    break;
                walked.Damaged = true;
            }
        } catch (const Exception&) {
            break;
        }
        if (buf.page.PageType != ptFileMap)
            break;
        met[size_t(pageNo)] = true;
        walked.Maps.push_back(pageNo);
        for (int k = 0; k < entriesPerMap_ && int64_t(walked.Pages.size()) < Limit; ++k) {
            const int32_t dataPage = readLE32(buf.page.pData + 4 * k);
            if (!usable(dataPage))
                return walked;
            met[size_t(dataPage)] = true;
            walked.Pages.push_back(dataPage);
        }
        pageNo = buf.page.NextPageNo;
    }
    return walked;
}

// A page number taken from disk must name a page of the container that the
// free-space maps don't keep for themselves; anything else is damage.
void TUserFilePageMapManager::checkDataPage(int32_t pageNo) const
{
    if (pageNo < 1 || pageNo >= pfm_.Header.PageCount || fsm_.IsMapPage(pageNo))
        badChain();
}

void TUserFilePageMapManager::GetMaps(const TDirectoryElement& Record, TIntegerArray*& MapList,
                                      TIntegerArray*& PageList)
{
    const int32_t first = Record.FirstMapPageNo;
    if (first == -1)
        throw Exception("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
    // Pages a file took beyond its recorded Size while a write is under way
    // are known only to the cache, so emptying a full cache keeps the lists
    // of the file asked for: reading them back from its Size would lose them.
    if (mapCache_.Count() > kCacheLimit || pageCache_.Count() > kCacheLimit) {
        std::unique_ptr<TIntegerArray> keptMaps = mapCache_.Take(first);
        std::unique_ptr<TIntegerArray> keptPages = pageCache_.Take(first);
        mapCache_.Clear();
        pageCache_.Clear();
        if (keptMaps && keptPages) {
            mapCache_.Insert(first, std::move(keptMaps));
            pageCache_.Insert(first, std::move(keptPages));
        }
    }

    MapList = mapCache_.Find(first);
    PageList = pageCache_.Find(first);
    if (!MapList) {
        if (!SizeFits(Record))
            badChain();
        auto maps = std::make_unique<TIntegerArray>(0, 1, 10);
        auto pages = std::make_unique<TIntegerArray>(0, 10, 1000);
        const int dataPages = GetCoverPageCount(Record.Size);
        const int mapPages = int(CoverPageCount(dataPages, entriesPerMap_));
        if (mapPages == 0) {
            checkDataPage(first);
            maps->Append(first);
        } else {
            TPageBuffer buf(pfm_);
            int32_t pageNo = first;
            for (int m = 0; m < mapPages; ++m) {
                checkDataPage(pageNo);
                if (maps->IndexOf(pageNo) >= 0)
                    badChain();  // a chain that loops back on itself
                // A small file's first data page usually follows its map page.
                const bool read = mapPages == 1 ? pfm_.ReadPageAndNext(buf.page, pageNo, dataSize_, {})
                                                : pfm_.ReadPage(buf.page, pageNo, dataSize_, {}, false);
                if (!read)
                    throw Exception("TUserFilePageMapManager.GetMaps - Error on reading map page.");
                if (buf.page.PageType != ptFileMap)
                    badChain();
                maps->Append(pageNo);
                const int take = std::min(entriesPerMap_, dataPages - pages->Count());
                for (int k = 0; k < take; ++k) {
                    const int32_t dataPage = readLE32(buf.page.pData + 4 * k);
                    checkDataPage(dataPage);
                    pages->Append(dataPage);
                }
                if (pages->Count() < dataPages) {
                    if (buf.page.NextPageNo == -1)
                        badChain();
                    pageNo = buf.page.NextPageNo;
                }
            }
        }
        MapList = mapCache_.Insert(first, std::move(maps));
        PageList = pageCache_.Insert(first, std::move(pages));
    }
    if (!MapList)
        throw Exception("TUserFilePageMapManager.GetMaps - Cannot find UFPM page map");
    if (!PageList)
        throw Exception("TUserFilePageMapManager.GetMaps - Cannot find user file page map");
    if (MapList->Count() == 0 || (*MapList)[0] != first)
        throw Exception("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
}

void TUserFilePageMapManager::dropCached(int32_t firstMapPageNo)
{
    if (mapCache_.FindPosition(firstMapPageNo) >= 0)
        mapCache_.Delete(firstMapPageNo);
    if (pageCache_.FindPosition(firstMapPageNo) >= 0)
        pageCache_.Delete(firstMapPageNo);
}

void TUserFilePageMapManager::writeZeroPages(const TIntegerArray& pages)
{
    TPageBuffer buf(pfm_);
    buf.page.PageType = ptFileData;
    buf.page.EncryptionType = 0;
    buf.page.ChecksumType = 0;
    std::memset(buf.page.pData, 0, size_t(dataSize_));
    for (int i = 0; i < pages.Count(); ++i)
        if (!pfm_.WritePage(buf.page, pages[i], dataSize_, {}))
            throw Exception("TUserFilePageMapManager.AppendPages - can not save page, pageNo = " +
                            std::to_string(pages[i]));
}

bool TUserFilePageMapManager::AppendPages(TDirectoryElement& Record, int Count, bool WriteEmpty)
{
    LastError = 0;
    if (Count <= 0)
        throw Exception("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
    const int extentPages = pfm_.Header.ExtentPageCount;

    // Work on copies: the file's lists, its record and the cache change only
    // once every page it needs has been had, so a full disk half-way leaves
    // the file as it was and gives back what was taken.
    TIntegerArray maps(0, 1, 10), pages(0, 10, 1000), newMaps, newData;
    int firstToWrite = 0;
    bool dataTaken = false;
    if (Record.FirstMapPageNo == -1) {
        const int mapPages = (Count + entriesPerMap_ - 1) / entriesPerMap_;
        if (Count <= extentPages || dense_) {
            // A small new file (any new file of a dense copy) takes its map
            // and data pages with the same hint and from the same extents:
            // one request hands out the very pages two would, and writes the
            // free-space maps once.
            TIntegerArray all;
            if (!fsm_.GetPages(mapPages + Count, 1, false, all)) {
                LastError = -17;
                return false;
            }
            all.CopyTo(newMaps, 0, mapPages);
            all.CopyTo(newData, mapPages, Count);
            dataTaken = true;
        } else if (!fsm_.GetPages(mapPages, 1, false, newMaps)) {
            LastError = -17;
            return false;
        }
        newMaps.CopyTo(maps, 0, newMaps.Count());
    } else {
        TIntegerArray *cachedMaps, *cachedPages;
        GetMaps(Record, cachedMaps, cachedPages);
        cachedMaps->CopyTo(maps, 0, cachedMaps->Count());
        cachedPages->CopyTo(pages, 0, cachedPages->Count());
        const int extra = (pages.Count() + Count + entriesPerMap_ - 1) / entriesPerMap_ - maps.Count();
        firstToWrite = maps.Count() - 1;
        if (extra > 0) {
            if (!fsm_.GetPages(extra, maps.Last() + 1, false, newMaps)) {
                LastError = -17;
                return false;
            }
            newMaps.CopyTo(maps, 0, newMaps.Count());
        }
    }
    const int nearPage = pages.Empty() ? 1 : pages.Last() + 1;
    const bool uniform = !dense_ && pages.Count() + Count > extentPages;
    if (!dataTaken && !fsm_.GetPages(Count, nearPage, uniform, newData)) {
        LastError = -17;
        if (!newMaps.Empty())
            fsm_.FreePages(newMaps);
        return false;
    }
    newData.CopyTo(pages, 0, newData.Count());

    // Zero pages first, then the map pages: new map pages before the old last
    // one that links them in, so a map never names a page not yet written.
    if (WriteEmpty)
        writeZeroPages(newData);
    const int mapCount = maps.Count() - firstToWrite;
    if (mapCount > 1)
        SaveMapPages(firstToWrite + 1, mapCount - 1, pages, maps);
    // The file's own last map page links the new pages in: the maps must
    // hold them as taken before it does. A new file's pages are linked in
    // by its record, whose writer flushes first.
    if (Record.FirstMapPageNo != -1)
        fsm_.FlushDeferred();
    SaveMapPages(firstToWrite, 1, pages, maps);

    Record.FirstMapPageNo = maps[0];
    auto* cachedMaps = mapCache_.Insert(maps[0], std::make_unique<TIntegerArray>(0, 1, 10));
    maps.CopyTo(*cachedMaps, 0, maps.Count());
    auto* cachedPages = pageCache_.Insert(maps[0], std::make_unique<TIntegerArray>(0, 10, 1000));
    pages.CopyTo(*cachedPages, 0, pages.Count());
    return true;
}

void TUserFilePageMapManager::SaveMapPages(int First, int Count, const TIntegerArray& PageList,
                                           const TIntegerArray& MapList)
{
    TPageBuffer buf(pfm_);
    for (int i = First; i < First + Count; ++i) {
        std::memset(buf.page.pData, 0, size_t(dataSize_));
        buf.page.NextPageNo = i + 1 < MapList.Count() ? MapList[i + 1] : -1;
        buf.page.PageType = ptFileMap;
        buf.page.EncryptionType = 0;
        buf.page.ChecksumType = 0;
        const int from = i * entriesPerMap_;
        const int n = std::clamp(PageList.Count() - from, 0, entriesPerMap_);
        for (int k = 0; k < n; ++k)
            writeLE32(buf.page.pData + 4 * k, PageList[from + k]);
        if (!pfm_.WritePage(buf.page, MapList[i], dataSize_, {}))
            throw Exception("TUserFilePageMapManager.SaveMapPages - can not save page, pageNo = " +
                            std::to_string(MapList[i]));
    }
}

void TUserFilePageMapManager::DeletePagesFromEOF(TDirectoryElement& Record, int Count)
{
    if (Record.FirstMapPageNo == -1)
        throw Exception("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
    TIntegerArray *maps, *pages;
    GetMaps(Record, maps, pages);
    Count = std::clamp(Count, 0, pages->Count());
    const int keepData = pages->Count() - Count;
    const int keepMaps = (keepData + entriesPerMap_ - 1) / entriesPerMap_;

    TIntegerArray toFree(0, 10, 1000);
    maps->CopyTo(toFree, keepMaps, maps->Count() - keepMaps);
    pages->CopyTo(toFree, keepData, Count);

    // Unlink first: cut the chain and hand the owner the record to write,
    // then give the pages back.
    const int32_t first = Record.FirstMapPageNo;
    TDirectoryElement unlinked = Record;
    if (keepMaps == 0) {
        unlinked.FirstMapPageNo = -1;
        unlinked.Size = 0;
    } else {
        pages->SetSize(keepData);
        maps->SetSize(keepMaps);
        SaveMapPages(keepMaps - 1, 1, *pages, *maps);
        unlinked.Size = std::min<int64_t>(int64_t(Record.Size), int64_t(keepData) * dataSize_);
    }
    if (OnUnlinkPages)
        OnUnlinkPages(unlinked);
    if (keepMaps == 0) {
        dropCached(first);
        Record.FirstMapPageNo = -1;
    }
    if (!toFree.Empty())
        fsm_.FreePages(toFree);
}

void TUserFilePageMapManager::Discard(TDirectoryElement& Record)
{
    if (Record.FirstMapPageNo == -1)
        return;
    TIntegerArray *maps, *pages;
    GetMaps(Record, maps, pages);
    TIntegerArray toFree(0, 10, 1000);
    maps->CopyTo(toFree, 0, maps->Count());
    pages->CopyTo(toFree, 0, pages->Count());
    dropCached(Record.FirstMapPageNo);
    Record.FirstMapPageNo = -1;
    Record.Size = 0;
    fsm_.FreePages(toFree);
}

bool TUserFilePageMapManager::SetSize(TDirectoryElement& Record, bool WriteEmpty, int64_t NewSize)
{
    LastError = 0;
    const int n = GetCoverPageCount(NewSize);
    if (Record.FirstMapPageNo == -1)
        return NewSize <= 0 || n == 0 ? true : AppendPages(Record, n, WriteEmpty);
    TIntegerArray *maps, *pages;
    GetMaps(Record, maps, pages);
    const int dataPages = pages->Count();
    if (NewSize == Record.Size)
        return true;
    if (NewSize < Record.Size) {
        if (dataPages - n >= 1)
            DeletePagesFromEOF(Record, dataPages - n);
        return true;
    }
    if (n - dataPages >= 1)
        return AppendPages(Record, n - dataPages, WriteEmpty);
    return true;
}

bool TUserFilePageMapManager::GetPages(TDirectoryElement& Record, bool Grow, TIntegerArray& Pages, int64_t Count,
                                       int64_t Position)
{
    const int64_t end = Position + Count;
    if (Record.FirstMapPageNo == -1) {
        if (Grow && !SetSize(Record, true, end))
            return false;
    } else {
        TIntegerArray *maps, *pages;
        GetMaps(Record, maps, pages);
        if (Grow && Record.Size < end && !SetSize(Record, true, end))
            return false;
    }
    Pages.Clear();
    if (Record.FirstMapPageNo == -1 || Count <= 0)
        return true;
    TIntegerArray *maps, *pages;
    GetMaps(Record, maps, pages);
    const int64_t from = Position / dataSize_;
    const int64_t to = (end - 1) / dataSize_;
    for (int64_t k = from; k <= to && k < pages->Count(); ++k)
        Pages.Append((*pages)[int(k)]);
    return true;
}

} // namespace kavro
