#include "store/OrphanPages.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/FilePageMap.h"
#include "store/FreeSpaceManager.h"
#include "store/HugeFile.h"
#include "store/IntegerArray.h"
#include "store/PageFileManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kavro {

namespace {

// The pages of the container anything owns, of the `pages` the maps cover;
// only those below `onDisk` can be read. False when a chain cannot be told
// whole: then nothing is known to be unowned.
bool markOwned(TPageFileManager& pfm, const TFreeSpaceManager& fsm, const TDIRManager& dir, int64_t pages,
               int64_t onDisk, std::vector<bool>& owned)
{
    const int dataSize = pfm.GetPageDataSize();
    const int entriesPerMap = dataSize / 4;
    for (int64_t p = 1; p < pages; ++p)
        owned[size_t(p)] = fsm.IsMapPage(int(p));
    const TIntegerArray& dirPages = dir.DIRPages();
    for (int i = 0; i < dirPages.Count(); ++i)
        if (dirPages[i] >= 1 && dirPages[i] < pages)
            owned[size_t(dirPages[i])] = true;

    std::vector<bool> walked(size_t(onDisk), false);
    TPageBuffer buf(pfm);
    const int records = dir.Items().ItemCount();
    for (int item = 0; item < records; ++item) {
        TDirectoryElement record;
        dir.ReadBrief(item, record);
        // The whole chain counts, past the file's size too: a page it names
        // may hold bytes a lying size hides, and only a repair decides that.
        for (int32_t pageNo = record.FirstMapPageNo; pageNo != -1; pageNo = buf.page.NextPageNo) {
            if (pageNo < 1 || pageNo >= onDisk || walked[size_t(pageNo)] || fsm.IsMapPage(pageNo))
                return false;
            if (!pfm.ReadPage(buf.page, pageNo, dataSize, {}, true) || buf.page.PageType != ptFileMap)
                return false;
            walked[size_t(pageNo)] = owned[size_t(pageNo)] = true;
            for (int k = 0; k < entriesPerMap; ++k) {
                int32_t dataPage;
                std::memcpy(&dataPage, buf.page.pData + 4 * k, sizeof dataPage);
                if (dataPage >= 1 && dataPage < pages)
                    owned[size_t(dataPage)] = true;
            }
        }
    }
    return true;
}

// Pages past the end of the file can't be read, but may be in use: the
// pages at the end are cut off the file as they are freed, and their maps
// follow with the next flush, which a kill may never reach.
int64_t pagesOnDisk(TPageFileManager& PageFile)
{
    const TSFSHeader& h = PageFile.Header;
    return std::min<int64_t>(h.PageCount, PageFile.SFSFile()->GetSize() / h.PageSize + 1);
}

} // namespace

int64_t OwnablePages(int64_t Size, int32_t FirstMapPageNo, int DataSize)
{
    if (FirstMapPageNo == -1)
        return 0;
    const int64_t dataPages = CoverPageCount(Size, DataSize);
    return dataPages + std::max<int64_t>(1, CoverPageCount(dataPages, DataSize / 4));
}

bool PagesOutnumberOwners(TPageFileManager& PageFile, const TFreeSpaceManager& FreeSpace, int64_t DirPageCount,
                          int64_t RecordPages)
{
    // Every page the maps cover counts, those past the end of the file too.
    const int64_t pages = PageFile.Header.PageCount;
    int64_t used = 0, ownable = DirPageCount + RecordPages;
    for (int64_t p = 1; p < pages; ++p) {
        used += !FreeSpace.IsPageFree(int(p));
        ownable += FreeSpace.IsMapPage(int(p));
    }
    return used > ownable;
}

int ReclaimOrphanPages(TPageFileManager& PageFile, TFreeSpaceManager& FreeSpace, const TDIRManager& Directory)
{
    const int64_t pages = PageFile.Header.PageCount;
    const int64_t onDisk = pagesOnDisk(PageFile);
    // Pages in use against the most the records, the directory and the maps
    // can own: no more in use, no orphan.
    if (!PagesOutnumberOwners(PageFile, FreeSpace, Directory.DIRPages().Count(), Directory.RecordPages()))
        return 0;

    std::vector<bool> owned(size_t(pages), false);
    if (!markOwned(PageFile, FreeSpace, Directory, pages, onDisk, owned))
        return 0;
    TIntegerArray orphans(0, 100, 10000);
    for (int64_t p = 1; p < pages; ++p)
        if (!owned[size_t(p)] && !FreeSpace.IsPageFree(int(p)))
            orphans.Append(int32_t(p));
    const int count = orphans.Count();
    if (count == 0)
        return 0;
    FreeSpace.FreePages(orphans);
    FreeSpace.FlushDeferred();
    return count;
}

} // namespace kavro
