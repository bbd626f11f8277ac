// TUserFilePageMapManager: the ordered list of a stored file's data pages.
//
// Each file's data page numbers live in a chain of file map pages (1016
// entries each for 4096-byte pages) starting at the directory record's
// FirstMapPageNo. The manager grows and shrinks files page by page, says
// which data pages hold a byte range, and caches the lists of recently used
// files. It never reads or writes file data and never changes a record's
// Size; the caller writes the record back.
#pragma once

#include "store/IntegerArray.h"
#include "store/SortedPtrArray.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kavro {

class TPageFileManager;
class TFreeSpaceManager;
struct TDirectoryElement;

// ceil(Size / DataSize) for a size read from a container, in arithmetic that
// cannot overflow; 0 for a size of 0 or less.
inline constexpr int64_t CoverPageCount(int64_t Size, int DataSize)
{
    return Size <= 0 ? 0 : Size / DataSize + (Size % DataSize != 0);
}

// What a file's map chain names, read without trusting the file's size.
struct TMappedPages {
    std::vector<int32_t> Maps;   // the map pages walked
    std::vector<int32_t> Pages;  // the data pages they name, in order
    bool Damaged = false;        // a map page failed its check and was read as it lies
};

class TUserFilePageMapManager {
public:
    TUserFilePageMapManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace);

    // -17 after a failure to get pages (the container cannot grow), else 0.
    int LastError = 0;

    // Called with the record as it will be once pages are given back (its
    // FirstMapPageNo, and a Size no larger than the pages it keeps), before
    // they are freed: the owner writes it to disk, so that a crash never
    // leaves a freed page still listed by a record.
    std::function<void(const TDirectoryElement&)> OnUnlinkPages;

    // CoverPageCount of Size; INT32_MAX for a size no file can reach.
    int GetCoverPageCount(int64_t Size) const;
    // Whether the container has pages enough for the record's Size: a file
    // never owns more pages than the container holds, so a larger Size is
    // damage (and must not size a reader's buffer), and so is a size below 0.
    bool SizeFits(const TDirectoryElement& Record) const;
    // The data pages a map chain names, up to Limit of them, whatever the
    // file's size says: the walk ends at the chain's end, at a link to a page
    // that is no map page of this chain, and at the first entry that names
    // no data page (0 beyond a file's pages, a page outside the container or
    // holding the free-space maps, one the walk met already). A map page
    // that fails its check is used as it lies. Never raises for damage.
    TMappedPages WalkMap(int32_t FirstMapPageNo, int64_t Limit);
    // Pages of the container a file's pages can be: below its page count
    // and inside its physical file, the header page included.
    int64_t PagesOnDisk() const;
    // The file's map pages and data pages, from the cache or its map chain.
    // The lists stay valid until the next call into the manager.
    void GetMaps(const TDirectoryElement& Record, TIntegerArray*& MapList, TIntegerArray*& PageList);
    bool AppendPages(TDirectoryElement& Record, int Count, bool WriteEmpty);
    void DeletePagesFromEOF(TDirectoryElement& Record, int Count);
    void SaveMapPages(int First, int Count, const TIntegerArray& PageList, const TIntegerArray& MapList);
    bool SetSize(TDirectoryElement& Record, bool WriteEmpty, int64_t NewSize);
    // Gives back every page of a file that no record on disk names (any
    // more), without writing a record: pages never linked in, or the old
    // pages of a file whose record already names new ones. The record is
    // left without pages.
    void Discard(TDirectoryElement& Record);
    bool GetPages(TDirectoryElement& Record, bool Grow, TIntegerArray& Pages, int64_t Count, int64_t Position);

    int EntriesPerMap() const { return entriesPerMap_; }

    // Files growing past an extent take whole free extents of their own
    // (uniform allocation), which keeps a file that grows in place together
    // but leaves the rest of its last extent to it alone. A container
    // written once from start to end (a compacted copy) packs every file's
    // pages densely instead, a file's map pages with its data.
    void SetDense(bool Dense) { dense_ = Dense; }

private:
    void checkDataPage(int32_t pageNo) const;
    void writeZeroPages(const TIntegerArray& pages);
    void dropCached(int32_t firstMapPageNo);

    TPageFileManager& pfm_;
    TFreeSpaceManager& fsm_;
    int dataSize_;
    int entriesPerMap_;
    bool dense_ = false;
    TSortedPtrArray<TIntegerArray> mapCache_;
    TSortedPtrArray<TIntegerArray> pageCache_;
};

} // namespace kavro
