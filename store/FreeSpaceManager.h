// TFreeSpaceManager: which pages of a container are in use.
//
// Three bitmaps kept in pages of their own: the PFS map (a bit per page,
// 1 = free), the GAM map (a bit per extent, 1 = wholly free) and the SGAM map
// (a bit per extent, 1 = mixed extent with a free page). Pages are handed out
// near a hint, from mixed extents or (uniform allocation) only from wholly
// free ones, and the container grows by whole extents when nothing fits.
#pragma once

#include "store/IntegerArray.h"

#include <cstdint>
#include <vector>

namespace kavro {

class TPageFileManager;

class TFreeSpaceManager {
public:
    // Derives the map geometry from the container header and loads the maps;
    // unreadable map pages throw.
    explicit TFreeSpaceManager(TPageFileManager& pageFile);

    // Hands out Count pages near NearPage; Pages receives them in the order
    // taken. False only when the container cannot grow; the maps are then as
    // they were before the call.
    bool GetPages(int Count, int NearPage, bool Uniform, TIntegerArray& Pages);
    // Gives pages back (Pages ends up sorted descending). Pages already free
    // are ignored; page 0 and map pages are refused with an exception before
    // anything changes. Freed pages at the end of the container shorten the
    // file (PageCount stays); the others are first overwritten with zeros
    // when SetZeroFreedPages says so (a write that fails raises, and the
    // pages stay in use).
    void FreePages(TIntegerArray& Pages);
    // Whether what freed pages held is wiped from the file as they are
    // freed, so that a deleted document leaves nothing of itself behind.
    void SetZeroFreedPages(bool Zero) { zeroFreed_ = Zero; }
    // Overwrites with zeros every free page the file holds: what documents
    // freed before anything wiped them (a file of an older version) goes.
    void ZeroFreePages();

    // Within a file-layer call the maps change many times; written after
    // each change they would cost more than the data. With deferred writes
    // GetPages and FreePages change the maps in memory only and remember the
    // map pages they touched; FlushDeferred writes those (and the header when
    // the container grew). Crash safety rests on when the owner flushes:
    // before any write that makes a page taken here reachable from a record
    // (so a page in use is never free on disk), and never a free before the
    // record that let go of the page is on disk (FreePages is only called
    // after it). A crash between may leave pages in use that nobody owns,
    // never a page owned twice or owned and free.
    void SetDeferredWrites(bool Deferred);
    bool DeferredWrites() const { return deferred_; }
    void FlushDeferred();

    // Data bytes in wholly free extents.
    int64_t GetFreePageCount() const;
    // Pages the maps hold in use (the map pages among them), page 0 not
    // counted.
    int64_t PagesInUse() const;
    int GetGAMPageNo(int Extent) const { return Extent / extentsPerGAM_; }
    int GetPFSPageNo(int Extent) const { return Extent / extentsPerPFS_; }

    // True for the PFS, GAM and SGAM pages the header's counts place.
    bool IsMapPage(int PageNo) const;
    bool IsPageFree(int PageNo) const;  // PFS bit of the page
    bool IsExtentFree(int Extent) const { return bit(gam_, Extent); }
    bool IsExtentMixed(int Extent) const { return bit(sgam_, Extent); }
    int ExtentCount() const { return extentCount_; }
    int FreeExtents() const { return freeExtents_; }
    int MixedExtents() const { return mixedExtents_; }

private:
    struct State;  // everything GetPages may change, for rolling back

    void LoadPFS();
    void LoadGAM();
    void SavePFS(const std::vector<uint8_t>& dirty);
    void SaveGAM(const std::vector<uint8_t>& dirty);

    // Writes the maps of this call now, or leaves them for FlushDeferred.
    void saveOrDefer();
    void flushMaps();
    // Writes zeros over the pages up to page `last`, neighbours in one write.
    void zeroPages(std::vector<int> pages, int last);
    void takeFromExtent(int j, int count, bool uniform, TIntegerArray& pages);
    void scanExtents(int& j, int count, bool uniform, TIntegerArray& pages);
    int addExtents(int need, bool uniform);
    bool writeNewMapPages(int oldPFSCount, int oldGAMCount);
    int pfsPageNo(int i) const;
    int gamPageNo(int g) const;

    static bool bit(const std::vector<uint8_t>& map, int64_t n)
    {
        return n >= 0 && size_t(n >> 3) < map.size() && (map[size_t(n >> 3)] >> (n & 7)) & 1;
    }
    // Sets one bit; during GetPages the byte's old value is kept for undoing.
    void setBit(std::vector<uint8_t>& map, int64_t n, bool on);
    int firstOffered();
    void offer(int Extent);

    TPageFileManager& pfm_;
    int dataSize_;      // D
    int extentPages_;   // E
    int firstExtentPageNo_;
    int pfsBytes_;
    int extentsPerPFS_;
    int gamBytes_;
    int extentsPerGAM_;

    std::vector<uint8_t> pfs_, gam_, sgam_;
    int extentCount_ = 0;
    int freeExtents_ = 0;
    int mixedExtents_ = 0;
    std::vector<uint8_t> dirtyPFS_, dirtyGAM_;  // one flag per map page, during a call
    bool deferred_ = false;
    bool zeroFreed_ = false;
    std::vector<uint8_t> pendingPFS_, pendingGAM_;  // map pages changed since the last flush
    int lowestOffered_ = 0;  // no extent below offers a page (a lower bound)
    State* undo_ = nullptr;  // the running GetPages' undo log
};

} // namespace kavro
