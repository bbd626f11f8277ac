#include "store/DIRArray.h"

#include "base/Exception.h"
#include "store/Win1252.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kavro {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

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

    bool match(size_t i, size_t j)
    {
        if (p.substr(j) == "*.*")
            return true;
        while (true) {
            if (p.substr(j) == "*")
                return true;
            if (i == s.size())
                return j == p.size();
            if (j == p.size())
                return false;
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

// Whether Name upper-cases to Folded.
bool sameFolded(const std::string& Folded, std::string_view Name)
{
    if (Folded.size() != Name.size())
        return false;
    for (size_t i = 0; i < Name.size(); ++i)
        if (uint8_t(Folded[i]) != AnsiUpperChar(uint8_t(Name[i])))
            return false;
    return true;
}

[[noreturn]] void raise(const std::string& message) { throw Exception(message); }

// A stored name that leads a path back up the tree: empty (the folder's own
// path again, its trailing separator being ignored), "..", or holding ".."
// between separators. Only a damaged directory holds one, and a walk that
// appends the names it lists to its path would go round in a circle.
bool leadsBackUp(std::string_view Name)
{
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

} // namespace

void InitDirectoryElement(TDirectoryElement& Record) { Record = TDirectoryElement{}; }

void SetFileName(std::string_view Name, TDirectoryElement& Record)
{
    const size_t n = std::min(Name.size(), kMaxFileNameLength);
    std::memcpy(Record.Name, Name.data(), n);
    Record.Name[n] = '\0';
}

std::string_view GetFileName(const TDirectoryElement& Record)
{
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
    for (size_t i = Str.size() - 1; i-- > 0;) {
        if (!isSeparator(Str[i]))
            continue;
        Path.assign(Str.substr(0, i));
        std::string_view rest = Str.substr(i + 1);
        if (!rest.empty() && isSeparator(rest.back()))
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
    return Name.find_first_of(std::string_view("\\/*?\0", 5)) == std::string_view::npos;
}

TDIRArray::TDIRArray(int GrowStep, int MaxGrowStep)
    : GrowStep(std::max(GrowStep, 1)), MaxGrowStep(std::max(MaxGrowStep, std::max(GrowStep, 1)))
{
}

void TDIRArray::SetSize(int NewSize)
{
    if (NewSize <= 0) {
        Items.clear();
        Items.shrink_to_fit();
        ByName.Clear();
        NameUse.Clear();
        Parents.clear();
        LiveFolder.clear();
        LiveFolder.shrink_to_fit();
        FoldedNames.clear();
        FoldedNames.shrink_to_fit();
        DeletedItems.clear();
        Searches.clear();
        return;
    }
    if (NewSize < ItemCount())
        raise("TDIRArray.SetSize - newSize < itemCount error.  newSize = " + std::to_string(NewSize)
              + " itemCount = " + std::to_string(ItemCount()));
    Items.reserve(size_t(NewSize));
}

void TDIRArray::reserveFor(size_t Count)
{
    if (Count <= Items.capacity())
        return;
    const size_t step = std::max(size_t(GrowStep), Items.capacity() / 2);
    Items.reserve(std::max(Count, Items.capacity() + step));
    GrowStep = std::min(GrowStep * 2, MaxGrowStep);
}

std::string_view TDIRArray::cutName(std::string_view Name)
{
    return Name.substr(0, std::min(Name.size(), kMaxFileNameLength));
}

uint64_t TDIRArray::nameHash(std::string_view Name)
{
    uint64_t h = 0xCBF29CE484222325ULL; // FNV-1a over the upper-case form
    for (char c : cutName(Name)) {
        h ^= AnsiUpperChar(uint8_t(c));
        h *= 0x100000001B3ULL;
    }
    return h;
}

uint64_t TDIRArray::folderNameHash(int Parent, uint64_t NameHash)
{
    uint64_t h = NameHash ^ (uint64_t(uint32_t(Parent)) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

void TDIRArray::addToIndexes(int ItemNo)
{
    const TDirectoryElement& r = Items[size_t(ItemNo)];
    const uint64_t name = nameHash(GetFileName(r));
    ByName.Insert(folderNameHash(r.ParentItemNo, name), r.ParentItemNo, ItemNo);
    const size_t use = NameUse.Find(name, 0, [](int) { return true; });
    if (use == THashedItemIndex::npos)
        NameUse.Insert(name, 0, 1);
    else
        ++NameUse.At(use).Value;
    Parents.emplace(r.ParentItemNo, ItemNo);
    LiveFolder[size_t(ItemNo)] = IsFolder(r) ? 1 : 0;
    FoldedNames[size_t(ItemNo)] = AnsiUpperCase(GetFileName(r));
}

void TDIRArray::removeFromIndexes(int ItemNo, const TDirectoryElement& Old)
{
    const std::string_view oldName = GetFileName(Old);
    const uint64_t name = nameHash(oldName);
    const size_t named
        = ByName.Find(folderNameHash(Old.ParentItemNo, name), Old.ParentItemNo, [&](int item) { return item == ItemNo; });
    if (named == THashedItemIndex::npos)
        raise("TDIRArray.UpdateItem - old name position not found. Position = " + std::to_string(ItemNo)
              + ", ItemCount = " + std::to_string(ItemCount()) + ", FileName = \"" + std::string(oldName) + "\"");
    auto parent = Parents.find({Old.ParentItemNo, ItemNo});
    if (parent == Parents.end())
        raise("TDIRArray.UpdateItem - old parentID position not found. Position = " + std::to_string(ItemNo)
              + ", ItemCount = " + std::to_string(ItemCount()) + ", ParentID = " + std::to_string(Old.ParentItemNo));

    ByName.EraseAt(named);
    const size_t use = NameUse.Find(name, 0, [](int) { return true; });
    if (use != THashedItemIndex::npos && --NameUse.At(use).Value == 0)
        NameUse.EraseAt(use);
    Parents.erase(parent);
    LiveFolder[size_t(ItemNo)] = 0;
    FoldedNames[size_t(ItemNo)].clear();
}

int TDIRArray::AppendItem(const TDirectoryElement& Record)
{
    reserveFor(Items.size() + 1);
    Items.push_back(Record);
    LiveFolder.push_back(0);
    FoldedNames.emplace_back();
    const int itemNo = ItemCount() - 1;
    if (IsDeleted(Record))
        DeletedItems.insert(itemNo);
    else
        addToIndexes(itemNo);
    return itemNo;
}

const TDirectoryElement& TDIRArray::Item(int ItemNo) const
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        raise("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(ItemNo));
    return Items[size_t(ItemNo)];
}

void TDIRArray::ReadItem(int ItemNo, TDirectoryElement& Record) const { Record = Item(ItemNo); }

void TDIRArray::UpdateItem(const TDirectoryElement& Record, int ItemNo)
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        raise("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(ItemNo));
    TDirectoryElement& slot = Items[size_t(ItemNo)];
    if (IsDeleted(slot))
        DeletedItems.erase(ItemNo);
    else
        removeFromIndexes(ItemNo, slot);
    slot = Record;
    if (IsDeleted(slot))
        DeletedItems.insert(ItemNo);
    else
        addToIndexes(ItemNo);
}

int TDIRArray::FirstDeletedItem() const { return DeletedItems.empty() ? -1 : *DeletedItems.begin(); }

bool TDIRArray::isFolderItem(int ItemNo) const
{
    if (ItemNo == kRootItemNo)
        return true;
    return ItemNo >= 0 && ItemNo < ItemCount() && LiveFolder[size_t(ItemNo)];
}

int TDIRArray::findInFolder(int Folder, std::string_view Name) const
{
    const uint64_t name = nameHash(Name);
    const std::string_view wanted = cutName(Name);
    const size_t named = ByName.Find(folderNameHash(Folder, name), Folder,
                                     [&](int item) { return sameFolded(FoldedNames[size_t(item)], wanted); });
    if (named != THashedItemIndex::npos)
        return ByName.At(named).Value;
    return NameUse.Find(name, 0, [](int) { return true; }) != THashedItemIndex::npos ? kNameNotInFolder
                                                                                     : kNameNotFound;
}

int TDIRArray::FindFileByName(std::string_view Path, int StartDir) const
{
    if (StartDir < kRootItemNo || StartDir >= ItemCount())
        return kNameNotFound;
    if (Path == "\\" || Path == "/")
        return kRootItemNo;

    int current = StartDir;
    size_t pos = 0;
    if (!Path.empty() && isSeparator(Path[0])) {
        current = kRootItemNo;
        pos = 1;
    }
    while (pos < Path.size()) {
        size_t end = pos;
        while (end < Path.size() && !isSeparator(Path[end]))
            ++end;
        const std::string_view component = Path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty())
            return kNameNotFound;
        // Only the last component may name a file: a file holds no entries.
        if (!isFolderItem(current))
            return kNameNotInFolder;
        if (component == "..") {
            if (current != kRootItemNo) {
                current = Items[size_t(current)].ParentItemNo;
                if (current < kRootItemNo || current >= ItemCount())
                    return kNameNotInFolder;
            }
            continue;
        }
        current = findInFolder(current, component);
        if (current < kRootItemNo)
            return current;
    }
    return current;
}

int TDIRArray::FindParentFolder(std::string_view Path, int StartDir, std::string& Name) const
{
    size_t sep = Path.size();
    while (sep > 0 && !isSeparator(Path[sep - 1]))
        --sep;
    int folder;
    if (sep == 0) {
        folder = StartDir < kRootItemNo || StartDir >= ItemCount() ? kNameNotFound : StartDir;
    } else {
        const std::string_view folderPart = Path.substr(0, sep - 1);
        folder = folderPart.empty() ? kRootItemNo : FindFileByName(folderPart, StartDir);
    }
    const std::string_view name = Path.substr(sep);
    Name.assign(name.substr(0, std::min(name.size(), kMaxFileNameLength)));
    if (folder >= 0 && !isFolderItem(folder))
        return kNameNotInFolder;
    return folder;
}

std::string TDIRArray::GetFullFilePath(int ItemNo) const
{
    if (ItemNo < 0 || ItemNo >= ItemCount())
        return "\\";
    std::vector<std::string_view> names;
    int current = ItemNo;
    // Each record appears at most once on a sound chain; a longer walk means
    // the parents of a damaged directory form a ring.
    while (names.size() < Items.size()) {
        const TDirectoryElement& r = Items[size_t(current)];
        names.push_back(GetFileName(r));
        const int parent = r.ParentItemNo;
        if (parent == current || parent < 0 || parent >= ItemCount())
            break;
        current = parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '\\';
        path += *it;
    }
    return path;
}

bool TDIRArray::IsSameOrAncestor(int Folder, int Item) const
{
    int current = Item;
    for (size_t steps = 0; steps <= Items.size(); ++steps) {
        if (current == Folder)
            return true;
        if (current < 0 || current >= ItemCount())
            return false;
        const int parent = Items[size_t(current)].ParentItemNo;
        if (parent == current)
            return false;
        current = parent;
    }
    return false;
}

int TDIRArray::FindFirst(std::string_view Path, int Attr, int StartDir, TSearchRec& SearchRec)
{
    size_t slot = 0;
    while (slot < Searches.size() && Searches[slot])
        ++slot;
    if (slot == Searches.size())
        Searches.emplace_back();
    SearchRec.FindHandle = int32_t(slot);
    SearchRec.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    std::string folderPart, pattern;
    int folder;
    if (ExtractPathAndPattern(Path, folderPart, pattern))
        folder = folderPart.empty() ? kRootItemNo : FindFileByName(folderPart, StartDir);
    else {
        folder = StartDir < kRootItemNo || StartDir >= ItemCount() ? kNameNotFound : StartDir;
        pattern.assign(Path);
    }
    if (folder < kRootItemNo)
        return kNameNotFound;

    SearchList list;
    if (isFolderItem(folder)) {
        for (auto it = Parents.lower_bound({folder, INT_MIN}); it != Parents.end() && it->first == folder; ++it) {
            const TDirectoryElement& r = Items[size_t(it->second)];
            if ((r.Attr & SearchRec.ExcludeAttr) || leadsBackUp(GetFileName(r)))
                continue;
            if (IsStrMatchPattern(GetFileName(r), pattern, true))
                list.Found.push_back(it->second);
        }
    }
    if (list.Found.empty())
        return kSearchNoMoreFiles;
    PrepareSearchRecord(list.Found.front(), SearchRec);
    Searches[slot] = std::move(list);
    return 0;
}

int TDIRArray::FindNext(TSearchRec& SearchRec)
{
    const int handle = SearchRec.FindHandle;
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
    if (handle >= 0 && size_t(handle) < Searches.size())
        Searches[size_t(handle)].reset();
}

void TDIRArray::PrepareSearchRecord(int ItemNo, TSearchRec& SearchRec) const
{
    const TDirectoryElement& r = Item(ItemNo);
    SearchRec.Attr = r.Attr;
    uint32_t dos = 0;
    SearchRec.Time = FileTimeToLocalDosDateTime(r.LastWriteTime, dos) ? int32_t(dos) : 0;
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
