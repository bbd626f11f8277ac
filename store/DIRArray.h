// All directory records of an open container, in memory, with the indexes
// that answer every name question of the engine: resolving a path to an item
// number, building an item's full path, and listing a folder with a wildcard
// pattern.
//
// Names are compared without regard to case by the one fixed Windows-1252
// folding table, so a name equals another exactly when their upper-case forms
// are the same bytes. Finding a name inside a folder is a hashed lookup by
// (parent, folded name); a folder's entries are linked in item order; the
// deleted records wait in an ordered set so that the lowest one is reused
// without a scan.
//
// A large website holds hundreds of thousands of records, so only a few
// dozen bytes of each stay in memory (its brief and its name); the whole
// 512-byte record is read from its directory page when it is asked for.
#pragma once

#include "base/LargeArray.h"
#include "store/DirectoryElement.h"
#include "store/SearchRec.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavro {

// Result codes of the name lookups beside item numbers and kRootItemNo.
inline constexpr int kNameNotFound = -2;       // no live record has that name, or a malformed path
inline constexpr int kNameNotInFolder = -3;    // the name exists, but not in that folder
// Result codes of the searches beside 0 (an entry found).
inline constexpr int kSearchNoList = -4;
inline constexpr int kSearchNoMoreFiles = -5;

// Case-insensitive comparison of two names: <0, 0 or >0 by the first
// character whose upper-case forms differ (the order of the upper-case bytes).
int Q_AnsiPCompText(std::string_view A, std::string_view B);

// Wildcard match: "*" any run, "?" any one character, and the whole pattern
// "*.*" everything. With IgnoreCase two characters match when they fold to the
// same upper-case character, and also (a long-standing rule listings rely on)
// when their codes differ by exactly 32 and the AND of the two codes is at
// least 0x41, so "[" matches "{" as well.
bool IsStrMatchPattern(std::string_view Str, std::string_view Pattern, bool IgnoreCase);

// Splits "\a\b\*.txt" into the folder part "\a\b" and the pattern "*.txt";
// a separator at the very end is dropped ("\dir\" gives "" and "dir"). False
// when there is no separator before the last character.
bool ExtractPathAndPattern(std::string_view Str, std::string& Path, std::string& Pattern);

// A 64-bit hash of a name folded to upper case (cut to kMaxFileNameLength):
// names equal without regard to case hash alike.
uint64_t FoldedNameHash(std::string_view Name);
// Whether two names are equal without regard to case.
bool SameFoldedName(std::string_view A, std::string_view B);

// Whether a stored name leads a path back up the tree: empty, "..", or
// holding ".." between separators. Only a damaged directory holds one;
// listings leave such entries out, as a walk that appends the names it lists
// to its path would go round in a circle.
bool LeadsBackUp(std::string_view Name);

// Fills a search record from a whole record: its attributes, local DOS
// time, size, name and find data.
void FillSearchRecord(const TDirectoryElement& Record, TSearchRec& SearchRec);

// Whether a name may be given to a new file or folder: not empty, not "." or
// "..", no separator, no "*" or "?".
bool IsValidNewName(std::string_view Name);

// What the directory keeps in memory of each record: the fields that name
// lookups, listings and reads of file data need. The rest of a record (its
// times and password header) is read from its directory page when asked for.
struct TDirBrief {
    int64_t Size = 0;
    int32_t FirstMapPageNo = -1;
    int32_t ParentItemNo = kRootItemNo;
    int32_t Attr = 0;
    bool IsDirectory = false;
    bool Deleted = false;
    bool Encrypted = false;
};

class TDIRArray {
public:
    // Gives the whole record of an item as it stands (on its directory page
    // with any change not yet written). Without a source the array keeps
    // every whole record itself.
    using TRecordSource = std::function<void(int ItemNo, TDirectoryElement& Record)>;

    // The record array grows by GrowStep records, a step that doubles after
    // each growth up to MaxGrowStep, and never by less than half its size.
    TDIRArray(int GrowStep, int MaxGrowStep);
    TDIRArray(const TDIRArray&) = delete;
    TDIRArray& operator=(const TDIRArray&) = delete;

    // Set before the first record is appended: from then on only the brief
    // of each record is held, and whole records come from the source.
    void SetRecordSource(TRecordSource Source);

    // Capacity of the record array; 0 empties everything (records, indexes,
    // searches). Fewer than ItemCount raises.
    void SetSize(int NewSize);
    int ItemCount() const { return int(Entries.size()); }
    // Number of live (not deleted) records.
    int IndexCount() const { return LiveCount; }
    // Number of different names (compared without regard to case) among
    // the live records: what the index of names alone holds.
    int NameCount() const { return int(ByName.Size()); }

    // Appends a record as item number ItemCount and returns that number.
    int AppendItem(const TDirectoryElement& Record);
    void ReadItem(int ItemNo, TDirectoryElement& Record) const;
    TDirectoryElement Item(int ItemNo) const;
    // The fields held in memory, without reading the record's page.
    TDirBrief Brief(int ItemNo) const;
    std::string_view Name(int ItemNo) const;
    // Replaces a record and keeps the indexes right (a record marked deleted
    // leaves them, one no longer deleted enters them at its name and parent).
    void UpdateItem(const TDirectoryElement& Record, int ItemNo);
    // A directory read in whole: between the two calls AppendItem leaves
    // the name indexes alone, and EndLoading builds them in one sweep into
    // tables of their final size, so that no table grows on the way.
    // Nothing but AppendItem may be called in between.
    void BeginLoading();
    void EndLoading();

    // The lowest item number whose record is deleted, -1 when none is.
    int FirstDeletedItem() const;

    // Resolves a path of names separated by "\" or "/" from StartDir (an item
    // number or kRootItemNo); a leading separator starts at the root.
    // Result: an item number, kRootItemNo, or below -1 when not found.
    int FindFileByName(std::string_view Path, int StartDir) const;
    // For a new entry named by Path: the folder it goes into (its folder part
    // resolved from StartDir, the root when the part is empty as in "\x") and
    // its name (cut to kMaxFileNameLength). Below -1 when the folder part
    // does not name a folder.
    int FindParentFolder(std::string_view Path, int StartDir, std::string& Name) const;
    // "\Website1\P12" for P12 in the folder Website1; "\" for the root or an
    // invalid item number.
    std::string GetFullFilePath(int ItemNo) const;
    // Whether Folder is Item itself or one of the folders above it.
    bool IsSameOrAncestor(int Folder, int Item) const;

    // Folder listing with a wildcard pattern ("\a\*.xml", or a bare pattern
    // listed in StartDir). 0 with the first entry in SearchRec, or a negative
    // code; a search that found nothing is already closed.
    int FindFirst(std::string_view Path, int Attr, int StartDir, TSearchRec& SearchRec);
    // The entries that listing finds, in the order it gives them, without
    // reading any record's page; kNameNotFound when the folder part names
    // nothing, else 0 (Items may then be empty).
    int FindItems(std::string_view Path, int Attr, int StartDir, std::vector<int>& Items) const;
    int FindNext(TSearchRec& SearchRec);
    void FindClose(TSearchRec& SearchRec);
    void PrepareSearchRecord(int ItemNo, TSearchRec& SearchRec) const;

private:
    enum : uint8_t { kDeleted = 1, kFolder = 2, kEncrypted = 4 };
    static constexpr int32_t kNone = -1;

    struct SearchList {
        std::vector<int> Found;
        size_t Position = 0;
    };

    // One record in memory, 56 bytes. Live entries of a folder form a list,
    // the one linked last first (FirstChild on the folder, Prev and Next on
    // its entries); a listing puts what it found in item order. Live entries
    // of one name (compared without regard to case) form a list as well,
    // through SamePrev and SameNext, whose head alone stands in the name
    // index: every page folder holds the same few names, and one slot for
    // each of them would pile up into one long run of equal hashes. A name of
    // up to kShortName characters is kept in the entry itself, so that a
    // lookup touches one entry; a longer one lies in the name pool, its
    // offset in the first four bytes of Short.
    static constexpr size_t kShortName = 13;
    struct Entry {
        int64_t Size;
        int32_t FirstMapPageNo;
        int32_t Parent;
        int32_t Attr;
        int32_t Prev, Next;
        int32_t FirstChild;
        int32_t SamePrev, SameNext;
        uint16_t NameLength;
        uint8_t Flags;
        char Short[kShortName];
    };
    static uint32_t poolOffset(const Entry& e);
    // The name of an entry known to be in the array.
    std::string_view nameOf(const Entry& e) const;
    static void setPoolOffset(Entry& e, uint32_t Offset);

    // An open-addressing table of item numbers under a 32-bit hash; the
    // caller checks each candidate against the entry itself.
    class ItemTable {
    public:
        void Clear();
        void Insert(uint32_t Hash, int32_t Item);
        template <class Accept>
        int32_t Find(uint32_t Hash, Accept&& accept) const;
        void Erase(uint32_t Hash, int32_t Item);
        // Puts Item in the slot where Old stood under the same hash.
        void Replace(uint32_t Hash, int32_t Old, int32_t Item);
        // For a table that holds each key once: the entry already standing
        // for Item's key (one that Same takes), or kNone after Item was
        // put in.
        template <class Same>
        int32_t InsertOnce(uint32_t Hash, int32_t Item, Same&& same);
        // Empties the table and sizes it for Wanted entries, which Place
        // and PlaceOnce then put in without growing it.
        void Prepare(size_t Wanted);
        void Place(uint32_t Hash, int32_t Item);
        template <class Same>
        int32_t PlaceOnce(uint32_t Hash, int32_t Item, Same&& same);
        // Gives back the room Prepare took beyond what the entries need.
        void Fit();
        size_t Size() const { return Count; }
        void Prefetch(uint32_t Hash) const { __builtin_prefetch(Slots.data() + home(Hash), 1); }

    private:
        struct Slot {
            uint32_t Hash;
            int32_t Item;
        };
        size_t home(uint32_t Hash) const { return size_t((uint64_t(Hash) * Slots.size()) >> 32); }
        void place(Slot s);
        void rebuild(size_t Capacity);
        std::vector<Slot, LargeArrayAllocator<Slot>> Slots;
        size_t Count = 0;
    };

    static std::string_view cutName(std::string_view Name);
    static uint64_t nameHash(std::string_view Name);
    static uint32_t folderNameHash(int Parent, uint64_t NameHash);
    void reserveFor(size_t Count);
    void setEntry(Entry& e, const TDirectoryElement& Record);
    void addToIndexes(int ItemNo);
    void removeFromIndexes(int ItemNo);
    void linkChild(int ItemNo);
    void unlinkChild(int ItemNo);
    void linkSameName(int Head, int ItemNo);
    void unlinkSameName(uint32_t NameHash, int ItemNo);
    int32_t& firstChild(int Folder);
    bool sameName(int ItemNo, std::string_view Name) const;
    bool sameNames(int A, int B) const;
    int findInFolder(int Folder, std::string_view Name) const;
    int resolve(std::string_view Path, int StartDir) const;
    bool isFolderItem(int ItemNo) const;
    void compactNames();

    std::vector<Entry, LargeArrayAllocator<Entry>> Entries;
    // The long names one after another (renamed entries leave their old
    // name behind until the pool is compacted).
    std::vector<char> Names;
    size_t DeadNameBytes = 0;
    // Live entries under the hash of (parent, folded name).
    ItemTable ByFolderName;
    // The first live entry of each name under the hash of the folded name:
    // tells a name missing from one folder from a name unknown.
    ItemTable ByName;
    int32_t RootFirst = kNone;
    // Live entries whose folder has no record yet, by that folder's number.
    std::multimap<int, int> Waiting;
    int LiveCount = 0;
    bool Loading = false;
    // The path resolved last and its answer: loading a document asks for
    // the same path several times in a row. Any change of an entry's name,
    // folder or flags moves Generation on and so drops the answer.
    uint64_t Generation = 0;
    mutable uint64_t MemoGeneration = ~uint64_t(0);
    mutable std::string MemoPath;
    mutable int MemoStart = 0;
    mutable int MemoResult = 0;
    std::set<int> DeletedItems;
    std::vector<std::optional<SearchList>> Searches;
    TRecordSource Source;
    // Whole records, kept only while there is no source.
    std::unordered_map<int, TDirectoryElement> Held;
    int GrowStep;
    int MaxGrowStep;
};

} // namespace kavro
