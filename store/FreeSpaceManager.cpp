#include "store/FreeSpaceManager.h"

#include "store/PageFileManager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace kavro {

// What GetPages may change, for undoing it: the sizes and counts before the
// call, and every map byte it changed (in the order changed).
struct TFreeSpaceManager::State {
    size_t pfsSize, gamSize;
    int extentCount, freeExtents, mixedExtents, lowestOffered;
    int32_t pfsPageCount, gamPageCount;
    struct Change {
        std::vector<uint8_t>* map;
        size_t at;
        uint8_t was;
    };
    std::vector<Change> changes;
};

void TFreeSpaceManager::setBit(std::vector<uint8_t>& map, int64_t n, bool on)
{
    uint8_t& b = map[size_t(n >> 3)];
    if (undo_ && size_t(n >> 3) < (&map == &pfs_ ? undo_->pfsSize : undo_->gamSize))
        undo_->changes.push_back({&map, size_t(n >> 3), b});
    b = on ? uint8_t(b | (1u << (n & 7))) : uint8_t(b & ~(1u << (n & 7)));
}

// The lowest extent at or after lowestOffered_ that is wholly free or mixed
// with a free page: no extent below it offers a page to a scan.
int TFreeSpaceManager::firstOffered()
{
    int j = std::max(lowestOffered_, 0);
    while (j < extentCount_) {
        const size_t b = size_t(j >> 3);
        if ((j & 7) == 0 && (b >= gam_.size() || (gam_[b] | sgam_[b]) == 0)) {
            j += 8;
            continue;
        }
        if (bit(gam_, j) || bit(sgam_, j))
            break;
        ++j;
    }
    lowestOffered_ = std::min(j, extentCount_);
    return lowestOffered_;
}

void TFreeSpaceManager::offer(int Extent) { lowestOffered_ = std::min(lowestOffered_, Extent); }

TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& pageFile) : pfm_(pageFile)
{
    const auto& h = pfm_.Header;
    dataSize_ = pfm_.GetPageDataSize();
    extentPages_ = h.ExtentPageCount;
    firstExtentPageNo_ = h.FirstExtentPageNo;
    const int bits = 8 * dataSize_;
    pfsBytes_ = (bits - bits % extentPages_) / 8;
    extentsPerPFS_ = 8 * pfsBytes_ / extentPages_;
    gamBytes_ = (bits - bits % extentsPerPFS_) / 8;
    extentsPerGAM_ = 8 * gamBytes_;
    extentCount_ = (h.PageCount - firstExtentPageNo_) / extentPages_;
    if (extentCount_ < 0)
        extentCount_ = 0;

    if (int64_t(h.PFSPageCount) * extentsPerPFS_ < extentCount_)
        throw Exception("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
    if (int64_t(h.GAMPageCount) * extentsPerGAM_ < extentCount_)
        throw Exception("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
    LoadPFS();
    LoadGAM();
    for (int j = 0; j < extentCount_; ++j) {
        freeExtents_ += bit(gam_, j);
        mixedExtents_ += bit(sgam_, j);
    }
    lowestOffered_ = 0;
}

int TFreeSpaceManager::pfsPageNo(int i) const
{
    return firstExtentPageNo_ + i * extentsPerPFS_ * extentPages_;
}

int TFreeSpaceManager::gamPageNo(int g) const
{
    return firstExtentPageNo_ + 1 + g * extentsPerGAM_ * extentPages_;
}

void TFreeSpaceManager::LoadPFS()
{
    const int count = pfm_.Header.PFSPageCount;
    pfs_.assign(size_t(count) * size_t(pfsBytes_), 0);
    TPageBuffer buf(pfm_);
    for (int i = 0; i < count; ++i) {
        const int pageNo = pfsPageNo(i);
        if (!pfm_.ReadPage(buf.page, pageNo, pfsBytes_, {}, false))
            throw Exception("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " + std::to_string(pageNo));
        std::memcpy(pfs_.data() + size_t(i) * pfsBytes_, buf.page.pData, size_t(pfsBytes_));
    }
}

void TFreeSpaceManager::LoadGAM()
{
    const int count = pfm_.Header.GAMPageCount;
    gam_.assign(size_t(count) * size_t(gamBytes_), 0);
    sgam_.assign(size_t(count) * size_t(gamBytes_), 0);
    TPageBuffer buf(pfm_);
    for (int g = 0; g < count; ++g) {
        const int pageNo = gamPageNo(g);
        if (!pfm_.ReadPage(buf.page, pageNo, gamBytes_, {}, false))
            throw Exception("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " + std::to_string(pageNo));
        std::memcpy(gam_.data() + size_t(g) * gamBytes_, buf.page.pData, size_t(gamBytes_));
        if (!pfm_.ReadPage(buf.page, pageNo + 1, gamBytes_, {}, false))
            throw Exception("TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " + std::to_string(pageNo + 1));
        std::memcpy(sgam_.data() + size_t(g) * gamBytes_, buf.page.pData, size_t(gamBytes_));
    }
}

void TFreeSpaceManager::SavePFS(const std::vector<uint8_t>& dirty)
{
    if (dirty.size() != size_t(pfm_.Header.PFSPageCount))
        throw Exception("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
    TPageBuffer buf(pfm_);
    for (size_t i = 0; i < dirty.size(); ++i) {
        if (!dirty[i])
            continue;
        const int pageNo = pfsPageNo(int(i));
        buf.page.PageType = ptPFS;
        buf.page.EncryptionType = 0;
        buf.page.ChecksumType = 0;
        std::memcpy(buf.page.pData, pfs_.data() + i * size_t(pfsBytes_), size_t(pfsBytes_));
        if (!pfm_.WritePage(buf.page, pageNo, pfsBytes_, {}))
            throw Exception("TFreeSpaceManager.SavePFS - can not save page, pageNo = " + std::to_string(pageNo));
    }
}

void TFreeSpaceManager::SaveGAM(const std::vector<uint8_t>& dirty)
{
    if (dirty.size() != size_t(pfm_.Header.GAMPageCount))
        throw Exception("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
    TPageBuffer buf(pfm_);
    for (size_t g = 0; g < dirty.size(); ++g) {
        if (!dirty[g])
            continue;
        const int pageNo = gamPageNo(int(g));
        buf.page.EncryptionType = 0;
        buf.page.ChecksumType = 0;
        buf.page.PageType = ptGAM;
        std::memcpy(buf.page.pData, gam_.data() + g * size_t(gamBytes_), size_t(gamBytes_));
        if (!pfm_.WritePage(buf.page, pageNo, gamBytes_, {}))
            throw Exception("TFreeSpaceManager.SaveGAM - can not save page, pageNo = " + std::to_string(pageNo));
        buf.page.PageType = ptSGAM;
        std::memcpy(buf.page.pData, sgam_.data() + g * size_t(gamBytes_), size_t(gamBytes_));
        if (!pfm_.WritePage(buf.page, pageNo + 1, gamBytes_, {}))
            throw Exception("TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = " + std::to_string(pageNo + 1));
    }
}

void TFreeSpaceManager::takeFromExtent(int j, int count, bool uniform, TIntegerArray& pages)
{
    const int64_t first = int64_t(j) * extentPages_;
    const int64_t last = first + extentPages_ - 1;
    for (int64_t r = first; r <= last && pages.Count() < count; ++r) {
        if (!bit(pfs_, r))
            continue;
        dirtyPFS_[size_t(GetPFSPageNo(j))] = 1;
        setBit(pfs_, r, false);
        pages.Append(int32_t(firstExtentPageNo_ + r));
        if (bit(gam_, j)) {
            // The extent was wholly free: it now belongs to one owner
            // (uniform) or joins the mixed extents.
            --freeExtents_;
            setBit(gam_, j, false);
            if (uniform) {
                setBit(sgam_, j, false);
            } else {
                setBit(sgam_, j, true);
                ++mixedExtents_;
            }
            dirtyGAM_[size_t(GetGAMPageNo(j))] = 1;
        }
    }
    // An extent left without a free page leaves the mixed set. Usually its
    // last page was just taken; an extent that got pages back when a file
    // shrank can fill up earlier, and must then not stay in the set.
    if (!bit(sgam_, j))
        return;
    for (int64_t r = first; r <= last; ++r)
        if (bit(pfs_, r))
            return;
    --mixedExtents_;
    setBit(sgam_, j, false);
    dirtyGAM_[size_t(GetGAMPageNo(j))] = 1;
}

void TFreeSpaceManager::scanExtents(int& j, int count, bool uniform, TIntegerArray& pages)
{
    while (j < extentCount_ && pages.Count() < count) {
        // A full container is mostly extents that are neither free nor
        // mixed: eight of them are passed over at once when a whole byte of
        // the maps offers none. The same extents are taken in the same order,
        // and the scan stops at ExtentCount as before, so that a scan resumed
        // after growing sees the extents just added.
        if ((j & 7) == 0) {
            const size_t b = size_t(j >> 3);
            const uint8_t offered = uint8_t((b < gam_.size() ? gam_[b] : 0) | (!uniform && b < sgam_.size() ? sgam_[b] : 0));
            if (offered == 0) {
                j = std::min(j + 8, extentCount_);
                continue;
            }
        }
        if (bit(gam_, j) || (bit(sgam_, j) && !uniform))
            takeFromExtent(j, count, uniform, pages);
        ++j;
    }
}

int TFreeSpaceManager::addExtents(int need, bool uniform)
{
    auto& h = pfm_.Header;
    int added = 0;
    int64_t gained = 0;
    while (gained < need) {
        const int e = extentCount_ + added;
        const int64_t t = int64_t(e) * extentPages_;
        const bool needPFS = int64_t(e) == int64_t(extentsPerPFS_) * h.PFSPageCount;
        const bool needGAM = int64_t(e) == int64_t(extentsPerGAM_) * h.GAMPageCount;
        if (needPFS || needGAM) {
            h.PFSPageCount += 1;
            pfs_.resize(pfs_.size() + size_t(pfsBytes_), 0xFF);
            dirtyPFS_.push_back(1);
            setBit(pfs_, t, false);
            if (needGAM) {
                h.GAMPageCount += 1;
                gam_.resize(gam_.size() + size_t(gamBytes_), 0xFF);
                sgam_.resize(sgam_.size() + size_t(gamBytes_), 0x00);
                setBit(pfs_, t + 1, false);
                setBit(pfs_, t + 2, false);
                dirtyGAM_.push_back(1);
                if (!uniform)
                    gained += extentPages_ - 3;
            } else {
                if (!uniform)
                    gained += extentPages_ - 1;
                dirtyGAM_[size_t(GetGAMPageNo(e))] = 1;
            }
            // An extent holding map pages is shared from the start.
            setBit(gam_, e, false);
            setBit(sgam_, e, true);
            ++mixedExtents_;
        } else {
            // A fresh extent is wholly free. Its bits say so when they come
            // from the fills above; but maps flushed while the header that
            // counted the extent never reached the disk (a crash between
            // the two) may still show it taken. Beyond PageCount nothing can
            // own a page, so the extent is set free outright.
            for (int64_t r = t; r < t + extentPages_; ++r)
                if (!bit(pfs_, r)) {
                    setBit(pfs_, r, true);
                    dirtyPFS_[size_t(GetPFSPageNo(e))] = 1;
                }
            if (!bit(gam_, e) || bit(sgam_, e)) {
                setBit(gam_, e, true);
                setBit(sgam_, e, false);
                dirtyGAM_[size_t(GetGAMPageNo(e))] = 1;
            }
            gained += extentPages_;
            ++freeExtents_;
        }
        ++added;
    }
    offer(extentCount_);
    extentCount_ += added;
    return added;
}

bool TFreeSpaceManager::GetPages(int Count, int NearPage, bool Uniform, TIntegerArray& Pages)
{
    auto& h = pfm_.Header;
    // Growing the container can fail half-way (a full disk); the caller then
    // gives up, so every change of this call is undone rather than leaving
    // pages marked in use that nobody owns.
    State saved{pfs_.size(), gam_.size(), extentCount_, freeExtents_, mixedExtents_, lowestOffered_,
                h.PFSPageCount, h.GAMPageCount, {}};
    undo_ = &saved;
    struct StopLogging {
        State*& undo;
        ~StopLogging() { undo = nullptr; }
    } stopLogging{undo_};
    auto rollback = [&] {
        for (auto c = saved.changes.rbegin(); c != saved.changes.rend(); ++c)
            (*c->map)[c->at] = c->was;
        pfs_.resize(saved.pfsSize);
        gam_.resize(saved.gamSize);
        sgam_.resize(saved.gamSize);
        extentCount_ = saved.extentCount;
        freeExtents_ = saved.freeExtents;
        mixedExtents_ = saved.mixedExtents;
        lowestOffered_ = saved.lowestOffered;
        h.PFSPageCount = saved.pfsPageCount;
        h.GAMPageCount = saved.gamPageCount;
        Pages.Clear();
    };

    Pages.Clear();
    dirtyPFS_.assign(size_t(h.PFSPageCount), 0);
    dirtyGAM_.assign(size_t(h.GAMPageCount), 0);

    const int hint = (NearPage - firstExtentPageNo_) / extentPages_;
    int scan = 0;
    if (hint >= 0 && hint < extentCount_) {
        takeFromExtent(hint, Count, Uniform, Pages);
        scan = hint;
    }
    if ((Uniform && freeExtents_ > 0) || (!Uniform && (mixedExtents_ > 0 || freeExtents_ > 0))) {
        scan = firstOffered();
        scanExtents(scan, Count, Uniform, Pages);
    }
    if (Pages.Count() < Count) {
        const int added = addExtents(Count - Pages.Count(), Uniform);
        if (added == 0)
            throw Exception("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
        // New map pages reach the disk before the header that counts them:
        // a header naming map pages that were never written would leave a
        // container that cannot allocate again.
        if (!writeNewMapPages(saved.pfsPageCount, saved.gamPageCount) ||
            !pfm_.AppendPages(added * extentPages_, !deferred_)) {
            rollback();
            return false;
        }
        scanExtents(scan, Count, Uniform, Pages);
        if (Pages.Count() < Count)
            throw Exception("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
    }
    int highest = 0;
    for (int i = 0; i < Pages.Count(); ++i)
        highest = std::max(highest, int(Pages[i]));
    if (highest > h.PageCount - 1 && !pfm_.AppendPages(highest - h.PageCount + 1, !deferred_)) {
        rollback();
        return false;
    }
    // Pages freed at the end of the container were cut off the file; their
    // space is taken again before they are handed out, so that a full disk
    // shows here and not as a failed page write later.
    if (Pages.Count() > 0 && !pfm_.CoverPages(highest)) {
        rollback();
        return false;
    }
    saveOrDefer();
    return true;
}

void TFreeSpaceManager::saveOrDefer()
{
    if (!deferred_) {
        SaveGAM(dirtyGAM_);
        SavePFS(dirtyPFS_);
        return;
    }
    // Map pages added by this call were written when they were added; they
    // are counted here all the same, since the call may have changed them.
    pendingPFS_.resize(dirtyPFS_.size(), 0);
    pendingGAM_.resize(dirtyGAM_.size(), 0);
    for (size_t i = 0; i < dirtyPFS_.size(); ++i)
        pendingPFS_[i] |= dirtyPFS_[i];
    for (size_t g = 0; g < dirtyGAM_.size(); ++g)
        pendingGAM_[g] |= dirtyGAM_[g];
}

void TFreeSpaceManager::SetDeferredWrites(bool Deferred)
{
    if (!Deferred)
        FlushDeferred();
    deferred_ = Deferred;
}

// The maps go first, the header last: an appended directory record becomes
// part of the directory with the header, after the maps hold its pages as
// taken. Maps that reach the disk without the header that counts a growth
// are harmless: an extent beyond the header's count is set free when it is
// added again.
void TFreeSpaceManager::FlushDeferred()
{
    if (!pendingPFS_.empty() || !pendingGAM_.empty())
        flushMaps();
    if (pfm_.HeaderPending())
        pfm_.SaveSFHeader();
}

void TFreeSpaceManager::flushMaps()
{
    pendingPFS_.resize(size_t(pfm_.Header.PFSPageCount), 0);
    pendingGAM_.resize(size_t(pfm_.Header.GAMPageCount), 0);
    // PFS, GAM and SGAM page of a span are neighbours (pages 1, 2 and 3 of
    // the first): written in that order they go out in one write.
    pfm_.BeginWriteRun();
    try {
        SavePFS(pendingPFS_);
        SaveGAM(pendingGAM_);
    } catch (...) {
        pfm_.DropWriteRun();
        throw;
    }
    if (!pfm_.EndWriteRun())
        throw Exception("TFreeSpaceManager.SavePFS - can not save page, pageNo = " + std::to_string(pfsPageNo(0)));
    pendingPFS_.clear();
    pendingGAM_.clear();
}

bool TFreeSpaceManager::writeNewMapPages(int oldPFSCount, int oldGAMCount)
{
    std::vector<uint8_t> pfsDirty(dirtyPFS_.size(), 0), gamDirty(dirtyGAM_.size(), 0);
    for (size_t i = size_t(oldPFSCount); i < pfsDirty.size(); ++i)
        pfsDirty[i] = 1;
    for (size_t g = size_t(oldGAMCount); g < gamDirty.size(); ++g)
        gamDirty[g] = 1;
    try {
        SaveGAM(gamDirty);
        SavePFS(pfsDirty);
    } catch (const Exception&) {
        return false;  // the disk refused to grow
    }
    return true;
}

bool TFreeSpaceManager::IsMapPage(int PageNo) const
{
    const auto& h = pfm_.Header;
    const int64_t idx = int64_t(PageNo) - firstExtentPageNo_;
    if (idx < 0)
        return false;
    const int64_t pfsSpan = int64_t(extentsPerPFS_) * extentPages_;
    if (idx % pfsSpan == 0 && idx / pfsSpan < h.PFSPageCount)
        return true;
    const int64_t gamSpan = int64_t(extentsPerGAM_) * extentPages_;
    const int64_t off = idx % gamSpan;
    return (off == 1 || off == 2) && idx / gamSpan < h.GAMPageCount;
}

bool TFreeSpaceManager::IsPageFree(int PageNo) const
{
    return bit(pfs_, int64_t(PageNo) - firstExtentPageNo_);
}

void TFreeSpaceManager::FreePages(TIntegerArray& Pages)
{
    const auto& h = pfm_.Header;
    // A page number comes from a file map on disk; a damaged map must not
    // free the header page or a map page, which would hand it out twice.
    for (int i = 0; i < Pages.Count(); ++i) {
        const int p = Pages[i];
        if (p < firstExtentPageNo_ || (p < h.PageCount && IsMapPage(p)))
            throw Exception("TFreeSpaceManager.FreePages - invalid page, pageNo = " + std::to_string(p));
    }

    int lastUsed = 0;
    for (int64_t r = int64_t(h.PageCount) - firstExtentPageNo_ - 1; r >= 0; --r)
        if (!bit(pfs_, r)) {
            lastUsed = int(firstExtentPageNo_ + r);
            break;
        }

    Pages.Sort(false);
    // The pages this call frees (one already free changes nothing), and
    // where the file ends once those at its end are cut off.
    std::vector<int> freed;
    int newLast = lastUsed;
    for (int i = 0; i < Pages.Count(); ++i) {
        const int p = Pages[i];
        if (p < h.PageCount && IsPageFree(p))
            continue;
        if (p >= newLast)
            newLast = p - 1;
        if (p < h.PageCount)
            freed.push_back(p);
    }
    if (zeroFreed_)
        zeroPages(freed, newLast);

    dirtyPFS_.assign(size_t(h.PFSPageCount), 0);
    dirtyGAM_.assign(size_t(h.GAMPageCount), 0);
    std::vector<int> touched;
    for (const int p : freed) {
        const int64_t r = int64_t(p) - firstExtentPageNo_;
        setBit(pfs_, r, true);
        const int e = int(r / extentPages_);
        touched.push_back(e);
        dirtyPFS_[size_t(GetPFSPageNo(e))] = 1;
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int e : touched) {
        offer(e);
        bool allFree = true;
        for (int64_t r = int64_t(e) * extentPages_; r < int64_t(e + 1) * extentPages_ && allFree; ++r)
            allFree = bit(pfs_, r);
        if (!allFree) {
            // A page freed in a full or single-owner extent would otherwise
            // be found again only through a hint into that very extent, and
            // a website rewritten a few times would double in size. Marked
            // as mixed with a free page, the next scan takes it.
            if (!bit(sgam_, e)) {
                setBit(sgam_, e, true);
                ++mixedExtents_;
                dirtyGAM_[size_t(GetGAMPageNo(e))] = 1;
            }
            continue;
        }
        if (bit(sgam_, e))
            --mixedExtents_;
        setBit(gam_, e, true);
        setBit(sgam_, e, false);
        dirtyGAM_[size_t(GetGAMPageNo(e))] = 1;
        ++freeExtents_;
    }
    saveOrDefer();
    if (newLast < lastUsed) {
        pfm_.ForgetLastRead();
        pfm_.SFSFile()->SetSize(int64_t(newLast + 1) * pfm_.Header.PageSize);
    }
}

void TFreeSpaceManager::zeroPages(std::vector<int> pages, int last)
{
    constexpr int kLongestWrite = 256;
    std::sort(pages.begin(), pages.end());
    const size_t pageSize = size_t(pfm_.Header.PageSize);
    std::vector<uint8_t> zeros;
    for (size_t at = 0; at < pages.size() && pages[at] <= last;) {
        int n = 1;
        while (at + size_t(n) < pages.size() && n < kLongestWrite && pages[at + size_t(n)] == pages[at] + n &&
               pages[at + size_t(n)] <= last)
            ++n;
        if (zeros.size() < size_t(n) * pageSize)
            zeros.assign(size_t(n) * pageSize, 0);
        if (!pfm_.WritePageImages(pages[at], n, zeros.data()))
            throw Exception("TFreeSpaceManager.FreePages - can not clear page, pageNo = " + std::to_string(pages[at]));
        at += size_t(n);
    }
}

void TFreeSpaceManager::ZeroFreePages()
{
    const int64_t pages = std::min<int64_t>(pfm_.Header.PageCount, pfm_.SFSFile()->GetSize() / pfm_.Header.PageSize + 1);
    std::vector<int> free;
    for (int64_t p = firstExtentPageNo_; p < pages; ++p)
        if (IsPageFree(int(p)) && !IsMapPage(int(p)))
            free.push_back(int(p));
    zeroPages(std::move(free), int(pages - 1));
}

int64_t TFreeSpaceManager::PagesInUse() const
{
    const int64_t pages = std::max<int64_t>(int64_t(pfm_.Header.PageCount) - firstExtentPageNo_, 0);
    const int64_t bits = std::min<int64_t>(pages, int64_t(pfs_.size()) * 8);
    int64_t free = 0;
    for (int64_t byte = 0; byte < bits / 8; ++byte)
        free += std::popcount(unsigned(pfs_[size_t(byte)]));
    for (int64_t r = bits / 8 * 8; r < bits; ++r)
        free += bit(pfs_, r);
    return pages - free;
}

int64_t TFreeSpaceManager::GetFreePageCount() const
{
    return int64_t(freeExtents_) * extentPages_ * dataSize_;
}

} // namespace kavro
