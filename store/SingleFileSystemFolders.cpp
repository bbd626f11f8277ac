// Names, folders, search, copies inside the container, bulk deletes, and the
// transfers of whole trees between a container folder and a disk folder.
#include "store/SingleFileSystem.h"

#include "base/Win1252.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/PathWalk.h"
#include "store/DiskFiles.h"
#include "store/FilePageMap.h"
#include "store/FileTime.h"
#include "store/PageFileManager.h"
#include "store/PageProtection.h"
#include "store/SFSFileStreams.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/time.h>
#include <unistd.h>

namespace kavro {

namespace {

// Chunk size for CopyFile: each read and write moves at most this many bytes, and its buffer is
// never larger than this.
constexpr int kCopyBufferSize = 102400;


// "\a\b\*.xml" -> "\a\b\" and "*.xml"; the folder keeps its separator so
// that "\x" stays in the root.
void splitMask(const std::string& Mask, std::string& Folder, std::string& Pattern)
{
    // The last separator of either kind splits the mask. With no separator, the folder is empty
    // and the whole mask is the pattern, so "a.txt" gives "" and "a.txt". A mask that ends in a
    // separator, such as "\a\", leaves an empty pattern, which becomes "*.*" so that the whole
    // folder is meant.
    const size_t at = Mask.find_last_of("\\/");
    Folder = at == std::string::npos ? std::string() : Mask.substr(0, at + 1);
    Pattern = at == std::string::npos ? Mask : Mask.substr(at + 1);
    if (Pattern.empty())
        Pattern = "*.*";
}

// Trailing separators are stripped, but at least one character is kept: "\a\b\\" becomes "\a\b",
// while "\" stays the root.
std::string withoutTrailingSeparator(std::string Path)
{
    while (Path.size() > 1 && IsPathSeparator(Path.back()))
        Path.pop_back();
    return Path;
}

// The last element of a path, a trailing separator ignored.
std::string lastElement(const std::string& Path, const char* Separators)
{
    // Trailing separators go first, so "/data/in/" with "/" gives "in". A path made only of
    // separators, such as "/", comes out empty, and ImportFolder and ExportFolder read that as a
    // root with no name.
    std::string path = Path;
    while (!path.empty() && std::strchr(Separators, path.back()))
        path.pop_back();
    const size_t at = path.find_last_of(Separators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// An entry passes when every attribute bit it has inside 0x1E is also set in Attr, and bits
// outside 0x1E are ignored. With EntryAttr 0x02 and Attr 0, the test gives 0x02 & 0x1E & ~0 =
// 0x02, so the entry fails; with Attr 0x02 the result is 0 and it passes.
bool passesMask(int32_t EntryAttr, int Attr) { return (EntryAttr & 0x1E & ~Attr) == 0; }

// Disk names are matched in their container form when they have one.
bool diskNameMatches(const std::string& DiskName, const std::string& Pattern)
{
    // The two match-all patterns skip the conversions. Otherwise the disk name is put in container
    // form, and the UTF-8 pattern goes through UTF-16 to Win1252. When either conversion fails,
    // the raw string is matched instead, so a name with no container form can still match a plain
    // pattern.
    if (Pattern == "*.*" || Pattern == "*")
        return true;
    std::string problem;
    const auto name = DiskNameToContainerName(DiskName, problem);
    const auto wide = Utf8ToUtf16(Pattern);
    const auto pattern = wide ? ToWin1252(*wide) : std::nullopt;
    return IsStrMatchPattern(name.value_or(DiskName), pattern.value_or(Pattern), true);
}

// Keeps the current container folder and puts it back on the way out.
class CurrentDirKeeper {
public:
    // The folder is saved even when Active is false, but only an active keeper restores it. If the
    // saved folder can no longer be entered, for instance because it was deleted meanwhile, the
    // root is made current instead. Copying is deleted so that the restore runs once.
    CurrentDirKeeper(TSingleFileSystem& Sfs, bool Active) : sfs(Sfs), saved(Sfs.GetCurrentDir()), active(Active) {}
    ~CurrentDirKeeper()
    {
        if (active && !sfs.SetCurrentDir(saved))
            sfs.SetCurrentDir("\\");
    }
    CurrentDirKeeper(const CurrentDirKeeper&) = delete;
    CurrentDirKeeper& operator=(const CurrentDirKeeper&) = delete;

private:
    TSingleFileSystem& sfs;
    std::string saved;
    bool active;
};

} // namespace

// One step of a transfer. ListDisk and ListContainer fill a list of these in the order in which
// folders must be made, and each entry pairs a container path with its disk spelling. A folder
// entry, with an empty Name, comes before the files and folders below it.
struct TSingleFileSystem::TransferEntry {
    std::string Name;        // container name; empty for a folder entry
    std::string Folder;      // container folder relative to the root, "" or "a\b\"
    std::string DiskName;    // the same names on disk
    std::string DiskFolder;  // "" or "a/b/"
};

// Every problem is kept for the caller, but only one marked Failure sets TransferFailed. Skipped
// links, case twins and name clashes are therefore reported without failing the transfer. The
// transfer entry points clear both at their start.
void TSingleFileSystem::Problem(const std::string& Name, const std::string& Reason, bool Failure)
{
    TransferProblems.push_back({Name, Reason});
    if (Failure)
        TransferFailed = true;
}

// kRootItemNo stands for the root, which has no record of its own but is a folder; any other
// negative number means nothing was found.
bool TSingleFileSystem::IsFolderItem(int ItemNo)
{
    if (ItemNo == kRootItemNo)
        return true;
    if (ItemNo < 0)
        return false;
    TDirectoryElement record;
    DIR->ReadBrief(ItemNo, record);
    return IsFolder(record);
}

// ---- names and folders ----

bool TSingleFileSystem::FileExists(const std::string& FileName) { return DIR->FindByName(FileName) >= 0; }

bool TSingleFileSystem::DirectoryExists(const std::string& Path) { return DIR->DirectoryExists(Path); }

bool TSingleFileSystem::IsFolderName(const std::string& Path)
{
    const int item = DIR->FindByName(Path);
    // The root and "." have no entry of their own.
    return item == kRootItemNo ? DIR->DirectoryExists(Path) : IsFolderItem(item);
}

// A path that names nothing, or that names a folder, is not a file name.
bool TSingleFileSystem::IsFileName(const std::string& Path)
{
    const int item = DIR->FindByName(Path);
    return item >= 0 && !IsFolderItem(item);
}

std::string TSingleFileSystem::GetCurrentDir() const { return DIR->GetCurrentDir(); }

bool TSingleFileSystem::SetCurrentDir(const std::string& Path) { return DIR->SetCurrentDir(Path); }

// LastError is cleared first so that a success leaves 0 behind; FolderMade fills it in from DIR
// only when making the folder fails.
bool TSingleFileSystem::CreateDir(const std::string& Path)
{
    LastError = 0;
    return FolderMade(DIR->CreateDir(Path));
}

bool TSingleFileSystem::ForceDirectories(const std::string& Path)
{
    LastError = 0;
    return FolderMade(DIR->ForceDirectories(Path));
}

// On failure, DIR's error is handed to the caller's LastError, and a full disk also raises
// DoOnDiskFull before false is returned.
bool TSingleFileSystem::FolderMade(bool Made)
{
    if (Made)
        return true;
    LastError = DIR->LastError;
    if (LastError == sfsDiskFull)
        DoOnDiskFull();
    return false;
}

bool TSingleFileSystem::RemoveDir(const std::string& Path) { return DIR->RemoveDir(Path); }

// The check enters the folder, so the keeper puts the caller's current folder back on every
// return. A path that cannot be entered counts as empty, and so does a folder in which FindFirst
// finds nothing. When FindFirst does find something, that search is closed before false is
// returned.
bool TSingleFileSystem::IsFolderEmpty(const std::string& Path)
{
    CurrentDirKeeper keep(*this, true);
    if (!SetCurrentDir(Path))
        return true;
    TSearchRec rec;
    if (FindFirst("*.*", faAnyFile, rec) != 0)
        return true;
    FindClose(rec);
    return false;
}

// A missing name, an open file or a folder is left alone, and false is returned. Otherwise the
// record is marked deleted and stamped with the current time, and its size is set to 0 through UFM
// while UnlinkItemNo names the item. Only then is the record written back. UnlinkItemNo returns to
// -1 whether SetSize returns or throws.
bool TSingleFileSystem::DeleteFile(const std::string& FileName)
{
    const int itemNo = DIR->FindByName(FileName);
    if (itemNo < 0 || DIR->GetOpenFiles(itemNo) > 0)
        return false;
    TDirectoryElement record;
    DIR->ReadItem(itemNo, record);
    // A folder would leave its entries without a parent.
    if (IsFolder(record))
        return false;
    record.Deleted = 1;
    record.LastWriteTime = CurrentFileTime();
    record.LastAccessTime = record.LastWriteTime;
    UnlinkItemNo = itemNo;
    try {
        UFM->SetSize(record, false, 0);
    } catch (...) {
        UnlinkItemNo = -1;
        throw;
    }
    UnlinkItemNo = -1;
    record.Size = 0;
    DIR->WriteItem(itemNo, record);
    return true;
}

bool TSingleFileSystem::RenameFile(const std::string& OldName, const std::string& NewName)
{
    return DIR->RenameFile(OldName, NewName);
}

// Tries "~<Tag>0.tmp", "~<Tag>1.tmp" and so on in Name's folder until a name is free: Name
// "\a\b.txt" with Tag "import" first tries "\a\~import0.tmp". The name is only checked here, and
// nothing is created.
std::string TSingleFileSystem::PassingName(const std::string& Name, const std::string& Tag)
{
    const size_t sep = Name.find_last_of("\\/");
    const std::string folder = sep == std::string::npos ? std::string() : Name.substr(0, sep + 1);
    for (int n = 0;; ++n) {
        std::string passing = folder + "~" + Tag + std::to_string(n) + ".tmp";
        if (DIR->FindByName(passing) < 0)
            return passing;
    }
}

// Replaces Name's contents with Written's. On every failure after Written is found, Written is
// deleted, so callers never clean up the passing file themselves. When no file is called Name yet,
// a rename is enough.
bool TSingleFileSystem::PutInPlace(const std::string& Written, const std::string& Name)
{
    const int target = DIR->FindByName(Name);
    const int written = DIR->FindByName(Written);
    if (written < 0)
        return false;
    if (target < 0) {
        if (RenameFile(Written, Name))
            return true;
        // When the rename fails, the passing file is deleted and false is returned.
        DeleteFile(Written);
        return false;
    }
    TDirectoryElement old, fresh;
    DIR->ReadItem(target, old);
    DIR->ReadItem(written, fresh);
    // The replacement is refused when both names reach the same record, when either is a folder,
    // or when either is open.
    if (target == written || IsFolder(old) || IsFolder(fresh) || DIR->GetOpenFiles(target) > 0 ||
        DIR->GetOpenFiles(written) > 0) {
        DeleteFile(Written);
        return false;
    }
    // The pages change hands by one record at a time, so that a crash at any
    // point leaves the file with its old contents or its new ones and at
    // worst pages that nobody owns, never a page with two owners. First the
    // passing record lets go of the new pages ...
    TDirectoryElement released = fresh;
    released.Deleted = 1;
    released.FirstMapPageNo = -1;
    released.Size = 0;
    DIR->WriteItem(written, released);
    // ... then the file takes them in one write of its record, keeping its
    // name, place, attributes and creation time ...
    TDirectoryElement replaced = old;
    // The replaced record takes only the page chain, size, write time and encryption fields from
    // the new one; everything else stays as in the old record.
    replaced.FirstMapPageNo = fresh.FirstMapPageNo;
    replaced.Size = fresh.Size;
    replaced.LastWriteTime = fresh.LastWriteTime;
    replaced.Encrypted = fresh.Encrypted;
    replaced.PasswordHeader = fresh.PasswordHeader;
    DIR->WriteItem(target, replaced);
    // ... and only then are the old pages given back.
    if (old.FirstMapPageNo != -1) {
        // The old pages are released in the name of the passing record, which is already marked
        // deleted. The target's record, which now points at the new pages, is not touched by the
        // release.
        TDirectoryElement oldPages = released;
        oldPages.FirstMapPageNo = old.FirstMapPageNo;
        oldPages.Size = old.Size;
        UnlinkItemNo = written;
        try {
            UFM->SetSize(oldPages, false, 0);
        } catch (...) {
            UnlinkItemNo = -1;
            throw;
        }
        UnlinkItemNo = -1;
    }
    return true;
}

// Stores Size bytes from Data as the whole contents of Name, creating the file when it is missing.
// A read-only container fails with LastError 0, and a negative or unreachable size fails with
// sfsInvalidPosition. A folder, an open file, or a name that resolves to the root is refused.
bool TSingleFileSystem::WriteWholeFile(const std::string& Name, const void* Data, int64_t Size)
{
    LastError = 0;
    if (ReadOnly || Size < 0 || !SizeReachable(Size)) {
        LastError = ReadOnly ? 0 : sfsInvalidPosition;
        return false;
    }
    const int target = DIR->FindByName(Name);
    TDirectoryElement record;
    if (target >= 0) {
        DIR->ReadItem(target, record);
        if (IsFolder(record) || DIR->GetOpenFiles(target) > 0)
            return false;
    } else if (target == kRootItemNo || !DIR->NewFileRecord(Name, record)) {
        return false;
    }
    // In an encrypted container the data key must be confirmed before any page is written.
    if (PFM->Header.Encrypted && !PFM->DataKeyConfirmed()) {
        LastError = sfsKeyNotConfirmed;
        return false;
    }

    // The new contents go to pages nothing names yet ...
    TDirectoryElement fresh{};
    fresh.FirstMapPageNo = -1;
    // This is the number of pages needed for Size bytes. When it is 0, no pages are taken and the
    // record ends with FirstMapPageNo -1.
    const int count = UFM->GetCoverPageCount(Size);
    // The map page and the data pages, taken together, are mostly
    // neighbours: they go out in as few writes as they allow.
    PFM->BeginWriteRun();
    bool runOpen = true;
    // Closes the write run once; runOpen tells discardFresh whether the run still needs to be
    // ended or dropped.
    auto endRun = [&] {
        runOpen = false;
        if (PFM->EndWriteRun())
            return true;
        LastError = PFM->LastError;
        return false;
    };
    // Undoes everything taken for the new contents: the write run is closed if still open, then
    // the fresh pages are released.
    auto discardFresh = [&] {
        if (runOpen) {
            runOpen = false;
            // A batch's run holds the pages of the files before this one:
            // they stay, and this one's pages, which nothing names, go out
            // with them.
            if (Batch)
                PFM->EndWriteRun();
            else
                PFM->DropWriteRun();
        }
        try {
            UFM->Discard(fresh);
        } catch (const Exception&) {
            // Pages nothing names: space is lost, no data.
        }
    };
    try {
        if (count > 0 && !UFM->AppendPages(fresh, count, false)) {
            LastError = UFM->LastError;
            if (LastError == sfsDiskFull)
                DoOnDiskFull();
            discardFresh();
            return false;
        }
        fresh.Size = Size;
    } catch (...) {
        discardFresh();
        throw;
    }
    // A copy of the record as it was, kept because record is overwritten below and the old pages
    // it names are given back last.
    const TDirectoryElement old = record;
    try {
        if (count > 0) {
            TIntegerArray *maps, *pages;
            UFM->GetMaps(fresh, maps, pages);
            const int dataSize = PFM->GetPageDataSize();
            const auto* in = static_cast<const uint8_t*>(Data);
            TFFPage page{};
            page.pData = PageBuffer.data();
            for (int i = 0; i < count; ++i) {
                // Page i holds the bytes that start at i*dataSize. With a page data size of 4000
                // and Size 10000, the pieces are 4000, 4000 and 2000, and only the third goes
                // through the zero-padded copy.
                const int64_t from = int64_t(i) * dataSize;
                const int64_t piece = std::min<int64_t>(dataSize, Size - from);
                // A whole page is written from the caller's bytes, which the
                // page manager never changes; the last one from a copy whose
                // tail stays zero, as every write keeps it.
                if (piece == dataSize) {
                    page.pData = const_cast<uint8_t*>(in + from);
                } else {
                    page.pData = PageBuffer.data();
                    std::memcpy(page.pData, in + from, size_t(piece));
                    std::memset(page.pData + piece, 0, size_t(dataSize - piece));
                }
                page.NextPageNo = -1;
                page.PageType = ptFileData;
                page.EncryptionType = PFM->Header.Encrypted;
                page.ChecksumType = 0;
                // A failed page write discards every page taken for this call, and the file's
                // record is still untouched.
                if (!PFM->WritePage(page, (*pages)[i], dataSize, {})) {
                    LastError = PFM->LastError;
                    discardFresh();
                    return false;
                }
            }
        }
        if (!endRun()) {
            discardFresh();
            return false;
        }
        // ... then one write of the record makes them the file's. It keeps
        // the file's name, place, attributes and creation time.
        record.FirstMapPageNo = fresh.FirstMapPageNo;
        record.Size = Size;
        record.LastWriteTime = CurrentFileTime();
        // The stored file carries no file password of its own, whatever the old record had:
        // Encrypted is cleared and the header is reset.
        record.Encrypted = 0;
        record.PasswordHeader = TPasswordHeader{};
        if (target >= 0) {
            // An existing file's record is rewritten in place. A new file gets an added record,
            // and when adding it fails, the new pages are released.
            DIR->WriteItem(target, record);
        } else if (DIR->AddRecord(record) < 0) {
            LastError = DIR->LastError;
            if (LastError == sfsDiskFull)
                DoOnDiskFull();
            discardFresh();
            return false;
        }
    } catch (...) {
        discardFresh();
        throw;
    }
    // Only then are the old pages given back: in a batch, once its records
    // are on disk, as the pages must not hold another file's data before.
    if (target >= 0 && old.FirstMapPageNo != -1 && Batch) {
        // In a batch, the old record is queued in BatchDiscards and its pages are released later.
        BatchDiscards.push_back(old);
    } else if (target >= 0 && old.FirstMapPageNo != -1) {
        TDirectoryElement oldPages = old;
        try {
            UFM->Discard(oldPages);
        } catch (const Exception&) {
            // A damaged old map: its pages stay in use, the file is whole.
        }
    }
    return true;
}

// Copies Source to Target inside the container through the ordinary file calls, opening both with
// Password. The target is created first, given the source's password header and attributes, and
// then opened exclusively for writing. A copy that fails partway leaves the created target in
// place and returns false.
bool TSingleFileSystem::CopyFile(const std::string& Source, const std::string& Target, const std::string& Password)
{
    // The source must be a file, and not the target itself under another
    // spelling: deleting the target first would destroy it.
    const int source = DIR->FindByName(Source);
    if (source < 0 || IsFolderItem(source))
        return false;
    const int target = DIR->FindByName(Target);
    // The target must not be the root or an existing folder.
    if (target == source || (target != kRootItemNo && target >= 0 && IsFolderItem(target)) || target == kRootItemNo)
        return false;

    TPasswordHeader header{};
    GetPasswordHeader(Source, header);
    if (FileCreate(Target, Password, "", "") < 0)
        return false;
    SetPasswordHeader(Target, header);
    FileSetAttr(Target, FileGetAttr(Source));

    const int in = FileOpen(Source, fmShareDenyWrite, Password, "", "");
    const int out = in < 0 ? -1 : FileOpen(Target, fmOpenReadWrite | fmShareExclusive, Password, "", "");
    // When only the target cannot be opened, the source that was opened is closed before
    // returning.
    if (in < 0 || out < 0) {
        FileClose(in);
        return false;
    }
    DoOnFileProgress(0);
    const int64_t size = FileSeek(in, 0, soFromEnd);
    FileSeek(in, 0, soFromBeginning);
    // The buffer is as large as the file, up to kCopyBufferSize, and at least one byte so that
    // data() is usable for an empty file. Size 0 gives a 1-byte buffer and no pass of the loop;
    // size 500 gives 500 bytes. A 1,000,000-byte file goes in nine chunks of 102400 bytes and one
    // of 78400.
    std::vector<uint8_t> buffer(size_t(std::clamp<int64_t>(size, 1, kCopyBufferSize)));
    bool result = true;
    for (int64_t done = 0; done < size;) {
        const int64_t n = std::min<int64_t>(kCopyBufferSize, size - done);
        // A short read or a short write stops the copy, but both files are still closed and
        // progress still reaches 100.
        if (FileRead(in, buffer.data(), n) != n || FileWrite(out, buffer.data(), n) != n) {
            result = false;
            break;
        }
        done += n;
        // Progress is reported after each chunk, for example 204800 of 1,000,000 bytes reports
        // 20.48.
        ProgressTotal = double(size);
        ProgressPosition = double(done);
        DoOnFileProgress(ProgressPosition / ProgressTotal * 100.0);
    }
    FileClose(in);
    FileClose(out);
    DoOnFileProgress(100);
    return result;
}

// The source is deleted only after a whole copy. If that delete fails, both files remain and false
// is returned.
bool TSingleFileSystem::MoveFile(const std::string& Source, const std::string& Target, const std::string& Password)
{
    return CopyFile(Source, Target, Password) && DeleteFile(Source);
}

int TSingleFileSystem::FindFirst(const std::string& Mask, int Attr, TSearchRec& SearchRec)
{
    return DIR->FindFirst(Mask, Attr, SearchRec);
}

void TSingleFileSystem::FindNames(const std::string& Mask, int Attr,
                                  std::vector<std::pair<std::string, int32_t>>& Found) const
{
    DIR->FindNames(Mask, Attr, Found);
}

int TSingleFileSystem::FindNext(TSearchRec& SearchRec) { return DIR->FindNext(SearchRec); }

void TSingleFileSystem::FindClose(TSearchRec& SearchRec) { DIR->FindClose(SearchRec); }

// Deletes the files matching Mask's pattern and Attr, and returns how many matching files
// DeleteFile was called for. Each folder the search returns is passed to RemoveDir. When Recursive
// is set, the folder's own matching files are deleted first, through a mask such as
// "\a\sub\*.txt". If RemoveDir refuses a folder, the search is closed and an exception is thrown.
int TSingleFileSystem::DeleteFiles(const std::string& Mask, int Attr, bool Recursive)
{
    std::string folder, pattern;
    splitMask(withoutTrailingSeparator(Mask), folder, pattern);
    int count = 0;
    TSearchRec rec;
    for (int found = FindFirst(folder + pattern, Attr, rec); found == 0; found = FindNext(rec)) {
        if (rec.Attr & faDirectory) {
            if (Recursive)
                count += DeleteFiles(folder + rec.Name + "\\" + pattern, Attr, true);
            if (!RemoveDir(folder + rec.Name)) {
                FindClose(rec);
                throw Exception("TSingleFileSystem.DeleteFiles - could not delete directory '" + folder + rec.Name +
                                "'");
            }
        } else if (passesMask(rec.Attr, Attr) && IsStrMatchPattern(rec.Name, pattern, true)) {
            ++count;
            DeleteFile(folder + rec.Name);
        }
    }
    FindClose(rec);
    return count;
}

int TSingleFileSystem::DeleteFolder(const std::string& Path)
{
    if (!IsFolderItem(DIR->FindByName(Path)))
        return 0;
    // An empty folder is simply removed. Otherwise every entry below it is deleted recursively
    // first, and the file count is returned.
    if (IsFolderEmpty(Path)) {
        RemoveDir(Path);
        return 0;
    }
    CurrentDirKeeper keep(*this, true);
    const int count = DeleteFiles(withoutTrailingSeparator(Path) + "\\*.*", faAnyFile, true);
    RemoveDir(Path);
    return count;
}

// ---- import ----

// Lists the disk tree below the root: names that cannot cross, links,
// special files and case twins are reported and left out.
void TSingleFileSystem::ListDisk(TDiskTree& Tree, const std::string& Pattern, int Attr, bool Recursive,
                                 std::vector<TransferEntry>& List)
{
    // Each pending pair is a container folder and its disk folder, both relative to the tree root
    // and both ending in their separator, such as "a\b\" and "a/b/".
    struct Pending {
        std::string Folder, DiskFolder;
    };
    std::vector<Pending> stack{{"", ""}};
    std::vector<TDiskEntry> entries;
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        std::string problem;
        // A folder that cannot be listed counts as a failure; its entries are skipped and the walk
        // goes on.
        if (!Tree.List(at.DiskFolder, entries, problem)) {
            Problem(DiskJoin(Tree.Root(), at.DiskFolder), problem, true);
            continue;
        }
        // Holds the upper-cased container names seen in this folder. Of two entries that differ
        // only in letter case, the one listed first is kept and the other is reported.
        std::set<std::string> folded;
        std::vector<Pending> below;
        for (const TDiskEntry& e : entries) {
            const int32_t attr = DiskAttributes(e.Status, e.Name);
            const bool isDir = S_ISDIR(e.Status.st_mode);
            // The attribute mask and the pattern filter folders as well, so a folder whose name
            // fails the pattern is neither listed nor walked.
            if (!passesMask(attr, Attr) || !diskNameMatches(e.Name, Pattern))
                continue;
            const std::string diskPath = DiskJoin(Tree.Root(), at.DiskFolder + e.Name);
            // Links are reported and left out rather than followed, and so are entries that are
            // neither folders nor plain files.
            if (S_ISLNK(e.Status.st_mode)) {
                Problem(diskPath, "symbolic link not followed", false);
                continue;
            }
            if (!isDir && !S_ISREG(e.Status.st_mode)) {
                Problem(diskPath, "not a plain file", false);
                continue;
            }
            const auto name = DiskNameToContainerName(e.Name, problem);
            if (!name) {
                Problem(diskPath, problem, false);
                continue;
            }
            if (!folded.insert(AnsiUpperCase(*name)).second) {
                Problem(diskPath, "another entry differs from it only in letter case", false);
                continue;
            }
            if (!isDir) {
                List.push_back({*name, at.Folder, e.Name, at.DiskFolder});
            } else if (Recursive) {
                // The folder's own entry goes in before anything below it, so ImportFiles meets
                // each folder before its files.
                Pending sub{at.Folder + *name + "\\", at.DiskFolder + e.Name + "/"};
                List.push_back({"", sub.Folder, "", sub.DiskFolder});
                below.push_back(sub);
            }
        }
        // Depth first, in listing order.
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
}

// Copies the disk files matching DiskMask into ContainerFolder, or into the current container
// folder when none is given. The whole disk side is listed first, then each entry is handled in
// order, with progress counted over all entries. The return value is the number of entries
// reached, folder entries and skipped ones included, and problems are left in TransferProblems.
int TSingleFileSystem::ImportFiles(const std::string& DiskMask, const std::string& ContainerFolder, int Attr,
                                   bool Recursive, TSFSOverwriteMode OverwriteMode, bool AskPassword)
{
    TransferProblems.clear();
    TransferFailed = false;
    // The current folder is changed, and so restored, only when a target folder is given; entry
    // paths are relative to it.
    CurrentDirKeeper keep(*this, !ContainerFolder.empty());
    if (!ContainerFolder.empty()) {
        ForceDirectories(withoutTrailingSeparator(ContainerFolder));
        if (!IsFolderItem(DIR->FindByName(ContainerFolder)) || !SetCurrentDir(ContainerFolder)) {
            Problem(ContainerFolder, "container folder cannot be made", true);
            return 0;
        }
    }
    Cancelled = false;
    ProgressPosition = 0;
    DoOnProgress(0);
    const size_t slash = DiskMask.rfind('/');
    const std::string root = slash == std::string::npos ? std::string() : DiskMask.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? DiskMask : DiskMask.substr(slash + 1);
    if (pattern.empty())
        pattern = "*.*";
    TDiskTree tree;
    if (!tree.Open(root.empty() ? "." : root)) {
        // If the process's current folder cannot be opened, the import ends with nothing reported.
        if (!root.empty())
            Problem(root, "disk folder not found", true);
        return 0;
    }
    std::vector<TransferEntry> list;
    ListDisk(tree, pattern, Attr, Recursive, list);

    ProgressTotal = double(list.size());
    int result = 0;
    std::string readyFolder;
    std::set<std::string> blocked;  // container folders a file's name holds
    for (size_t i = 0; i < list.size() && !Cancelled; ++i) {
        const TransferEntry& entry = list[i];
        result = int(i + 1);
        try {
            bool usable = true;
            // A folder that could not be made blocks, by prefix, every entry below it, so its
            // files are not tried one by one.
            for (const std::string& b : blocked)
                if (entry.Folder.compare(0, b.size(), b) == 0)
                    usable = false;
            // readyFolder remembers the last folder found usable, so a run of files in the same
            // folder checks it only once.
            if (usable && !entry.Folder.empty() && entry.Folder != readyFolder) {
                const std::string folder = withoutTrailingSeparator(entry.Folder);
                // A folder is made only when no file already holds its name.
                if (!IsFolderItem(DIR->FindByName(folder)) && !FileExists(folder))
                    ForceDirectories(folder);
                if (!IsFolderItem(DIR->FindByName(folder))) {
                    blocked.insert(entry.Folder);
                    // A file holding the folder's name is reported without failing the transfer; a
                    // folder that cannot be made for any other reason counts as a failure.
                    Problem(DiskJoin(tree.Root(), entry.DiskFolder),
                            FileExists(folder) ? "a file in the container has the folder's name"
                                               : "container folder cannot be made",
                            !FileExists(folder));
                    usable = false;
                } else {
                    readyFolder = entry.Folder;
                }
            }
            if (usable && !entry.Name.empty())
                ImportOne(tree, entry, OverwriteMode, AskPassword);
        } catch (const std::exception& e) {
            Problem(DiskJoin(tree.Root(), entry.DiskFolder + entry.DiskName), e.what(), true);
            Cancelled = true;
        }
        ProgressPosition = double(i + 1);
        // Progress is a whole percent of the entries handled. With 8 entries, the third gives
        // round(37.5) = 38.
        DoOnProgress(std::round(ProgressPosition / ProgressTotal * 100.0));
    }
    DoOnProgress(100);
    return result;
}

// Copies one disk file to Folder plus Name. A folder with that name is reported and the file
// skipped, and MayOverwrite must agree before an existing file is replaced. A cancelled password
// request stores the file without a password.
void TSingleFileSystem::ImportOne(TDiskTree& Tree, const TransferEntry& Entry, TSFSOverwriteMode OverwriteMode,
                                  bool AskPassword)
{
    const std::string name = Entry.Folder + Entry.Name;
    const std::string diskPath = DiskJoin(Tree.Root(), Entry.DiskFolder + Entry.DiskName);
    const int existing = DIR->FindByName(name);
    if (existing >= 0) {
        if (IsFolderItem(existing)) {
            Problem(diskPath, "a folder in the container has the file's name", false);
            return;
        }
        if (!MayOverwrite(OverwriteMode, name, diskPath))
            return;
    }
    CurrentFileName = name;
    std::string password;
    if (AskPassword) {
        bool cancel = true;
        DoOnPassword(diskPath, password, cancel);
        if (cancel)
            password.clear();
    }

    // The source is opened before anything in the container changes.
    std::string problem;
    // The file is opened relative to its folder's descriptor with O_NOFOLLOW, and fstat must still
    // show a plain file. A link or other entry put in its place after the listing is therefore not
    // read.
    const int folder = Tree.Folder(Entry.DiskFolder, false, problem);
    TFileDescriptor file(folder < 0 ? -1
                                    : ::openat(folder, Entry.DiskName.c_str(),
                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The folder lookup's own problem text, when there is one, is reported in place of errno.
        Problem(diskPath, problem.empty() ? std::string("cannot be opened: ") + std::strerror(errno) : problem,
                true);
        return;
    }
    // O_NONBLOCK kept the open from waiting on a pipe put in the file's
    // place; it has no effect on reading a plain file.
    TDiskHandleStream source(file.Get());

    // An existing file is replaced only once the new contents are stored
    // beside it under a passing name.
    const std::string target = existing >= 0 ? PassingName(name, "import") : name;
    // For a new file the stream writes straight to Name. A partly written file is deleted when the
    // copy throws, and the exception goes on to ImportFiles.
    try {
        TSFSFileStream stream(this, target, fmCreate, password, "", "", sfsNone);
        stream.OnProgress = [this](TStream&, double p) { DoOnFileProgress(p); };
        stream.LoadFromStream(source);
    } catch (...) {
        DeleteFile(target);
        throw;
    }
    // PutInPlace has already deleted the passing file when it fails.
    if (existing >= 0 && !PutInPlace(target, name)) {
        Problem(diskPath, "the file in the container cannot be replaced", true);
        return;
    }
    // The disk file's modification time becomes the record's date, set together with the
    // attributes. When the time cannot be converted or set, only the attributes are set.
    const int32_t attr = DiskAttributes(st, Entry.DiskName);
    uint32_t dos = 0;
    // The record is looked up again by name; PutInPlace keeps the target's record, so this finds
    // the replaced file.
    const int itemNo = DIR->FindByName(name);
    if (!UnixTimeToDosDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, dos) || !SetRecordDate(itemNo, dos, &attr))
        FileSetAttr(name, attr);
}

// Imports a disk folder as a folder of the same name inside ContainerFolder, or inside the current
// container folder, and returns ImportFiles' count. A missing disk folder returns 0 with nothing
// reported. The keeper restores the current folder that this call moves into.
int TSingleFileSystem::ImportFolder(const std::string& DiskFolder, const std::string& ContainerFolder,
                                    bool Recursive, TSFSOverwriteMode OverwriteMode, bool AskPassword)
{
    TransferProblems.clear();
    TransferFailed = false;
    if (!DiskDirectoryExists(DiskFolder))
        return 0;
    CurrentDirKeeper keep(*this, true);
    if (!ContainerFolder.empty()) {
        ForceDirectories(withoutTrailingSeparator(ContainerFolder));
        if (!IsFolderItem(DIR->FindByName(ContainerFolder)) || !SetCurrentDir(ContainerFolder)) {
            Problem(ContainerFolder, "container folder cannot be made", true);
            return 0;
        }
    }
    // A disk root has no name of its own: its contents land in the folder.
    const std::string diskName = lastElement(DiskFolder, "/");
    if (!diskName.empty()) {
        std::string problem;
        const auto name = DiskNameToContainerName(diskName, problem);
        if (!name) {
            Problem(DiskFolder, problem, true);
            return 0;
        }
        // The folder is created only when neither a folder nor a file has the name, so an existing
        // folder is merged into.
        if (!IsFolderItem(DIR->FindByName(*name)) && !FileExists(*name))
            CreateDir(*name);
        if (!IsFolderItem(DIR->FindByName(*name)) || !SetCurrentDir(*name)) {
            Problem(DiskFolder,
                    FileExists(*name) ? "a file in the container has the folder's name"
                                      : "container folder cannot be made",
                    true);
            return 0;
        }
    }
    // With an empty container folder, ImportFiles works in the folder entered here.
    return ImportFiles(DiskJoin(DiskFolder, "*.*"), "", faAnyFile, Recursive, OverwriteMode, AskPassword);
}

// ---- export ----

void TSingleFileSystem::ListContainer(const std::string& Root, const std::string& Pattern, int Attr,
                                      bool Recursive, std::vector<TransferEntry>& List, int& FileCount)
{
    // The same walk as ListDisk, in the other direction: container names are turned into disk
    // names, and the pending pairs hold folders relative to Root.
    struct Pending {
        std::string Folder, DiskFolder;
    };
    std::vector<Pending> stack{{"", ""}};
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        std::set<std::string> folded;
        std::vector<Pending> below;
        TSearchRec rec;
        for (int found = FindFirst(Root + at.Folder + Pattern, Attr, rec); found == 0; found = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            const bool isDir = (rec.Attr & faDirectory) != 0;
            // Files must pass the attribute mask and the pattern. Folders are kept only when
            // Recursive is set; a non-recursive export leaves them out altogether.
            if (!isDir && !(passesMask(rec.Attr, Attr) && IsStrMatchPattern(rec.Name, Pattern, true)))
                continue;
            if (isDir && !Recursive)
                continue;
            std::string problem;
            // A container name with no disk spelling is reported and left out, and for a folder
            // that includes everything below it.
            const auto diskName = ContainerNameToDiskName(rec.Name, problem);
            if (!diskName) {
                Problem(Root + at.Folder + rec.Name, problem, false);
                continue;
            }
            if (!folded.insert(AnsiUpperCase(rec.Name)).second) {
                Problem(Root + at.Folder + rec.Name, "another entry differs from it only in letter case", false);
                continue;
            }
            if (!isDir) {
                List.push_back({rec.Name, at.Folder, *diskName, at.DiskFolder});
                // FileCount counts file entries only, and that count is what the export calls
                // return.
                ++FileCount;
            } else {
                Pending sub{at.Folder + rec.Name + "\\", at.DiskFolder + *diskName + "/"};
                List.push_back({"", sub.Folder, "", sub.DiskFolder});
                below.push_back(sub);
            }
        }
        FindClose(rec);
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
}

bool TSingleFileSystem::OpenExportTarget(const std::string& DiskFolder, TDiskTree& Tree)
{
    // No change of the process's current folder: paths below are taken
    // from the folder given, or from the current one.
    if (!DiskFolder.empty() && !DiskForceDirectories(DiskFolder)) {
        Problem(DiskFolder, "disk folder cannot be made", true);
        return false;
    }
    if (!Tree.Open(DiskFolder.empty() ? "." : DiskFolder)) {
        Problem(DiskFolder, "disk folder cannot be opened", true);
        return false;
    }
    return true;
}

// Writes the container files matching ContainerMask into DiskFolder, made when missing, or into
// the process's current folder when DiskFolder is empty.
int TSingleFileSystem::ExportFiles(const std::string& ContainerMask, const std::string& DiskFolder, int Attr,
                                   bool Recursive, TSFSOverwriteMode OverwriteMode)
{
    TransferProblems.clear();
    TransferFailed = false;
    TDiskTree tree;
    if (!OpenExportTarget(DiskFolder, tree))
        return 0;
    return ExportFilesInto(tree, ContainerMask, Attr, Recursive, OverwriteMode);
}

// Returns the number of files listed, not the number written. A mask whose folder part names no
// container folder returns 0 before any listing. Unlike the import, an exception from ExportOne
// marks the transfer failed and leaves this call, ending the export.
int TSingleFileSystem::ExportFilesInto(TDiskTree& Tree, const std::string& ContainerMask, int Attr,
                                       bool Recursive, TSFSOverwriteMode OverwriteMode)
{
    Cancelled = false;
    ProgressPosition = 0;
    DoOnProgress(0);
    std::string root, pattern;
    // "\docs\*.txt" gives the root "\docs\" and the pattern "*.txt"; a mask with no separator
    // lists the current container folder.
    splitMask(ContainerMask, root, pattern);
    if (!root.empty() && !IsFolderItem(DIR->FindByName(withoutTrailingSeparator(root))))
        return 0;
    std::vector<TransferEntry> list;
    int fileCount = 0;
    ListContainer(root, pattern, Attr, Recursive, list, fileCount);

    ProgressTotal = double(list.size());
    std::set<std::string> blocked;
    for (size_t i = 0; i < list.size() && !Cancelled; ++i) {
        const TransferEntry& entry = list[i];
        bool usable = true;
        // Entries below a disk folder that could not be made are skipped by prefix.
        for (const std::string& b : blocked)
            if (entry.DiskFolder.compare(0, b.size(), b) == 0)
                usable = false;
        if (usable) {
            std::string problem;
            if (Tree.Folder(entry.DiskFolder, true, problem) < 0) {
                blocked.insert(entry.DiskFolder);
                // The problem counts as a failure unless its text contains "name".
                Problem(DiskJoin(Tree.Root(), entry.DiskFolder), problem, problem.find("name") == std::string::npos);
            } else if (!entry.Name.empty()) {
                try {
                    ExportOne(Tree, root, entry, OverwriteMode);
                } catch (...) {
                    TransferFailed = true;
                    throw;
                }
            }
        }
        ProgressPosition = double(i + 1);
        DoOnProgress(std::round(ProgressPosition / ProgressTotal * 100.0));
    }
    DoOnProgress(100);
    return fileCount;
}

// Writes one container file to its disk path. An existing entry with that name must be a plain
// file, and MayOverwrite must agree to replace it. The new file is then written beside it and
// renamed over it, so the old file stays whole until the new one is complete.
void TSingleFileSystem::ExportOne(TDiskTree& Tree, const std::string& Root, const TransferEntry& Entry,
                                  TSFSOverwriteMode OverwriteMode)
{
    const std::string diskName = Entry.DiskFolder + Entry.DiskName;
    const std::string source = Root + Entry.Folder + Entry.Name;
    const std::string diskPath = DiskJoin(Tree.Root(), diskName);
    std::string problem;
    int folder = Tree.Folder(Entry.DiskFolder, false, problem);
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link at the name show up as a link, which is then refused rather
    // than written through.
    const bool exists = ::fstatat(folder, Entry.DiskName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            Problem(diskPath, S_ISDIR(st.st_mode) ? "a folder on disk has the file's name"
                                                  : "a link or special file on disk has the file's name",
                    false);
            return;
        }
        if (!MayOverwrite(OverwriteMode, diskName, source))
            return;
    }
    CurrentFileName = diskName;
    // The container file is read under the object's own Password member.
    TSFSFileStream stream(this, source, fmOpenRead, Password, "", "", sfsNone);
    // What a compressed file names as its size is what its blocks unpack
    // to: a larger file is left out before one block is unpacked.
    if (stream.GetSize() > ExportCeiling.Bytes) {
        Problem(diskPath, CeilingRefusal(ExportCeiling), true);
        return;
    }
    stream.OnProgress = [this](TStream&, double p) { DoOnFileProgress(p); };
    // Attributes and age are read before writing, for the disk file's mode and times.
    const int32_t attr = FileGetAttr(source);
    const int32_t age = FileAge(source);

    // A new file is written under its own name; an existing one only gives
    // way once its replacement is complete beside it.
    folder = Tree.Folder(Entry.DiskFolder, false, problem);
    std::string written = Entry.DiskName;
    TFileDescriptor file;
    // O_CREAT with O_EXCL and O_NOFOLLOW never opens an entry that is already there, and the new
    // file's mode is reduced by the process umask. A new file gets its own name and one try. For a
    // replacement, each passing name already taken moves n on: for process 4321,
    // ".kavro-export-4321-0.tmp" is tried first, then "-1.tmp". Any other error counts as a
    // failure.
    for (int n = 0; !file.Valid(); ++n) {
        if (exists)
            written = ".kavro-export-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        file.Reset(::openat(folder, written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.Valid() && !(exists && errno == EEXIST)) {
            Problem(diskPath, std::string("cannot be created: ") + std::strerror(errno), true);
            return;
        }
    }
    // On any exception, the file being written, under whichever name it has, is removed and the
    // exception passed on.
    try {
        TDiskHandleStream out(file.Get());
        stream.SaveToStream(out);
        // The time first: a read-only file may refuse it afterwards.
        int64_t seconds = 0;
        // An age of -1 means there is no time to copy. Otherwise the access and modification times
        // are both set to the file's container time.
        if (age != -1 && DosDateTimeToUnixTime(uint32_t(age), seconds)) {
            const struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
            ::futimes(file.Get(), times);
        }
        // Only the write bits are removed; the read and execute bits stay as the file was made.
        if (attr & faReadOnly) {
            struct stat now {};
            if (::fstat(file.Get(), &now) == 0)
                ::fchmod(file.Get(), now.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
        }
    } catch (...) {
        ::unlinkat(folder, written.c_str(), 0);
        throw;
    }
    // The descriptor is closed before the rename.
    file.Reset();
    // renameat replaces the existing file in one step. When it fails, the passing file is removed
    // and an exception raised, leaving the old file as it was.
    if (exists && ::renameat(folder, written.c_str(), folder, Entry.DiskName.c_str()) != 0) {
        ::unlinkat(folder, written.c_str(), 0);
        throw Exception("Error in TSingleFileSystem.ExportFiles - file " + QuotedText(diskPath, '\'') +
                        " cannot be overwritten.");
    }
}

// Exports a container folder as a disk folder of the same name inside DiskFolder, and returns
// ExportFilesInto's file count. A path that names no container folder returns 0 with nothing
// reported.
int TSingleFileSystem::ExportFolder(const std::string& ContainerFolder, const std::string& DiskFolder,
                                    bool Recursive, TSFSOverwriteMode OverwriteMode)
{
    TransferProblems.clear();
    TransferFailed = false;
    if (!IsFolderItem(DIR->FindByName(ContainerFolder)))
        return 0;
    TDiskTree tree;
    if (!OpenExportTarget(DiskFolder, tree))
        return 0;
    // The root has no name of its own: its contents land in the disk folder.
    const std::string name = lastElement(ContainerFolder, "\\/");
    std::string base;
    if (!name.empty()) {
        std::string problem;
        const auto diskName = ContainerNameToDiskName(name, problem);
        if (!diskName) {
            Problem(ContainerFolder, problem, true);
            return 0;
        }
        // The subfolder is obtained through the outer tree first. A second tree is then opened on
        // it, so the entries' disk folders are relative to that subfolder.
        if (tree.Folder(*diskName + "/", true, problem) < 0) {
            Problem(DiskJoin(tree.Root(), *diskName), problem, true);
            return 0;
        }
        base = DiskJoin(tree.Root(), *diskName);
    }
    TDiskTree inner;
    if (!base.empty() && !inner.Open(base)) {
        Problem(base, "disk folder cannot be opened", true);
        return 0;
    }
    return ExportFilesInto(base.empty() ? tree : inner, withoutTrailingSeparator(ContainerFolder) + "\\*.*",
                           faAnyFile, Recursive, OverwriteMode);
}

// ---- passwords ----

bool TSingleFileSystem::ChangeEncryption(const std::string& NewPassword, const std::string& Question,
                                         const std::string& Answer)
{
    // Changes the container password, or, with the same password, only its question and answer; a
    // read-only container is refused.
    if (ReadOnly)
        return false;
    // A header or password made anew from a password that may be wrong
    // (its key confirmed by nothing) could lock the owner out.
    if (PFM->Header.Encrypted && !PFM->DataKeyConfirmed()) {
        LastError = sfsKeyNotConfirmed;
        return false;
    }
    // A new password means enciphering every page anew: the container is
    // rebuilt under it. No file may be lost on the way, so any file that
    // cannot be copied whole leaves the container as it was.
    if (NewPassword != Password) {
        std::string log;
        return InternalRepair(log, true, true, NewPassword, Question, Answer);
    }
    // With the password unchanged, only the header is rebuilt: the question and answer change, and
    // the pages stay as they are.
    const TPageProtection& protection = PageProtection();
    // A nonempty password needs both protection routines; without them nothing changes.
    if (!Password.empty() && (!protection.CreatePasswordHeader || !protection.CheckPassword))
        return false;
    DoOnProgress(0);
    // With an empty password, the header stays value-initialized apart from the key fields copied
    // below in an encrypted container.
    TPasswordHeader header{};
    if (!Password.empty())
        protection.CreatePasswordHeader(header, Password, Question, Answer);
    if (PFM->Header.Encrypted) {
        // The pages stay enciphered under the data key they have: the new
        // header takes the old one's enciphered key and its check, which
        // depend on nothing but the password and the key.
        const TPasswordHeader& old = PFM->Header.PasswordHeader;
        std::memcpy(header.data() + phDataKey, old.data() + phDataKey, kDataKeySize);
        std::memcpy(header.data() + phDataKeyCheck, old.data() + phDataKeyCheck, 4);
    }
    PFM->Header.PasswordHeader = header;
    PFM->SaveSFHeader();
    if (PFM->Header.Encrypted)
        protection.CheckPassword(PFM->Header.PasswordHeader, Password, PFM->DataKey);
    DoOnProgress(100);
    return true;
}

// Changes the password of each file matching Mask, and returns true when at least one file was
// changed. The names are gathered and the search closed before any file is opened.
bool TSingleFileSystem::ChangeFilesEncryption(const std::string& Mask, const std::string& OldPassword,
                                              const std::string& NewPassword, const std::string& Question,
                                              const std::string& Answer)
{
    std::string folder, pattern;
    splitMask(Mask, folder, pattern);
    std::vector<std::string> names;
    TSearchRec rec;
    for (int found = FindFirst(Mask, faAnyFile & ~faDirectory, rec); found == 0; found = FindNext(rec))
        if (!(rec.Attr & faDirectory))
            names.push_back(folder + rec.Name);
    FindClose(rec);
    bool result = false;
    for (const std::string& name : names) {
        std::string password = OldPassword;
        bool cancel = false;
        // DoOnPassword is asked until the password fits or the user cancels; a cancelled prompt
        // still lets the file through when the last password given fits.
        while (!IsPasswordValid(name, password) && !cancel)
            DoOnPassword(name, password, cancel);
        if (cancel && !IsPasswordValid(name, password))
            continue;
        TSFSFileStream stream(this, name, fmOpenReadWrite, password, "", "", sfsNone);
        // A password that passed only the 16-bit check is passed over: the
        // file would be re-encoded from noise.
        if (!FileKeyConfirmed(stream.GetHandle()))
            continue;
        stream.ChangeEncryption(NewPassword, Question, Answer);
        result = true;
    }
    return result;
}

} // namespace kavro
