/*
 * Holds a container's directory in memory: each record is kept as a compact Entry, with short
 * names stored inline and longer ones in a shared pool, while the full record comes from Source or
 * from Held. Two open-addressing hash tables find records by folder and name and by name alone;
 * each folder keeps a doubly linked child list, and deleted records are kept in a set of their
 * own. While loading, hash indexing is put off until EndLoading, which fills both tables in one
 * pass. Any change to an entry bumps Generation, which invalidates the one-path memo of
 * FindFileByName. FindFirst, FindNext and FindClose step through child lists that have been
 * matched against wildcard patterns.
 */
#include "store/DIRArray.h"

#include "store/PathWalk.h"

#include "base/Exception.h"
#include "base/Win1252.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kavro {

namespace {


// When case is ignored, two bytes also match if AnsiUpperChar maps them alike, or if they differ
// by exactly 32 and their common bits are at least 0x41, as with 'a' (0x61) and 'A' (0x41).
bool charsMatch(uint8_t a, uint8_t b, bool ignoreCase)
{
    if (a == b)
        return true;
    if (!ignoreCase)
        return false;
    if (AnsiUpperChar(a) == AnsiUpperChar(b))
        return true;
    const int diff = a > b ? a - b : b - a;
    return diff == 32 && (a & b) >= 0x41;
}

// The wildcard match, remembering which (name position, pattern position)
// pairs failed, so that a pattern with many stars stays polynomial.
class Matcher {
public:
    Matcher(std::string_view str, std::string_view pattern, bool ignoreCase)
        : s(str), p(pattern), ignoreCase(ignoreCase)
    {
    }

    // Matches the name from position i against the pattern from position j; '?' takes any one byte
    // and a remaining "*.*" matches any rest, dot or not.
    bool match(size_t i, size_t j)
    {
        if (p.substr(j) == "*.*")
            return true;
        while (true) {
            if (p.substr(j) == "*")
                return true;
            // At the end of the name only an exhausted pattern matches; a trailing "*" was already
            // accepted above.
            if (i == s.size())
                return j == p.size();
            if (j == p.size())
                return false;
            // A star tries to start the rest of the pattern at each remaining name position in
            // turn; each pair that fails is marked in failed and skipped on later tries. The table
            // of (name length + 1) by (pattern length + 1) bytes is allocated only when the first
            // star is met.
            if (p[j] == '*') {
                if (failed.empty())
                    failed.assign((s.size() + 1) * (p.size() + 1), 0);
                for (size_t k = i; k < s.size(); ++k) {
                    uint8_t& known = failed[k * (p.size() + 1) + j + 1];
                    if (known)
                        continue;
                    if (match(k, j + 1))
                        return true;
                    known = 1;
                }
                return false;
            }
            if (p[j] != '?' && !charsMatch(uint8_t(s[i]), uint8_t(p[j]), ignoreCase))
                return false;
            ++i;
            ++j;
        }
    }

private:
    std::string_view s, p;
    bool ignoreCase;
    std::vector<uint8_t> failed;
};

[[noreturn]] void raise(const std::string& message) { throw Exception(message); }

} // namespace

// An empty name is the folder's own path again, its trailing separator
// being ignored.
bool LeadsBackUp(std::string_view Name)
{
    // The loop runs while start <= size, so a trailing separator yields one last empty component;
    // "a/../b" gives true, "..x" gives false.
    if (Name.empty())
        return true;
    size_t start = 0;
    while (start <= Name.size()) {
        size_t end = Name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = Name.size();
        if (Name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

void InitDirectoryElement(TDirectoryElement& Record) { Record = TDirectoryElement{}; }

void SetFileName(std::string_view Name, TDirectoryElement& Record)
{
    // Longer names are cut to kMaxFileNameLength bytes and always zero-terminated.
    const size_t n = std::min(Name.size(), kMaxFileNameLength);
    std::memcpy(Record.Name, Name.data(), n);
    Record.Name[n] = '\0';
}

std::string_view GetFileName(const TDirectoryElement& Record)
{
    // strnlen stops at kMaxFileNameLength, so a record without a terminator still yields a bounded
    // name.
    return std::string_view(Record.Name, strnlen(Record.Name, kMaxFileNameLength));
}

int Q_AnsiPCompText(std::string_view A, std::string_view B) { return AnsiCompareText(A, B); }

bool IsStrMatchPattern(std::string_view Str, std::string_view Pattern, bool IgnoreCase)
{
    return Matcher(Str, Pattern, IgnoreCase).match(0, 0);
}

bool ExtractPathAndPattern(std::string_view Str, std::string& Path, std::string& Pattern)
{
    if (Str.size() < 2)
        return false;
    // Scans from the second-to-last byte backwards, so a trailing separator is not taken as the
    // split: "a\\b\\" gives path "a" and pattern "b", "\\x" gives an empty path and pattern "x",
    // and "docs\\" gives false.
    for (size_t i = Str.size() - 1; i-- > 0;) {
        if (!IsPathSeparator(Str[i]))
            continue;
        Path.assign(Str.substr(0, i));
        std::string_view rest = Str.substr(i + 1);
        if (!rest.empty() && IsPathSeparator(rest.back()))
            rest.remove_suffix(1);
        Pattern.assign(rest);
        return true;
    }
    return false;
}

bool IsValidNewName(std::string_view Name)
{
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    // The explicit length of 5 keeps the NUL byte in the set of refused characters.
    return Name.find_first_of(std::string_view("\\/*?\0", 5)) == std::string_view::npos;
}

// ---- the item table ----

void TDIRArray::ItemTable::Clear()
{
    // shrink_to_fit releases the slot memory along with the entries.
    Slots.clear();
    Slots.shrink_to_fit();
    Count = 0;
}

// Linear probing from the hash's home slot to the first empty slot, wrapping at the end; a free
// slot must exist, which the load limits guarantee.
void TDIRArray::ItemTable::place(Slot s)
{
    const size_t n = Slots.size();
    size_t i = home(s.Hash);
    while (Slots[i].Item != kNone)
        i = i + 1 == n ? 0 : i + 1;
    Slots[i] = s;
}

void TDIRArray::ItemTable::rebuild(size_t Capacity)
{
    // Moves every occupied slot into a fresh array of Capacity empty slots.
    decltype(Slots) old(Capacity, Slot{0, kNone});
    old.swap(Slots);
    for (const Slot& s : old)
        if (s.Item != kNone)
            place(s);
}

void TDIRArray::ItemTable::Insert(uint32_t Hash, int32_t Item)
{
    // Grows before the load would pass 0.7, to twice the new count (at least 32): with 22 entries
    // in 32 slots, the 23rd insert makes 230 > 224 and rebuilds to 46 slots.
    if ((Count + 1) * 10 > Slots.size() * 7)
        rebuild(std::max<size_t>(32, (Count + 1) * 2));
    place(Slot{Hash, Item});
    ++Count;
}

template <class Accept>
int32_t TDIRArray::ItemTable::Find(uint32_t Hash, Accept&& accept) const
{
    const size_t n = Slots.size();
    if (n == 0)
        return kNone;
    // Stops at the first empty slot; accept separates true matches from other items that share the
    // 32-bit hash.
    for (size_t i = home(Hash);; i = i + 1 == n ? 0 : i + 1) {
        const Slot& s = Slots[i];
        if (s.Item == kNone)
            return kNone;
        if (s.Hash == Hash && accept(s.Item))
            return s.Item;
    }
}

void TDIRArray::ItemTable::Erase(uint32_t Hash, int32_t Item)
{
    const size_t n = Slots.size();
    if (n == 0)
        return;
    size_t hole = home(Hash);
    // An item that is not in the table leaves it unchanged.
    while (Slots[hole].Item != Item || Slots[hole].Hash != Hash) {
        if (Slots[hole].Item == kNone)
            return;
        hole = hole + 1 == n ? 0 : hole + 1;
    }
    // Shift the following entries back, so that no tombstones pile up as
    // records are renamed and reused.
    for (size_t j = hole + 1 == n ? 0 : hole + 1; Slots[j].Item != kNone; j = j + 1 == n ? 0 : j + 1) {
        const size_t h = home(Slots[j].Hash);
        // Move the entry into the hole unless its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (!stays) {
            Slots[hole] = Slots[j];
            hole = j;
        }
    }
    Slots[hole] = Slot{0, kNone};
    --Count;
}

void TDIRArray::ItemTable::Replace(uint32_t Hash, int32_t Old, int32_t Item)
{
    const size_t n = Slots.size();
    if (n == 0)
        return;
    // Replaces the item in place under the same hash, so its probe position stays valid.
    for (size_t i = home(Hash); Slots[i].Item != kNone; i = i + 1 == n ? 0 : i + 1)
        if (Slots[i].Item == Old && Slots[i].Hash == Hash) {
            Slots[i].Item = Item;
            return;
        }
}

template <class Same>
int32_t TDIRArray::ItemTable::InsertOnce(uint32_t Hash, int32_t Item, Same&& same)
{
    // Same growth rule as Insert; returns the item already stored under a matching name, or kNone
    // after inserting Item.
    if ((Count + 1) * 10 > Slots.size() * 7)
        rebuild(std::max<size_t>(32, (Count + 1) * 2));
    return PlaceOnce(Hash, Item, same);
}

template <class Same>
int32_t TDIRArray::ItemTable::PlaceOnce(uint32_t Hash, int32_t Item, Same&& same)
{
    // PlaceOnce never grows the table: it relies on Prepare or InsertOnce for room.
    const size_t n = Slots.size();
    size_t i = home(Hash);
    for (; Slots[i].Item != kNone; i = i + 1 == n ? 0 : i + 1)
        if (Slots[i].Hash == Hash && same(Slots[i].Item))
            return Slots[i].Item;
    Slots[i] = Slot{Hash, Item};
    ++Count;
    return kNone;
}

void TDIRArray::ItemTable::Fit()
{
    // Half full after the fit, as Insert would have left it.
    const size_t wanted = std::max<size_t>(32, Count * 2);
    // Shrinks only when the table is more than twice the wanted size, so small fluctuations do not
    // cause rebuilds.
    if (Slots.size() > wanted * 2)
        rebuild(wanted);
}

void TDIRArray::ItemTable::Prepare(size_t Wanted)
{
    // One allocation at the final size; the caller places every entry.
    // Filled to at most 0.7.
    Slots.assign(Wanted + Wanted / 2 + 16, Slot{0, kNone});
    Count = 0;
}

// Place skips the growth check and is meant only for tables sized by Prepare.
void TDIRArray::ItemTable::Place(uint32_t Hash, int32_t Item)
{
    place(Slot{Hash, Item});
    ++Count;
}

// ---- the directory table ----

TDIRArray::TDIRArray(int GrowStep, int MaxGrowStep)
    : GrowStep(std::max(GrowStep, 1)), MaxGrowStep(std::max(MaxGrowStep, std::max(GrowStep, 1)))
{
}

void TDIRArray::SetRecordSource(TRecordSource NewSource)
{
    // Once a source supplies the records, the held copies are dropped and Item reads through
    // Source.
    Source = std::move(NewSource);
    if (Source)
        Held.clear();
}

void TDIRArray::SetSize(int NewSize)
{
    // A size of zero or less empties every table, the memo included through the Generation bump,
    // and leaves loading mode.
    if (NewSize <= 0) {
        Entries.clear();
        Entries.shrink_to_fit();
        Names.clear();
        Names.shrink_to_fit();
        DeadNameBytes = 0;
        ByFolderName.Clear();
        ByName.Clear();
        RootFirst = kNone;
        Waiting.clear();
        Loading = false;
        ++Generation;
        LiveCount = 0;
        DeletedItems.clear();
        Searches.clear();
        Held.clear();
        return;
    }
    // Shrinking below the present count is refused, since item numbers index Entries.
    if (NewSize < ItemCount())
        raise("TDIRArray.SetSize - newSize < itemCount error.  newSize = " + std::to_string(NewSize)
              + " itemCount = " + std::to_string(ItemCount()));
    // The name tables are sized where they are filled: in one go at the
    // end of loading, or as records are added.
    Entries.reserve(size_t(NewSize));
}

void TDIRArray::reserveFor(size_t Count)
{
    if (Count <= Entries.capacity())
        return;
    // Grows by at least GrowStep or half the capacity: at capacity 100 with GrowStep 16 it
    // reserves 150, and GrowStep doubles, up to MaxGrowStep.
    const size_t step = std::max(size_t(GrowStep), Entries.capacity() / 2);
    Entries.reserve(std::max(Count, Entries.capacity() + step));
    GrowStep = std::min(GrowStep * 2, MaxGrowStep);
}

std::string_view TDIRArray::cutName(std::string_view Name)
{
    // Truncates the way SetFileName stores names, so an overlong name looked up still finds its
    // stored form.
    return Name.substr(0, std::min(Name.size(), kMaxFileNameLength));
}

uint64_t FoldedNameHash(std::string_view Name)
{
    // Hashes the same truncated, upper-cased bytes that SameFoldedName compares, so names equal in
    // that comparison always hash alike; the closing shifts and multiply spread the bits.
    uint64_t h = 0xCBF29CE484222325ULL; // FNV-1a over the upper-case form
    for (char c : Name.substr(0, std::min(Name.size(), kMaxFileNameLength))) {
        h ^= AnsiUpperChar(uint8_t(c));
        h *= 0x100000001B3ULL;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

bool SameFoldedName(std::string_view A, std::string_view B)
{
    // Names of different lengths never match, even case-blind.
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] != B[i] && AnsiUpperChar(uint8_t(A[i])) != AnsiUpperChar(uint8_t(B[i])))
            return false;
    return true;
}

uint64_t TDIRArray::nameHash(std::string_view Name) { return FoldedNameHash(Name); }

uint32_t TDIRArray::folderNameHash(int Parent, uint64_t NameHash)
{
    // Mixes the parent number into the name hash, so one name in different folders lands on
    // different keys of ByFolderName.
    uint64_t h = NameHash ^ (uint64_t(uint32_t(Parent)) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return uint32_t(h ^ (h >> 31));
}

uint32_t TDIRArray::poolOffset(const Entry& e)
{
    uint32_t offset;
    // For pooled names the Short bytes hold the 4-byte pool offset; memcpy reads it without
    // alignment demands.
    std::memcpy(&offset, e.Short, sizeof offset);
    return offset;
}

void TDIRArray::setPoolOffset(Entry& e, uint32_t Offset) { std::memcpy(e.Short, &Offset, sizeof Offset); }

std::string_view TDIRArray::nameOf(const Entry& e) const
{
    // Names up to kShortName bytes live inline in Short; longer ones live in the Names pool at the
    // stored offset.
    if (e.NameLength <= kShortName)
        return std::string_view(e.Short, e.NameLength);
    return std::string_view(Names.data() + poolOffset(e), e.NameLength);
}

std::string_view TDIRArray::Name(int ItemNo) const
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        raise("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(ItemNo));
    return nameOf(Entries[size_t(ItemNo)]);
}

void TDIRArray::setEntry(Entry& e, const TDirectoryElement& Record)
{
    // Every update bumps Generation, even one that changes no name, so FindFileByName's memo
    // cannot outlive any change.
    ++Generation;
    e.Size = Record.Size;
    e.FirstMapPageNo = Record.FirstMapPageNo;
    e.Parent = Record.ParentItemNo;
    e.Attr = Record.Attr;
    e.Flags = uint8_t((IsDeleted(Record) ? kDeleted : 0) | (IsFolder(Record) ? kFolder : 0)
                      | (Record.Encrypted ? kEncrypted : 0));
    const std::string_view name = GetFileName(Record);
    // The old name must be read before NameLength is overwritten, since that length locates it.
    const std::string_view old = e.NameLength <= kShortName
                                     ? std::string_view(e.Short, e.NameLength)
                                     : std::string_view(Names.data() + poolOffset(e), e.NameLength);
    if (old == name)
        return;
    // A pooled name being replaced leaves dead bytes behind in the pool.
    if (e.NameLength > kShortName)
        DeadNameBytes += e.NameLength;
    e.NameLength = uint16_t(name.size());
    if (name.size() <= kShortName) {
        std::memcpy(e.Short, name.data(), name.size());
        return;
    }
    // Offsets are 32-bit, so the pool is compacted before an append would push past UINT32_MAX.
    if (Names.size() + name.size() > UINT32_MAX)
        compactNames();
    setPoolOffset(e, uint32_t(Names.size()));
    Names.insert(Names.end(), name.begin(), name.end());
    // Compacts once dead bytes exceed 4096 and make up more than half of the pool.
    if (DeadNameBytes > 4096 && DeadNameBytes > Names.size() / 2)
        compactNames();
}

void TDIRArray::compactNames()
{
    // Rebuilds the pool in entry order with only the pooled names still in use, updating each
    // entry's offset.
    std::vector<char> kept;
    kept.reserve(Names.size() - DeadNameBytes);
    for (Entry& e : Entries) {
        if (e.NameLength <= kShortName)
            continue;
        const uint32_t from = poolOffset(e);
        setPoolOffset(e, uint32_t(kept.size()));
        kept.insert(kept.end(), Names.begin() + from, Names.begin() + from + e.NameLength);
    }
    Names.swap(kept);
    DeadNameBytes = 0;
}

int32_t& TDIRArray::firstChild(int Folder)
{
    // Returns a reference, so callers can re-head the root's list or a folder's list the same way.
    return Folder == kRootItemNo ? RootFirst : Entries[size_t(Folder)].FirstChild;
}

// Entries whose parent is no item number (a damaged record) are indexed by
// name but listed nowhere, as no folder can be listed under that number.
void TDIRArray::linkChild(int ItemNo)
{
    Entry& e = Entries[size_t(ItemNo)];
    // New children go to the front of the list, so a folder lists its children in reverse order of
    // linking.
    e.Prev = e.Next = kNone;
    const int folder = e.Parent;
    if (folder < kRootItemNo)
        return;
    if (folder >= ItemCount()) {
        // Its folder's record comes later in the directory.
        Waiting.emplace(folder, ItemNo);
        return;
    }
    int32_t& head = firstChild(folder);
    e.Next = head;
    if (head != kNone)
        Entries[size_t(head)].Prev = ItemNo;
    head = ItemNo;
}

void TDIRArray::unlinkChild(int ItemNo)
{
    Entry& e = Entries[size_t(ItemNo)];
    const int folder = e.Parent;
    if (folder < kRootItemNo)
        return;
    // A child still waiting for its folder is removed from Waiting instead of from a list.
    if (folder >= ItemCount()) {
        for (auto [at, end] = Waiting.equal_range(folder); at != end; ++at)
            if (at->second == ItemNo) {
                Waiting.erase(at);
                break;
            }
        return;
    }
    (e.Prev == kNone ? firstChild(folder) : Entries[size_t(e.Prev)].Next) = e.Next;
    if (e.Next != kNone)
        Entries[size_t(e.Next)].Prev = e.Prev;
    e.Prev = e.Next = kNone;
}

bool TDIRArray::sameNames(int A, int B) const { return sameName(A, nameOf(Entries[size_t(B)])); }

// ItemNo joins the entries named as Head, behind Head, which stays first.
void TDIRArray::linkSameName(int Head, int ItemNo)
{
    // ByName holds one item per folded name, the head; the others are chained behind it through
    // SamePrev and SameNext.
    Entry& head = Entries[size_t(Head)];
    Entry& e = Entries[size_t(ItemNo)];
    e.SamePrev = Head;
    e.SameNext = head.SameNext;
    if (head.SameNext != kNone)
        Entries[size_t(head.SameNext)].SamePrev = ItemNo;
    head.SameNext = ItemNo;
}

void TDIRArray::unlinkSameName(uint32_t NameHash, int ItemNo)
{
    Entry& e = Entries[size_t(ItemNo)];
    // Only the head is in ByName, so an entry with a SamePrev is simply unlinked from the chain.
    if (e.SamePrev != kNone) {
        Entries[size_t(e.SamePrev)].SameNext = e.SameNext;
        if (e.SameNext != kNone)
            Entries[size_t(e.SameNext)].SamePrev = e.SamePrev;
    } else if (e.SameNext != kNone) {
        // The first of several: the next one stands for the name now.
        ByName.Replace(NameHash, ItemNo, e.SameNext);
        Entries[size_t(e.SameNext)].SamePrev = kNone;
    } else {
        ByName.Erase(NameHash, ItemNo);
    }
    e.SamePrev = e.SameNext = kNone;
}

void TDIRArray::addToIndexes(int ItemNo)
{
    const Entry& e = Entries[size_t(ItemNo)];
    // During loading only the child list and LiveCount are updated; EndLoading fills both hash
    // tables afterwards.
    if (Loading) {
        linkChild(ItemNo);
        ++LiveCount;
        return;
    }
    const uint64_t name = nameHash(Name(ItemNo));
    ByFolderName.Insert(folderNameHash(e.Parent, name), ItemNo);
    // If the name is already present, InsertOnce returns its head and the new item joins that
    // head's chain.
    const int32_t head = ByName.InsertOnce(uint32_t(name), ItemNo, [&](int32_t item) { return sameNames(item, ItemNo); });
    if (head != kNone)
        linkSameName(head, ItemNo);
    linkChild(ItemNo);
    ++LiveCount;
}

void TDIRArray::removeFromIndexes(int ItemNo)
{
    const Entry& e = Entries[size_t(ItemNo)];
    // Hashes the name and parent the entry has now, so it must run before setEntry changes them,
    // as UpdateItem does.
    const uint64_t name = nameHash(Name(ItemNo));
    ByFolderName.Erase(folderNameHash(e.Parent, name), ItemNo);
    unlinkSameName(uint32_t(name), ItemNo);
    unlinkChild(ItemNo);
    --LiveCount;
}

int TDIRArray::AppendItem(const TDirectoryElement& Record)
{
    reserveFor(Entries.size() + 1);
    // Marks a fresh entry as having no map page, as belonging to the root, and as linked into no
    // list.
    static_assert(sizeof(Entry) == 56, "the brief of a record stays small");
    Entry fresh{};
    fresh.FirstMapPageNo = -1;
    fresh.Parent = kRootItemNo;
    fresh.Prev = fresh.Next = fresh.FirstChild = kNone;
    fresh.SamePrev = fresh.SameNext = kNone;
    Entries.push_back(fresh);
    const int itemNo = ItemCount() - 1;
    setEntry(Entries.back(), Record);
    if (!Source)
        Held[itemNo] = Record;
    // Deleted records are kept only in DeletedItems and stay out of the name tables and child
    // lists.
    if (IsDeleted(Record))
        DeletedItems.insert(itemNo);
    else
        addToIndexes(itemNo);
    // Children that arrived before this folder are linked now that its item number exists.
    if (!Waiting.empty()) {
        auto [at, end] = Waiting.equal_range(itemNo);
        std::vector<int> children;
        for (; at != end; ++at)
            children.push_back(at->second);
        Waiting.erase(itemNo);
        for (int child : children)
            linkChild(child);
    }
    return itemNo;
}

TDirectoryElement TDIRArray::Item(int ItemNo) const
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        raise("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(ItemNo));
    TDirectoryElement record;
    // The full record comes from Source when one is set, otherwise from the copy held by
    // AppendItem or UpdateItem.
    if (Source)
        Source(ItemNo, record);
    else
        record = Held.at(ItemNo);
    return record;
}

void TDIRArray::ReadItem(int ItemNo, TDirectoryElement& Record) const { Record = Item(ItemNo); }

// Built from the Entry alone, so it needs no Source call.
TDirBrief TDIRArray::Brief(int ItemNo) const
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        raise("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(ItemNo));
    const Entry& e = Entries[size_t(ItemNo)];
    TDirBrief brief;
    brief.Size = e.Size;
    brief.FirstMapPageNo = e.FirstMapPageNo;
    brief.ParentItemNo = e.Parent;
    brief.Attr = e.Attr;
    brief.IsDirectory = e.Flags & kFolder;
    brief.Deleted = e.Flags & kDeleted;
    brief.Encrypted = e.Flags & kEncrypted;
    return brief;
}

void TDIRArray::UpdateItem(const TDirectoryElement& Record, int ItemNo)
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        raise("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(ItemNo));
    Entry& e = Entries[size_t(ItemNo)];
    const bool wasDeleted = e.Flags & kDeleted;
    // A live record keeping its parent and exact name also keeps its index positions; any other
    // change is handled as removal followed by re-adding.
    const bool keepPlace = !wasDeleted && !IsDeleted(Record) && e.Parent == Record.ParentItemNo
                           && Name(ItemNo) == GetFileName(Record);
    // Removal happens before setEntry, because it hashes the old name and parent.
    if (wasDeleted)
        DeletedItems.erase(ItemNo);
    else if (!keepPlace)
        removeFromIndexes(ItemNo);
    setEntry(e, Record);
    if (!Source)
        Held[ItemNo] = Record;
    if (IsDeleted(Record))
        DeletedItems.insert(ItemNo);
    else if (!keepPlace)
        addToIndexes(ItemNo);
}

void TDIRArray::BeginLoading() { Loading = true; }

void TDIRArray::EndLoading()
{
    if (!Loading)
        return;
    Loading = false;
    ++Generation;
    // Straight into tables of their final size, in item order: no table
    // grows, and nothing is held beside them while they fill. A slot of a
    // large table is rarely in the processor's cache, so each entry's slots
    // are fetched a few entries before it is placed.
    ByFolderName.Prepare(size_t(LiveCount));
    ByName.Prepare(size_t(LiveCount));
    struct Pending {
        uint32_t FolderName, Name;
        int32_t Item;
    };
    // A ring of 16 pending entries: each entry's slots are prefetched when it is read and placed
    // 16 entries later, and the loop after it drains the rest.
    constexpr size_t kAhead = 16;
    Pending ahead[kAhead];
    size_t placed = 0, taken = 0;
    auto placeOne = [&](const Pending& w) {
        ByFolderName.Place(w.FolderName, w.Item);
        // Same-name chains are built here, just as InsertOnce builds them outside loading.
        const int32_t head = ByName.PlaceOnce(w.Name, w.Item, [&](int32_t item) { return sameNames(item, w.Item); });
        if (head != kNone)
            linkSameName(head, w.Item);
    };
    for (int i = 0; i < ItemCount(); ++i) {
        const Entry& e = Entries[size_t(i)];
        if (e.Flags & kDeleted)
            continue;
        const uint64_t name = nameHash(nameOf(e));
        const Pending w{folderNameHash(e.Parent, name), uint32_t(name), i};
        ByFolderName.Prefetch(w.FolderName);
        ByName.Prefetch(w.Name);
        if (taken - placed == kAhead)
            placeOne(ahead[placed++ % kAhead]);
        ahead[taken++ % kAhead] = w;
    }
    while (placed < taken)
        placeOne(ahead[placed++ % kAhead]);
    // Sized for a name per entry; most websites repeat a few names in
    // every page folder.
    ByName.Fit();
    Names.shrink_to_fit();
    Entries.shrink_to_fit();
}

// -1 when no record is deleted.
int TDIRArray::FirstDeletedItem() const { return DeletedItems.empty() ? -1 : *DeletedItems.begin(); }

bool TDIRArray::isFolderItem(int ItemNo) const
{
    // The root always counts as a folder; numbers out of range and deleted folders never do.
    if (ItemNo == kRootItemNo)
        return true;
    if (ItemNo < 0 || ItemNo >= ItemCount())
        return false;
    const uint8_t flags = Entries[size_t(ItemNo)].Flags;
    return (flags & kFolder) && !(flags & kDeleted);
}

bool TDIRArray::sameName(int ItemNo, std::string_view Wanted) const
{
    return SameFoldedName(nameOf(Entries[size_t(ItemNo)]), Wanted);
}

int TDIRArray::findInFolder(int Folder, std::string_view Name) const
{
    const uint64_t name = nameHash(Name);
    const std::string_view wanted = cutName(Name);
    // The folder-and-name table answers first; its candidates are confirmed by parent and
    // case-blind name.
    const int32_t found = ByFolderName.Find(folderNameHash(Folder, name), [&](int32_t item) {
        return Entries[size_t(item)].Parent == Folder && sameName(item, wanted);
    });
    if (found != kNone)
        return found;
    // On a miss, ByName tells whether the name exists anywhere, which gives kNameNotInFolder
    // rather than kNameNotFound.
    return ByName.Find(uint32_t(name), [&](int32_t item) { return sameName(item, wanted); }) != kNone
               ? kNameNotInFolder
               : kNameNotFound;
}

int TDIRArray::FindFileByName(std::string_view Path, int StartDir) const
{
    // A single memo of the last path, start folder and result, valid while Generation is
    // unchanged.
    if (MemoGeneration == Generation && MemoStart == StartDir && MemoPath == Path)
        return MemoResult;
    const int result = resolve(Path, StartDir);
    MemoGeneration = Generation;
    MemoStart = StartDir;
    MemoPath.assign(Path);
    MemoResult = result;
    return result;
}

int TDIRArray::resolve(std::string_view Path, int StartDir) const
{
    // Each callback always returns a value, and folder tests, parent steps and lookups all go
    // through the in-memory entries.
    return *WalkPath(
        Path, StartDir, ItemCount(), [this](int item) { return std::optional<bool>(isFolderItem(item)); },
        [this](int item) { return int(Entries[size_t(item)].Parent); },
        [this](int folder, std::string_view name) { return std::optional<int>(findInFolder(folder, name)); });
}

int TDIRArray::FindParentFolder(std::string_view Path, int StartDir, std::string& Name) const
{
    // Resolves the folder part through FindFileByName, so it shares that memo.
    return ParentFolderOf(
        Path, StartDir, ItemCount(), Name,
        [this](std::string_view folder, int start) { return FindFileByName(folder, start); },
        [this](int item) { return isFolderItem(item); });
}

std::string TDIRArray::GetFullFilePath(int ItemNo) const
{
    // A number out of range gives the root path "\\".
    if (ItemNo < 0 || ItemNo >= ItemCount())
        return "\\";
    std::vector<std::string_view> names;
    int current = ItemNo;
    // Each record appears at most once on a sound chain; a longer walk means
    // the parents of a damaged directory form a ring.
    while (names.size() < Entries.size()) {
        names.push_back(Name(current));
        const int parent = Entries[size_t(current)].Parent;
        if (parent == current || parent < 0 || parent >= ItemCount())
            break;
        current = parent;
    }
    std::string path;
    // Names are joined outermost first, each preceded by a backslash.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '\\';
        path += *it;
    }
    return path;
}

bool TDIRArray::IsSameOrAncestor(int Folder, int Item) const
{
    int current = Item;
    // At most entries + 1 steps, so a ring of parents ends as false.
    for (size_t steps = 0; steps <= Entries.size(); ++steps) {
        if (current == Folder)
            return true;
        if (current < 0 || current >= ItemCount())
            return false;
        const int parent = Entries[size_t(current)].Parent;
        if (parent == current)
            return false;
        current = parent;
    }
    return false;
}

int TDIRArray::FindFirst(std::string_view Path, int Attr, int StartDir, TSearchRec& SearchRec)
{
    // Reuses the first closed search slot; its index becomes the FindHandle.
    size_t slot = 0;
    while (slot < Searches.size() && Searches[slot])
        ++slot;
    if (slot == Searches.size())
        Searches.emplace_back();
    SearchRec.FindHandle = int32_t(slot);
    // Excludes whichever of hidden, system, volume and directory the caller did not ask for.
    SearchRec.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    SearchList list;
    // On failure or an empty result the slot stays closed and can be reused at once.
    if (FindItems(Path, Attr, StartDir, list.Found) != 0)
        return kNameNotFound;
    if (list.Found.empty())
        return kSearchNoMoreFiles;
    PrepareSearchRecord(list.Found.front(), SearchRec);
    Searches[slot] = std::move(list);
    return 0;
}

int TDIRArray::FindItems(std::string_view Path, int Attr, int StartDir, std::vector<int>& Items) const
{
    Items.clear();
    const int excluded = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    std::string folderPart, pattern;
    int folder;
    // With no usable separator the whole Path is the pattern, applied inside StartDir.
    if (ExtractPathAndPattern(Path, folderPart, pattern))
        folder = folderPart.empty() ? kRootItemNo : FindFileByName(folderPart, StartDir);
    else {
        folder = StartDir < kRootItemNo || StartDir >= ItemCount() ? kNameNotFound : StartDir;
        pattern.assign(Path);
    }
    if (folder < kRootItemNo)
        return kNameNotFound;
    // A path that names a file rather than a folder gives 0 with no items.
    if (!isFolderItem(folder))
        return 0;
    for (int32_t item = folder == kRootItemNo ? RootFirst : Entries[size_t(folder)].FirstChild; item != kNone;
         item = Entries[size_t(item)].Next) {
        const std::string_view name = Name(item);
        // Excluded attributes and names containing ".." are skipped; patterns always match
        // case-blind.
        if ((Entries[size_t(item)].Attr & excluded) || LeadsBackUp(name))
            continue;
        if (IsStrMatchPattern(name, pattern, true))
            Items.push_back(item);
    }
    // Sorting restores item order, since child lists hold the newest child first.
    std::sort(Items.begin(), Items.end());  // in item order
    return 0;
}

int TDIRArray::FindNext(TSearchRec& SearchRec)
{
    const int handle = SearchRec.FindHandle;
    // An invalid handle reads as the end of the search; a closed one gives kSearchNoList.
    if (handle < 0 || size_t(handle) >= Searches.size())
        return kSearchNoMoreFiles;
    std::optional<SearchList>& list = Searches[size_t(handle)];
    if (!list)
        return kSearchNoList;
    if (list->Position + 1 >= list->Found.size())
        return kSearchNoMoreFiles;
    ++list->Position;
    PrepareSearchRecord(list->Found[list->Position], SearchRec);
    return 0;
}

void TDIRArray::FindClose(TSearchRec& SearchRec)
{
    const int handle = SearchRec.FindHandle;
    // Frees the slot for the next FindFirst; the SearchRec keeps its stale handle.
    if (handle >= 0 && size_t(handle) < Searches.size())
        Searches[size_t(handle)].reset();
}

void TDIRArray::PrepareSearchRecord(int ItemNo, TSearchRec& SearchRec) const { FillSearchRecord(Item(ItemNo), SearchRec); }

void FillSearchRecord(const TDirectoryElement& r, TSearchRec& SearchRec)
{
    SearchRec.Attr = r.Attr;
    uint32_t dos = 0;
    // Time is 0 when the write time cannot be converted to a local DOS date and time.
    SearchRec.Time = FileTimeToLocalDosDateTime(r.LastWriteTime, dos) ? int32_t(dos) : 0;
    // Size keeps only the low 32 bits, both here and in SizeLow.
    SearchRec.Size = int32_t(uint32_t(uint64_t(r.Size)));
    SearchRec.Name.assign(GetFileName(r));
    TFindData& fd = SearchRec.FindData;
    fd.Attributes = r.Attr;
    fd.CreationTime = r.CreationTime;
    fd.LastAccessTime = r.LastAccessTime;
    fd.LastWriteTime = r.LastWriteTime;
    fd.SizeHigh = 0;
    fd.SizeLow = uint32_t(uint64_t(r.Size));
    std::memcpy(fd.FileName.data(), r.Name, fd.FileName.size());
}

} // namespace kavro
