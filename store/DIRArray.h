// All directory records of an open container, in memory, with the indexes
// that answer every name question of the engine: resolving a path to an item
// number, building an item's full path, and listing a folder with a wildcard
// pattern.
//
// Names are compared without regard to case by the one fixed Windows-1252
// folding table, so a name equals another exactly when their upper-case forms
// are the same bytes. Finding a name inside a folder is a hashed lookup by
// (parent, folded name); a folder's entries are found through an ordered
// index by parent; the deleted records wait in an ordered set so that the
// lowest one is reused without a scan.
#pragma once

#include "store/DirectoryElement.h"
#include "store/HashedItemIndex.h"
#include "store/SearchRec.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// Whether a name may be given to a new file or folder: not empty, not "." or
// "..", no separator, no "*" or "?".
bool IsValidNewName(std::string_view Name);

class TDIRArray {
public:
    // The record array grows by GrowStep records, a step that doubles after
    // each growth up to MaxGrowStep, and never by less than half its size.
    TDIRArray(int GrowStep, int MaxGrowStep);
    TDIRArray(const TDIRArray&) = delete;
    TDIRArray& operator=(const TDIRArray&) = delete;

    // Capacity of the record array; 0 empties everything (records, indexes,
    // searches). Fewer than ItemCount raises.
    void SetSize(int NewSize);
    int ItemCount() const { return int(Items.size()); }
    // Number of live (not deleted) records.
    int IndexCount() const { return int(Parents.size()); }

    // Appends a record as item number ItemCount and returns that number.
    int AppendItem(const TDirectoryElement& Record);
    void ReadItem(int ItemNo, TDirectoryElement& Record) const;
    const TDirectoryElement& Item(int ItemNo) const;
    // Replaces a record and keeps the indexes right (a record marked deleted
    // leaves them, one no longer deleted enters them at its name and parent).
    void UpdateItem(const TDirectoryElement& Record, int ItemNo);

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
    int FindNext(TSearchRec& SearchRec);
    void FindClose(TSearchRec& SearchRec);
    void PrepareSearchRecord(int ItemNo, TSearchRec& SearchRec) const;

private:
    struct SearchList {
        std::vector<int> Found;
        size_t Position = 0;
    };

    static std::string_view cutName(std::string_view Name);
    static uint64_t nameHash(std::string_view Name);
    static uint64_t folderNameHash(int Parent, uint64_t NameHash);
    void reserveFor(size_t Count);
    void addToIndexes(int ItemNo);
    void removeFromIndexes(int ItemNo, const TDirectoryElement& Old);
    int findInFolder(int Folder, std::string_view Name) const;
    bool isFolderItem(int ItemNo) const;

    std::vector<TDirectoryElement> Items;
    // Every live record under the hash of (parent, folded name), keyed by
    // its parent; names are checked against the record itself.
    THashedItemIndex ByName;
    // Number of live records per folded name (by its 64-bit hash), in any
    // folder: tells a name missing from one folder from a name unknown.
    THashedItemIndex NameUse;
    // (parent, item number) of every live record: a folder's entries in item order.
    std::set<std::pair<int, int>> Parents;
    // 1 where the record is a live folder, so that walking a path does not
    // read whole records.
    std::vector<uint8_t> LiveFolder;
    // Upper-case form of each live record's name, beside the records so that
    // checking a hashed name does not read a whole record.
    std::vector<std::string> FoldedNames;
    std::set<int> DeletedItems;
    std::vector<std::optional<SearchList>> Searches;
    int GrowStep;
    int MaxGrowStep;
};

} // namespace kavro
