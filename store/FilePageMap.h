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

namespace kavro {

class TPageFileManager;
class TFreeSpaceManager;
struct TDirectoryElement;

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

    int GetCoverPageCount(int64_t Size) const;
    // Whether the container has pages enough for the record's Size: a file
    // never owns more pages than the container holds, so a larger Size is
    // damage (and must not size a reader's buffer).
    bool SizeFits(const TDirectoryElement& Record) const;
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

private:
    void checkDataPage(int32_t pageNo) const;
    void writeZeroPages(const TIntegerArray& pages);
    void dropCached(int32_t firstMapPageNo);

    TPageFileManager& pfm_;
    TFreeSpaceManager& fsm_;
    int dataSize_;
    int entriesPerMap_;
    TSortedPtrArray<TIntegerArray> mapCache_;
    TSortedPtrArray<TIntegerArray> pageCache_;
};

} // namespace kavro
