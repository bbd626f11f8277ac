/*
 * Builds the directory index's bytes from the records in memory and reads them back a block at a
 * time. BuildDirectoryIndex sorts the live records by parent, folded name hash and item number,
 * and packs them into entry blocks that each start with a 16-bit count. Block 0 holds the header;
 * the directory page numbers, the fences (the first key of each entry block) and the entry blocks
 * follow it. The reader checks the header against the seal and the container header. It fetches
 * blocks through the index file's map-page chain into a small least-recently-used cache, and
 * binary-searches the fences so that Find and List read only the entry blocks where their folder's
 * keys lie. Any failure sets Broken, after which DirPageNo answers -1 and Find and List answer
 * empty.
 */
#include "store/DirectoryIndex.h"

#include "store/DIRArray.h"
#include "store/FilePageMap.h"
#include "store/IntegerArray.h"
#include "store/PageFileManager.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace kavro {

namespace {

// Fixed part of an entry; the name's bytes follow it directly, with no terminating zero.
constexpr size_t kEntrySize = sizeof(TDirIndexEntry);
// Index blocks kept at hand: the header, the fences and the entry blocks
// of the folders a path walks through.
constexpr size_t kCachedBlocks = 16;

// Keys order by folder first and then by name hash, so one folder's entries lie together, and so
// do a name's duplicates and hash collisions.
bool operator<(const TDirIndexKey& a, const TDirIndexKey& b)
{
    return std::tie(a.Parent, a.NameHash) < std::tie(b.Parent, b.NameHash);
}

bool operator==(const TDirIndexKey& a, const TDirIndexKey& b)
{
    return a.Parent == b.Parent && a.NameHash == b.NameHash;
}

// Rounds up: 2500 page numbers at 1000 per block take (2500 + 999) / 1000 = 3 blocks, and a count
// of 0 takes 0 blocks.
int32_t blocksFor(int64_t Count, int64_t PerBlock) { return int32_t((Count + PerBlock - 1) / PerBlock); }

} // namespace

std::vector<uint8_t> BuildDirectoryIndex(const TDIRArray& Items, const TIntegerArray& DIRPages,
                                         const TSFSHeader& Header, int DataSize, uint32_t Id)
{
    struct Live {
        TDirIndexKey Key;
        int32_t Item;
    };
    // Deleted records get no entry, so EntryCount may be below DIRItemCount, which the reader
    // allows.
    std::vector<Live> live;
    live.reserve(size_t(Items.IndexCount()));
    for (int i = 0; i < Items.ItemCount(); ++i) {
        const TDirBrief brief = Items.Brief(i);
        if (!brief.Deleted)
            live.push_back({{brief.ParentItemNo, uint32_t(FoldedNameHash(Items.Name(i)))}, i});
    }
    // The item number breaks ties, so entries with the same key come out lowest item first, and
    // Find returns its matches in that order.
    std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) {
        return a.Key < b.Key || (a.Key == b.Key && a.Item < b.Item);
    });

    // Entry blocks first, to know how many fences they take.
    const size_t D = size_t(DataSize);
    std::vector<std::vector<uint8_t>> entryBlocks;
    std::vector<TDirIndexKey> fences;
    // Starting at D forces the first live record to open a block; an empty directory yields no
    // entry blocks and no fences.
    size_t at = D;
    for (const Live& l : live) {
        const std::string_view name = Items.Name(l.Item);
        const size_t size = kEntrySize + name.size();
        // An entry that would cross the block's end opens a new zeroed block. That block's fence
        // is this entry's key, and writing resumes after the block's 16-bit count.
        if (at + size > D) {
            entryBlocks.emplace_back(D, 0);
            fences.push_back(l.Key);
            at = sizeof(uint16_t);
        }
        std::vector<uint8_t>& b = entryBlocks.back();
        const TDirBrief brief = Items.Brief(l.Item);
        TDirIndexEntry e{};
        e.Key = l.Key;
        e.ItemNo = l.Item;
        e.Attr = brief.Attr;
        e.Flags = uint8_t((brief.IsDirectory ? kDirIndexFolder : 0) | (brief.Encrypted ? kDirIndexEncrypted : 0));
        e.NameLength = uint16_t(name.size());
        std::memcpy(b.data() + at, &e, kEntrySize);
        std::memcpy(b.data() + at + kEntrySize, name.data(), name.size());
        at += size;
        // The count at the block's start is read, incremented and stored back for each entry, so
        // the reader knows how many entries to parse.
        uint16_t count;
        std::memcpy(&count, b.data(), sizeof count);
        ++count;
        std::memcpy(b.data(), &count, sizeof count);
    }

    // Page numbers go D / 4 to a block and fences D / sizeof key to a block, the same formulas the
    // reader uses to check the header.
    const int32_t pageBlocks = blocksFor(DIRPages.Count(), int64_t(D / sizeof(int32_t)));
    const int32_t fenceBlocks = blocksFor(int64_t(fences.size()), int64_t(D / sizeof(TDirIndexKey)));
    TDirIndexHeader h{};
    std::memcpy(h.Magic, kDirIndexMagic, sizeof h.Magic);
    h.Id = Id;
    h.PageSize = Header.PageSize;
    // Copying the container's directory counts and first page lets the reader reject an index made
    // for another state of the directory.
    h.DIRItemCount = Header.DIRItemCount;
    h.DIRPageCount = Header.DIRPageCount;
    h.FirstDIRPageNo = Header.FirstDIRPageNo;
    h.EntryCount = int32_t(live.size());
    // Block 0 is the header; each later region starts where the one before it ends.
    h.PagesFirstBlock = 1;
    h.PagesBlockCount = pageBlocks;
    h.FenceFirstBlock = h.PagesFirstBlock + pageBlocks;
    h.FenceBlockCount = fenceBlocks;
    h.EntryFirstBlock = h.FenceFirstBlock + fenceBlocks;
    h.EntryBlockCount = int32_t(entryBlocks.size());

    // Every block is zero-filled, so the bytes after the header and after the last page number or
    // fence are zero.
    std::vector<uint8_t> bytes(size_t(h.EntryFirstBlock + h.EntryBlockCount) * D, 0);
    std::memcpy(bytes.data(), &h, sizeof h);
    for (int i = 0; i < DIRPages.Count(); ++i) {
        const int32_t pageNo = DIRPages[i];
        std::memcpy(bytes.data() + size_t(h.PagesFirstBlock) * D + size_t(i) * sizeof pageNo, &pageNo, sizeof pageNo);
    }
    // Fences lie back to back across their blocks, whole keys to a block.
    const size_t keysPerBlock = D / sizeof(TDirIndexKey);
    for (size_t i = 0; i < fences.size(); ++i)
        std::memcpy(bytes.data() + (size_t(h.FenceFirstBlock) + i / keysPerBlock) * D
                        + (i % keysPerBlock) * sizeof(TDirIndexKey),
                    &fences[i], sizeof(TDirIndexKey));
    for (size_t i = 0; i < entryBlocks.size(); ++i)
        std::memcpy(bytes.data() + (size_t(h.EntryFirstBlock) + i) * D, entryBlocks[i].data(), D);
    return bytes;
}

// ---- reading ----

TDirectoryIndexReader::TDirectoryIndexReader(TPageFileManager& pageFile, const TDirIndexSeal& Seal)
    : PageFile(pageFile), Seal_(Seal), DataSize(pageFile.GetPageDataSize()),
      EntriesPerMap(pageFile.GetPageDataSize() / int(sizeof(int32_t))), NextMapPage(Seal.IndexMapPageNo)
{
    // Until the header is read only block 0 may be asked for.
    BlockCount = 1;
    // block(0) sets Broken itself when the first map page or the data page cannot be read.
    const uint8_t* first = block(0);
    if (!first)
        return;
    std::memcpy(&Header_, first, sizeof Header_);
    const TSFSHeader& c = PageFile.Header;
    const TDirIndexHeader& h = Header_;
    const int64_t D = DataSize;
    // Each region's size is recomputed from the counts and must match, so block numbers derived
    // from the header stay below BlockCount. There is one fence per entry block, and there cannot
    // be more entry blocks than entries, because each block holds at least one entry.
    const bool sound = std::memcmp(h.Magic, kDirIndexMagic, sizeof h.Magic) == 0 && h.Id == Seal.IndexId
                       && h.PageSize == c.PageSize && h.DIRItemCount == c.DIRItemCount
                       && h.DIRPageCount == c.DIRPageCount && h.FirstDIRPageNo == c.FirstDIRPageNo
                       && h.EntryCount >= 0 && h.EntryCount <= h.DIRItemCount && h.PagesFirstBlock == 1
                       && h.PagesBlockCount == blocksFor(h.DIRPageCount, D / int64_t(sizeof(int32_t)))
                       && h.FenceFirstBlock == h.PagesFirstBlock + h.PagesBlockCount
                       && h.EntryBlockCount >= 0 && h.EntryBlockCount <= h.EntryCount
                       && (h.EntryBlockCount > 0) == (h.EntryCount > 0)
                       && h.FenceBlockCount == blocksFor(h.EntryBlockCount, D / int64_t(sizeof(TDirIndexKey)))
                       && h.EntryFirstBlock == h.FenceFirstBlock + h.FenceBlockCount;
    if (!sound) {
        broken();
        return;
    }
    // Only from here on may block() serve blocks past the header.
    BlockCount = h.EntryFirstBlock + h.EntryBlockCount;
}

bool TDirectoryIndexReader::readPage(int32_t PageNo, uint8_t Type, std::vector<uint8_t>& Data)
{
    // Page 0 and numbers at or past the container's page count are refused, and so is any negative
    // next-page number.
    if (PageNo < 1 || PageNo >= PageFile.Header.PageCount)
        return false;
    Data.assign(size_t(DataSize), 0);
    TFFPage page{};
    page.pData = Data.data();
    ++PagesRead_;
    // Only an unencrypted page of the expected type is accepted.
    if (!PageFile.ReadPage(page, PageNo, DataSize, "", true) || page.PageType != Type
        || page.EncryptionType != etNone)
        return false;
    // Reading a map page advances the chain, so map pages must be read in order and each one only
    // once.
    NextMapPage = Type == ptFileMap ? page.NextPageNo : NextMapPage;
    return true;
}

const uint8_t* TDirectoryIndexReader::block(int32_t No)
{
    // Once Broken, every block request fails, so a partly read index never answers.
    if (Broken_ || No < 0 || No >= BlockCount) {
        broken();
        return nullptr;
    }
    for (Block& b : Cache)
        if (b.No == No) {
            // Cache hit: stamping the block with the next clock value marks it most recently used.
            b.Used = ++Clock;
            return b.Data.data();
        }
    // The map pages of the index file, as far as they reach block No.
    std::vector<uint8_t> map;
    // Map pages are read only as far as needed, each adding EntriesPerMap data page numbers. With
    // 1000 per map page, block 1500 needs two map pages.
    while (int64_t(DataPages.size()) <= No) {
        if (!readPage(NextMapPage, ptFileMap, map)) {
            broken();
            return nullptr;
        }
        for (int k = 0; k < EntriesPerMap; ++k) {
            int32_t pageNo;
            std::memcpy(&pageNo, map.data() + size_t(k) * sizeof pageNo, sizeof pageNo);
            DataPages.push_back(pageNo);
        }
    }
    Block* slot = nullptr;
    // Up to kCachedBlocks slots are filled, and after that the least recently used slot is reused.
    if (Cache.size() < kCachedBlocks)
        slot = &Cache.emplace_back();
    else
        slot = &*std::min_element(Cache.begin(), Cache.end(),
                                  [](const Block& a, const Block& b) { return a.Used < b.Used; });
    // The slot is marked empty before its buffer is overwritten, so a failed read cannot leave it
    // claiming the block it held before.
    slot->No = -1;
    if (!readPage(DataPages[size_t(No)], ptFileData, slot->Data)) {
        broken();
        return nullptr;
    }
    slot->No = No;
    slot->Used = ++Clock;
    return slot->Data.data();
}

int32_t TDirectoryIndexReader::DirPageNo(int Index)
{
    // Page numbers lie D / 4 to a block after the header; with 1000 per block, Index 2500 is entry
    // 500 of the third page block.
    if (Broken_ || Index < 0 || Index >= Header_.DIRPageCount)
        return -1;
    const int perBlock = DataSize / int(sizeof(int32_t));
    const uint8_t* b = block(Header_.PagesFirstBlock + Index / perBlock);
    if (!b)
        return -1;
    int32_t pageNo;
    std::memcpy(&pageNo, b + size_t(Index % perBlock) * sizeof pageNo, sizeof pageNo);
    return pageNo;
}

TDirIndexKey TDirectoryIndexReader::fence(int32_t EntryBlock)
{
    // A zero key comes back when the fence block cannot be read; Broken is then set and the
    // callers stop.
    const int perBlock = DataSize / int(sizeof(TDirIndexKey));
    TDirIndexKey key{};
    if (const uint8_t* b = block(Header_.FenceFirstBlock + EntryBlock / perBlock))
        std::memcpy(&key, b + size_t(EntryBlock % perBlock) * sizeof key, sizeof key);
    return key;
}

// The last block whose first key lies below Key: an earlier one ends below
// Key, a later one starts at or above it. Block 0 when none does.
int32_t TDirectoryIndexReader::firstBlockFor(const TDirIndexKey& Key)
{
    int32_t low = 0, high = Header_.EntryBlockCount - 1;
    while (low < high && !Broken_) {
        // Rounding mid up keeps the loop moving when low equals mid. A fence equal to Key sends
        // the search lower, because entries with that key may start at the end of the previous
        // block. With fences 10, 20, 30, 40 and Key 30, the search gives block 1, whose tail may
        // still hold key 30.
        const int32_t mid = low + (high - low + 1) / 2;
        if (fence(mid) < Key)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// Calls visit(entry, name) for the entries from the first whose key may be
// From on, in order, until it returns false or the entries end.
template <class Visit>
void TDirectoryIndexReader::scan(const TDirIndexKey& From, Visit&& visit)
{
    // The index of an empty directory has no entry blocks, so nothing is visited.
    if (Broken_ || Header_.EntryBlockCount == 0)
        return;
    const TSFSHeader& c = PageFile.Header;
    // Scanning goes on into later blocks because a run of one key can cross a block boundary; the
    // visitor decides where to stop.
    for (int32_t b = firstBlockFor(From); b < Header_.EntryBlockCount && !Broken_; ++b) {
        const uint8_t* data = block(Header_.EntryFirstBlock + b);
        if (!data)
            return;
        uint16_t count;
        std::memcpy(&count, data, sizeof count);
        size_t at = sizeof count;
        for (uint16_t i = 0; i < count; ++i) {
            TDirIndexEntry e;
            // Each entry and its name must fit inside the block, and the item number inside the
            // directory, or the whole index is taken as broken.
            if (at + kEntrySize > size_t(DataSize)) {
                broken();
                return;
            }
            std::memcpy(&e, data + at, kEntrySize);
            at += kEntrySize;
            if (e.NameLength > kMaxFileNameLength || at + e.NameLength > size_t(DataSize) || e.ItemNo < 0
                || e.ItemNo >= c.DIRItemCount) {
                broken();
                return;
            }
            const std::string_view name(reinterpret_cast<const char*>(data + at), e.NameLength);
            at += e.NameLength;
            if (!visit(e, name))
                return;
        }
    }
}

void TDirectoryIndexReader::Find(int32_t Folder, std::string_view Name, std::vector<int32_t>& Items)
{
    Items.clear();
    const TDirIndexKey key{Folder, uint32_t(FoldedNameHash(Name))};
    // Only the first kMaxFileNameLength characters are compared, as no stored name is longer.
    const std::string_view wanted = Name.substr(0, std::min(Name.size(), kMaxFileNameLength));
    scan(key, [&](const TDirIndexEntry& e, std::string_view name) {
        // Entries are sorted, so the first key above the wanted one ends the search. Equal keys
        // with another folded name are hash collisions and are skipped.
        if (key < e.Key)
            return false;
        if (e.Key == key && SameFoldedName(name, wanted))
            Items.push_back(e.ItemNo);
        return true;
    });
}

void TDirectoryIndexReader::List(int32_t Folder, std::vector<TDirIndexItem>& Items)
{
    Items.clear();
    // Hash 0 is the smallest key of Folder, so the scan starts at or before its first entry.
    // Entries of lower folders in that block are passed over, and the first entry of a higher
    // folder ends the scan.
    scan({Folder, 0}, [&](const TDirIndexEntry& e, std::string_view name) {
        if (e.Key.Parent > Folder)
            return false;
        if (e.Key.Parent == Folder)
            Items.push_back({e.ItemNo, e.Attr, e.Flags, std::string(name)});
        return true;
    });
}

} // namespace kavro
