// The container object itself, its events and the file-handle operations.
// Folders, search, copies and transfers are in SingleFileSystemFolders.cpp.
#include "store/SingleFileSystem.h"

#include "crypto/PasswordHeader.h"
#include "store/CompressedFileFormat.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/DirectoryIndex.h"
#include "store/FilePageMap.h"
#include "store/FileTime.h"
#include "store/FreeSpaceManager.h"
#include "store/HugeFile.h"
#include "store/OrphanPages.h"
#include "store/PageFileManager.h"
#include "store/PageProtection.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <ctime>

namespace kavro {

static_assert(int(sfsKeyNotConfirmed) == int(pfmKeyNotConfirmed) && kDirKeyNotConfirmed == int(pfmKeyNotConfirmed));

namespace {

bool diskFileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

} // namespace

TSingleFileSystem::TSingleFileSystem(const std::string& FileName, uint16_t Mode, const std::string& Password,
                                     const std::string& Question, const std::string& Answer,
                                     TSFSCompressionLevel Level)
    : TSingleFileSystem(FileName, Mode, false, Password, Question, Answer, Level, kDefaultPageSize,
                        kDefaultExtentPageCount, -1)
{
}

TSingleFileSystem::TSingleFileSystem(const std::string& FileName, uint16_t Mode, bool InMemory,
                                     const std::string& Password, const std::string& Question,
                                     const std::string& Answer, TSFSCompressionLevel Level, int PageSize,
                                     int ExtentPageCount, int64_t PartSize)
    : Password(Password), FileName(FileName), Mode(Mode), InMemory(InMemory)
{
    if (Mode != fmCreate && !kavro::IsPasswordValid(FileName, Password))
        throw Exception("TSingleFileSystem.Create - invalid password specified, file name = " +
                        QuotedText(FileName, '"'));
    // A container kept in memory is loaded from its disk file when there is one.
    const uint16_t pageFileMode =
        InMemory && Mode == fmCreate && diskFileExists(FileName) ? uint16_t(fmOpenReadWrite) : Mode;
    BuildEngine(PageSize, ExtentPageCount, PartSize, Question, Answer, pageFileMode);
    if (pageFileMode == fmCreate)
        SetCompressionLevel(Level);
    // What a killed write left in use is given back when the container is
    // next opened for writing: nothing is open or half-written yet, and the
    // exclusive open keeps every other writer out. A read-only open never
    // writes, and a failure here costs only the space. A container still
    // under the seal of its directory index was closed without orphans and
    // not written since.
    else if (!ReadOnly && !InMemory && PFM->Exclusive() && !DIR->OpenSeal())
        try {
            ReclaimOrphanPages(*PFM, *FSM, *DIR);
        } catch (const std::exception&) {
        }
}

TSingleFileSystem::~TSingleFileSystem()
{
    try {
        if (DIR)
            DIR->WritePendingAccessTimes();
    } catch (...) {
        // Only access times are lost.
    }
    try {
        FlushMaps();
    } catch (...) {
        // Pages given back stay marked in use: space is lost, no data.
    }
    try {
        if (DIR && !Repairing)
            SealDirectory();
    } catch (...) {
        // Without a seal the next open reads the whole directory.
    }
    try {
        DestroyEngine();
    } catch (...) {
        // A destructor has no one to report to (the file layer closes with
        // a flush of its own first, and reports that); every change but the
        // access times and the space given back was written through when it
        // was made.
    }
    // After a failed last write the managers are still there: they go in
    // the order DestroyEngine keeps, each before the ones it uses.
    Handles.reset();
    UFM.reset();
    DIR.reset();
    FSM.reset();
    PFM.reset();
}

void TSingleFileSystem::BuildEngine(int PageSize, int ExtentPageCount, int64_t PartSize,
                                    const std::string& Question, const std::string& Answer, uint16_t PageFileMode)
{
    PFM = std::make_unique<TPageFileManager>(FileName, PageFileMode, Password, Question, Answer, InMemory, PageSize,
                                             ExtentPageCount, PartSize);
    BuildManagers();
}

void TSingleFileSystem::BuildManagers()
{
    FSM = std::make_unique<TFreeSpaceManager>(*PFM);
    DIR = std::make_unique<TDIRManager>(*PFM, *FSM);
    UFM = std::make_unique<TUserFilePageMapManager>(*PFM, *FSM);
    UFM->OnUnlinkPages = [this](const TDirectoryElement& Record) { WriteUnlinkedRecord(Record); };
    Handles = std::make_unique<TSortedPtrArray<TUserFileHandle>>();
    ReadOnly = PFM->ReadOnly();
    PageBuffer.assign(size_t(PFM->GetPageDataSize()), 0);
    // The maps and the header are written when something on disk is about
    // to name a page taken since (see TFreeSpaceManager::FlushDeferred),
    // and when the container is flushed or closed.
    FSM->SetDeferredWrites(!ReadOnly);
    ++Generation_;
    // What a document held does not outlive it in the file.
    FSM->SetZeroFreedPages(!ReadOnly);
}

void TSingleFileSystem::ZeroFreePages()
{
    if (ReadOnly)
        return;
    FSM->ZeroFreePages();
}

void TSingleFileSystem::BeginUpdate()
{
    if (UpdateDepth++ == 0)
        DIR->SetHeaderDeferred(true);
}

void TSingleFileSystem::EndUpdate()
{
    if (UpdateDepth == 0 || --UpdateDepth > 0)
        return;
    DIR->SetHeaderDeferred(false);
    // Pages given back may wait for the next flush; a record added is not
    // on disk before the header is.
    if (PFM->HeaderPending())
        FlushMaps();
}

void TSingleFileSystem::BeginWriteBatch()
{
    if (Batch)
        return;
    BeginUpdate();
    DIR->BeginDeferredPages();
    // The files' pages, mostly neighbours, go out in as few writes as they
    // allow.
    PFM->BeginWriteRun();
    Batch = true;
}

bool TSingleFileSystem::EndWriteBatch()
{
    if (!Batch)
        return true;
    Batch = false;
    LastError = 0;
    try {
        if (!PFM->EndWriteRun())
            throw Exception("TSingleFileSystem.EndWriteBatch - the files' pages cannot be written.");
        // The maps hold the new pages as taken before any record names
        // them; the header written with them still counts the directory
        // as it is on disk.
        FSM->FlushDeferred();
        DIR->WriteDeferredPages();
        EndUpdate();
    } catch (const Exception&) {
        LastError = PFM->LastError;
        ReloadFromDisk();
        return false;
    }
    std::vector<TDirectoryElement> discards;
    discards.swap(BatchDiscards);
    for (TDirectoryElement& old : discards) {
        try {
            UFM->Discard(old);
        } catch (const Exception&) {
            // A damaged old map: its pages stay in use, the file is whole.
        }
    }
    return true;
}

void TSingleFileSystem::ReloadFromDisk()
{
    Batch = false;
    BatchDiscards.clear();
    UpdateDepth = 0;
    Handles.reset();
    UFM.reset();
    DIR.reset();
    FSM.reset();
    PFM->ReloadHeader();
    BuildManagers();
}

void TSingleFileSystem::FlushMaps()
{
    // A file already closed (a repair's renames) takes no writes.
    if (FSM && PFM && PFM->SFSFile() && PFM->SFSFile()->Opened())
        FSM->FlushDeferred();
}

// The directory index is written (when the directory was read whole, and
// may have changed) and sealed as the last write of a close: the seal names
// the modification time this close gives the file, which it sets itself.
// Everything the seal vouches for is on disk before it. A container that
// may hold pages nobody owns is left unsealed, so that its next open looks
// for them.
void TSingleFileSystem::SealDirectory()
{
    TSFSHugeFile* file = PFM->SFSFile();
    if (ReadOnly || InMemory || !PFM->Exclusive() || !file || !file->Opened() || file->InMemory()
        || file->PartCount() != 1 || PFM->Header.Encrypted || PFM->Header.DIRItemCount < kDirIndexMinRecords
        || UpdateDepth > 0 || Batch)
        return;
    const std::optional<int64_t> modified = file->Part(0).ModifiedNs();
    const std::optional<TDirIndexSeal>& opened = DIR->OpenSeal();
    if (!modified || (opened && *modified == opened->ModifiedNs))
        return;  // nothing written since the seal it was opened under
    TDirIndexSeal seal{};
    std::memcpy(seal.Magic, kDirIndexSealMagic, sizeof seal.Magic);
    if (DIR->IndexStands()) {
        // No record was added and no name, folder or attribute changed.
        seal.IndexMapPageNo = opened->IndexMapPageNo;
        seal.IndexId = opened->IndexId;
    } else {
        const std::string name = std::string("\\") + kDirIndexName;
        if ((!FileExists(name) && !WriteWholeFile(name, nullptr, 0))
            || (FileGetAttr(name) != kDirIndexAttr && FileSetAttr(name, kDirIndexAttr) != 0))
            return;
        seal.IndexId = uint32_t(std::random_device()());
        const std::vector<uint8_t> index =
            BuildDirectoryIndex(DIR->Items(), DIR->DIRPages(), PFM->Header, PFM->GetPageDataSize(), seal.IndexId);
        if (!WriteWholeFile(name, index.data(), int64_t(index.size())))
            return;
        TDirectoryElement record;
        DIR->ReadBrief(DIR->FindByName(name), record);
        seal.IndexMapPageNo = record.FirstMapPageNo;
    }
    DIR->WritePendingAccessTimes();
    FlushMaps();
    seal.RecordPages = DIR->RecordPages();
    if (PagesOutnumberOwners(*PFM, *FSM, PFM->Header.DIRPageCount, seal.RecordPages))
        return;
    PFM->FlushFileBuffers();
    // A little in the past: the clock the system stamps a later write with
    // may lag this one by a tick, and must never give this very time again.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seal.ModifiedNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - 20000000;
    std::memcpy(PFM->Header.Reserved, &seal, sizeof seal);
    PFM->SaveSFHeader();
    file->Part(0).SetModifiedNs(seal.ModifiedNs);
}

void TSingleFileSystem::DestroyEngine()
{
    // Handles go without closing their files: the open counts die with the
    // directory manager.
    Handles.reset();
    FlushMaps();
    if (PFM)
        PFM->FlushFileBuffers();
    UFM.reset();
    DIR.reset();
    FSM.reset();
    PFM.reset();
}

// Pages leave a file only after the record that no longer lists them is on
// disk, so a crash never leaves a freed page owned by a record.
void TSingleFileSystem::WriteUnlinkedRecord(const TDirectoryElement& Record)
{
    if (UnlinkItemNo < 0)
        throw Exception("TSingleFileSystem - pages unlinked outside a size change.");
    // A record already written that way (a file replaced whole lets go of
    // its pages first) is not written again.
    TDirectoryElement current;
    DIR->ReadItem(UnlinkItemNo, current);
    if (std::memcmp(&current, &Record, sizeof current) == 0)
        return;
    DIR->WriteItem(UnlinkItemNo, Record);
}

// ---- the container as a whole ----

TSFSCompressionLevel TSingleFileSystem::GetCompressionLevel() const
{
    return TSFSCompressionLevel(PFM->Header.CompressionLevel);
}

void TSingleFileSystem::SetCompressionLevel(TSFSCompressionLevel Level)
{
    PFM->Header.CompressionLevel = Level;
    PFM->SaveSFHeader();
}

void TSingleFileSystem::SetInMemory(bool Value)
{
    PFM->SetInMemory(Value);
    InMemory = Value;
}

int64_t TSingleFileSystem::DiskSize()
{
    TSFSHugeFile& file = *PFM->SFSFile();
    int64_t size = 0;
    for (size_t i = 0; i < file.PartCount(); ++i)
        size += file.Part(i).GetSize();
    return size;
}

bool TSingleFileSystem::DiskIdentity(uint64_t& Device, uint64_t& Inode) const
{
    TSFSHugeFile* file = PFM ? PFM->SFSFile() : nullptr;
    return file && file->PartCount() > 0 && file->Part(0).Identity(Device, Inode);
}

int64_t TSingleFileSystem::DiskFree() const { return FSM->GetFreePageCount(); }

void TSingleFileSystem::SaveToStream(TStream& Stream)
{
    FlushMaps();
    PFM->SFSFile()->SaveToStream(Stream);
}

void TSingleFileSystem::SaveToFile(const std::string& Name)
{
    // Creating the target empties it: aimed at the container's own file it
    // would destroy the container before copying it.
    if (IsPartOf(*PFM->SFSFile(), Name))
        throw Exception("TSingleFileSystem.SaveToFile - the target is the container's own file, file name = " +
                        QuotedText(Name, '"'));
    TFileStream file(Name, fmCreate);
    SaveToStream(file);
}

void TSingleFileSystem::LoadFromStream(TStream& Stream)
{
    if (ReadOnly)
        throw Exception("TSingleFileSystem.LoadFromStream - file is in read only mode!");
    DestroyEngine();
    if (Mode == fmCreate && !InMemory)
        Mode = fmOpenReadWrite | fmShareExclusive;
    PFM = std::make_unique<TPageFileManager>(FileName, Mode, Password, "", "", InMemory, kDefaultPageSize,
                                             kDefaultExtentPageCount, -1);
    PFM->LoadFromStream(Stream);
    BuildManagers();
}

void TSingleFileSystem::LoadFromFile(const std::string& Name)
{
    TFileStream file(Name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

bool TSingleFileSystem::GetEncrypted() const { return PFM->Header.Encrypted != 0; }

bool TSingleFileSystem::IsPasswordValid(const std::string& FileName, const std::string& Password)
{
    return DIR->IsPasswordValid(FileName, Password);
}

bool TSingleFileSystem::RestorePasswordByControlAnswer(const std::string& FileName, const std::string& Answer,
                                                       std::string& Password)
{
    return DIR->RestorePasswordByControlAnswer(FileName, Answer, Password);
}

bool TSingleFileSystem::GetControlQuestion(const std::string& FileName, std::string& Question)
{
    Question = DIR->GetControlQuestion(FileName);
    return true;
}

bool TSingleFileSystem::GetPasswordHeader(const std::string& FileName, TPasswordHeader& Header)
{
    return DIR->GetPasswordHeader(FileName, Header);
}

void TSingleFileSystem::SetPasswordHeader(const std::string& FileName, const TPasswordHeader& Header)
{
    DIR->SetPasswordHeader(FileName, Header);
}

bool TSingleFileSystem::IsFileEncrypted(const std::string& FileName) { return DIR->IsFileEncrypted(FileName); }

void TSingleFileSystem::PGetControlQuestion(std::string& Question) const
{
    const TPasswordHeader& header = PFM->Header.PasswordHeader;
    const auto& decrypt = PageProtection().DecryptQuestion;
    std::string text;
    if (!PFM->Header.Encrypted)
        text.assign(reinterpret_cast<const char*>(header.bytes) + phQuestion, kMaxQuestionLength);
    else if (decrypt)
        text = decrypt(header);
    Question = text.substr(0, text.find('\0'));
}

// ---- events ----

void TSingleFileSystem::DoOnProgress(double Percent)
{
    if (OnProgress)
        OnProgress(*this, Percent, Cancelled);
}

void TSingleFileSystem::DoOnFileProgress(double Percent)
{
    if (OnFileProgress)
        OnFileProgress(*this, Percent, CurrentFileName);
}

void TSingleFileSystem::DoOnOverwritePrompt(const std::string& ExistingName, const std::string& NewName,
                                            bool& Overwrite)
{
    if (OnOverwritePrompt)
        OnOverwritePrompt(*this, ExistingName, NewName, Overwrite);
}

bool TSingleFileSystem::MayOverwrite(TSFSOverwriteMode Mode, const std::string& ExistingName,
                                     const std::string& NewName)
{
    if (Mode == omNever)
        return false;
    bool overwrite = true;
    if (Mode == omPrompt) {
        overwrite = false;
        DoOnOverwritePrompt(ExistingName, NewName, overwrite);
    }
    return overwrite;
}

void TSingleFileSystem::DoOnDiskFull()
{
    if (OnDiskFull)
        OnDiskFull(*this);
}

void TSingleFileSystem::DoOnPassword(const std::string& FileName, std::string& Password, bool& Cancel)
{
    if (OnPassword)
        OnPassword(*this, FileName, Password, Cancel);
    else
        Cancel = true;
}

// ---- file handles ----

TUserFileHandle* TSingleFileSystem::FindHandle(int Handle) const
{
    return Handle < 0 ? nullptr : Handles->Find(Handle);
}

int TSingleFileSystem::FileCreate(const std::string& FileName, const std::string& Password,
                                  const std::string& Question, const std::string& Answer)
{
    LastError = 0;
    if (FileExists(FileName) && !DeleteFile(FileName)) {
        LastError = sfsCannotReplace;
        return sfsCannotReplace;
    }
    const int itemNo = DIR->FileCreate(FileName, Password, Question, Answer);
    if (itemNo < 0) {
        LastError = DIR->LastError;
        if (LastError == sfsDiskFull)
            DoOnDiskFull();
        // A refused name leaves the manager's code at 0; the caller still
        // needs a value below 0.
        return LastError != 0 ? LastError : itemNo;
    }
    if (!Password.empty()) {
        // The header was made here from this password: its key is right.
        TDirectoryElement record;
        DIR->ReadItem(itemNo, record);
        SecretString key;
        std::string derived;
        if (const auto& check = PageProtection().CheckPassword; check && check(record.PasswordHeader, Password, derived))
            key.assign(derived.data(), derived.size());
        SecureWipe(derived.data(), derived.size());
        if (!key.empty())
            ConfirmedFileKeys.push_back(std::move(key));
    }
    return itemNo;
}

int TSingleFileSystem::FileOpen(const std::string& FileName, uint16_t Mode, const std::string& Password,
                                const std::string& Question, const std::string& Answer)
{
    LastError = 0;
    std::string password = Password;
    if (Mode == fmCreate) {
        FileCreate(FileName, Password, Question, Answer);
    } else if (FileExists(FileName) && !DIR->IsPasswordValid(FileName, password)) {
        bool cancel = true;
        do {
            DoOnPassword(FileName, password, cancel);
            if (DIR->IsPasswordValid(FileName, password))
                break;
        } while (!cancel);
        if (!DIR->IsPasswordValid(FileName, password)) {
            LastError = sfsPasswordRefused;
            return sfsPasswordRefused;
        }
    }
    std::string key;
    const int itemNo = DIR->FileOpen(FileName, password, key);
    if (itemNo < 0)
        return itemNo;
    TDirectoryElement record;
    DIR->ReadBrief(itemNo, record);
    // Readers size their buffers after the recorded size: a size the
    // container's pages cannot hold, or below 0, is damage, found before
    // anything is allocated for it. So is a size of 0 while the file's map
    // names pages: the repair then keeps what they hold.
    if (!UFM->SizeFits(record) ||
        (record.Size == 0 && record.FirstMapPageNo != -1 && !UFM->WalkMap(record.FirstMapPageNo, 1).Pages.empty())) {
        DIR->FileClose(itemNo);
        SecureWipe(key.data(), key.size());
        throw Exception("TSingleFileSystem.FileOpen - the file's size exceeds the container, file name = " +
                        QuotedText(FileName, '"'));
    }
    auto handle = std::make_unique<TUserFileHandle>();
    handle->ItemNo = itemNo;
    handle->Mode = Mode;
    handle->FileKey = key;
    if (record.Encrypted)
        DIR->ReadItem(itemNo, record);
    handle->KeyConfirmed = !record.Encrypted || ConfirmFileKey(record, key);
    SecureWipe(key.data(), key.size());
    const int number = Handles->GetNextKeyValue();
    Handles->Insert(number, std::move(handle));
    return number;
}

void TSingleFileSystem::FileClose(int Handle)
{
    const TUserFileHandle* handle = FindHandle(Handle);
    if (!handle)
        return;
    DIR->FileClose(handle->ItemNo);
    Handles->Delete(Handle);
}

bool TSingleFileSystem::FileKeyConfirmed(int Handle) const
{
    const TUserFileHandle* handle = FindHandle(Handle);
    return handle && handle->KeyConfirmed;
}

bool TSingleFileSystem::ConfirmFileKey(const TDirectoryElement& Record, const std::string& Key)
{
    if (Key.empty())
        return false;
    for (const SecretString& known : ConfirmedFileKeys)
        if (known == Key)
            return true;
    bool shown = false;
    try {
        shown = KeyShowsInData(Record, Key);
    } catch (const Exception&) {
        // A damaged map or page shows nothing.
    }
    if (shown)
        ConfirmedFileKeys.emplace_back(std::string_view(Key));
    return shown;
}

// Only enciphered pages can tell: a plain zero page reads the same under
// every key.
bool TSingleFileSystem::KeyShowsInData(const TDirectoryElement& Record, const std::string& Key)
{
    const int dataSize = PFM->GetPageDataSize();
    const int64_t size = Record.Size;
    if (size <= 0)
        return false;
    TDirectoryElement record = Record;
    TFFPage page{};
    page.pData = PageBuffer.data();
    auto readPage = [&](int64_t position) {
        TIntegerArray pages(0, 10, 1000);
        UFM->GetPages(record, false, pages, 1, position);
        return !pages.Empty() && PFM->ReadPage(page, pages[0], dataSize, Key, false) &&
               page.EncryptionType == etRijndael;
    };
    bool shown = false;
    if (size >= kCompressedHeaderSize && readPage(0)) {
        TSFSCompressedFileHeader h;
        std::memcpy(&h, page.pData, sizeof h);
        auto allZero = [](const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); };
        shown = std::memcmp(h.Magic, kCompressedMagic, sizeof h.Magic) == 0 && h.Zero1 == 0 &&
                std::bit_cast<uint32_t>(h.Version) == std::bit_cast<uint32_t>(kCompressedVersion) &&
                allZero(h.Zero2, sizeof h.Zero2) && allZero(h.Zero3, sizeof h.Zero3);
    }
    const int used = int(size % dataSize);
    if (!shown && used != 0 && dataSize - used >= 4 && readPage(size - 1))
        shown = std::all_of(page.pData + used, page.pData + dataSize, [](uint8_t b) { return b == 0; });
    SecureWipe(PageBuffer.data(), PageBuffer.size());
    return shown;
}

std::string TSingleFileSystem::ReadKey(const TDirectoryElement& Record, const TUserFileHandle& Handle) const
{
    if (Record.Encrypted)
        return Handle.FileKey;
    return PFM->Header.Encrypted ? PFM->DataKey : std::string();
}

int64_t TSingleFileSystem::FileRead(int Handle, void* Buffer, int64_t Count)
{
    LastError = 0;
    TUserFileHandle* handle = FindHandle(Handle);
    if (!handle || Count <= 0)
        return 0;
    TDirectoryElement record;
    DIR->ReadBrief(handle->ItemNo, record);
    if (record.Size <= handle->Position)
        return 0;
    Count = std::min(Count, record.Size - handle->Position);
    TIntegerArray pages(0, 10, 1000);
    UFM->GetPages(record, false, pages, Count, handle->Position);
    if (pages.Empty())
        throw Exception("TSingleFileSystem.FileRead - no pages were found by UFM.");
    const std::string key = ReadKey(record, *handle);
    const int dataSize = PFM->GetPageDataSize();
    TFFPage page{};
    page.pData = PageBuffer.data();
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    int offset = int(handle->Position % dataSize);
    for (int i = 0; i < pages.Count() && done < Count; ++i) {
        const int64_t piece = std::min<int64_t>(dataSize - offset, Count - done);
        if (!PFM->ReadPage(page, pages[i], dataSize, key, false)) {
            LastError = PFM->LastError;
            break;
        }
        std::memcpy(out + done, page.pData + offset, size_t(piece));
        done += piece;
        offset = 0;
    }
    handle->Position += done;
    return done;
}

bool TSingleFileSystem::ReadWholeFile(const std::string& Name, int64_t MaxSize, std::vector<uint8_t>& Data)
{
    return ReadWholeFile(Name, MaxSize, [&Data](size_t Size) {
        Data.resize(Size);
        return Data.data();
    });
}

bool TSingleFileSystem::ReadWholeFile(const std::string& Name, int64_t MaxSize,
                                      const std::function<uint8_t*(size_t)>& Place)
{
    LastError = 0;
    const int item = DIR->FindByName(Name);
    if (item < 0)
        return false;
    TDirectoryElement record;
    DIR->ReadBrief(item, record);
    // Anything unusual goes through opening and reading, which decide what
    // is damage: here an empty file whose record still names a map, which
    // may be a document whose size alone was lost.
    if (IsFolder(record) || record.Encrypted || record.Size < 0 || record.Size > MaxSize || !UFM->SizeFits(record) ||
        (record.Size == 0 && record.FirstMapPageNo != -1))
        return false;
    std::string key;
    if (DIR->FileOpen(Name, "", key) != item)
        return false;
    struct Opened {
        TDIRManager& Dir;
        int Item;
        ~Opened() { Dir.FileClose(Item); }
    } opened{*DIR, item};
    uint8_t* const data = Place(size_t(record.Size));
    const int count = UFM->GetCoverPageCount(record.Size);
    if (count == 0)
        return true;
    const int64_t pageSize = PFM->Header.PageSize;
    const int dataSize = PFM->GetPageDataSize();
    // The map page and the data pages of a file written whole lie side by
    // side: they are read in one request, and the map is taken from it.
    const int32_t first = record.FirstMapPageNo;
    int ahead = 0;
    if (count <= UFM->EntriesPerMap() && first >= 0 && first < PFM->Header.PageCount) {
        ahead = PFM->ReadPageImages(first, int(std::min<int64_t>(1 + count, PFM->Header.PageCount - first)), ReadImages);
        if (ahead > 0)
            PFM->RememberRead(first, ReadImages.data());
    }
    TIntegerArray *maps, *pages;
    UFM->GetMaps(record, maps, pages);
    if (pages->Count() < count)
        return false;
    std::vector<uint8_t> run;
    TFFPage page{};
    for (int i = 0; i < count;) {
        // The pages from i on that lie side by side: taken from what was
        // read ahead, or read in one request.
        int n = 1;
        while (i + n < count && (*pages)[i + n] == (*pages)[i] + n)
            ++n;
        uint8_t* images = nullptr;
        if ((*pages)[i] > first && int64_t((*pages)[i]) - first + n <= ahead) {
            images = ReadImages.data() + size_t((*pages)[i] - first) * size_t(pageSize);
        } else {
            if (PFM->ReadPageImages((*pages)[i], n, run) < n) {
                LastError = PFM->LastError;
                return false;
            }
            images = run.data();
        }
        for (int k = 0; k < n; ++k, ++i) {
            if (!PFM->DecodePageImage(images + size_t(k) * size_t(pageSize), page, dataSize, "")) {
                LastError = PFM->LastError;
                return false;
            }
            const int64_t from = int64_t(i) * dataSize;
            std::memcpy(data + from, page.pData, size_t(std::min<int64_t>(dataSize, record.Size - from)));
        }
    }
    return true;
}

int64_t TSingleFileSystem::FileWrite(int Handle, const void* Buffer, int64_t Count)
{
    LastError = 0;
    TUserFileHandle* handle = FindHandle(Handle);
    if (!handle || Count <= 0)
        return 0;
    if (!handle->KeyConfirmed) {
        LastError = sfsKeyNotConfirmed;
        return 0;
    }
    TDirectoryElement record;
    DIR->ReadItem(handle->ItemNo, record);
    TIntegerArray pages(0, 10, 1000);
    int64_t end;
    const int dataSize = PFM->GetPageDataSize();
    if (__builtin_add_overflow(handle->Position, Count, &end) || !SizeReachable(end)) {
        LastError = sfsInvalidPosition;
        return 0;
    }
    // Pages at or beyond this index hold none of the file's bytes yet: they
    // are filled with zeros instead of being read.
    const int64_t freshFrom = CoverPageCount(record.Size, dataSize);
    const int64_t firstPage = handle->Position / dataSize;
    // Grow first, then ask for the pages as if the size were already the
    // new one: the page lists are rebuilt from the size whenever the cache
    // is flushed, and the recorded size changes only once the data is in.
    // New pages get their contents below, so growing writes nothing.
    if (end > record.Size && !UFM->SetSize(record, false, end)) {
        LastError = UFM->LastError;
        if (LastError == sfsDiskFull)
            DoOnDiskFull();
        return 0;
    }
    TDirectoryElement grown = record;
    grown.Size = std::max<int64_t>(int64_t(record.Size), end);
    // A write that starts past the end leaves a gap that must read as zeros,
    // the rest of the old last page included.
    if (handle->Position > record.Size && !ClearTail(grown, *handle, record.Size))
        return 0;
    TFFPage page{};
    page.pData = PageBuffer.data();
    if (firstPage > freshFrom) {
        // The pages skipped over by a write beyond the end read as zeros.
        UFM->GetPages(grown, false, pages, (firstPage - freshFrom) * dataSize, freshFrom * dataSize);
        std::memset(page.pData, 0, size_t(dataSize));
        page.PageType = ptFileData;
        page.EncryptionType = etNone;
        page.ChecksumType = 0;
        for (int i = 0; i < pages.Count(); ++i)
            if (!PFM->WritePage(page, pages[i], dataSize, {})) {
                LastError = PFM->LastError;
                return 0;
            }
    }
    UFM->GetPages(grown, false, pages, Count, handle->Position);
    record.FirstMapPageNo = grown.FirstMapPageNo;
    if (pages.Empty())
        throw Exception("TSingleFileSystem.FileWrite - no pages were found by UFM.");
    const std::string key = ReadKey(record, *handle);
    const auto* in = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    int offset = int(handle->Position % dataSize);
    for (int i = 0; i < pages.Count() && done < Count; ++i) {
        const int64_t piece = std::min<int64_t>(dataSize - offset, Count - done);
        if (offset != 0 || piece < dataSize) {
            // A page written only in part keeps the rest of its data.
            if (firstPage + i >= freshFrom) {
                std::memset(page.pData, 0, size_t(dataSize));
            } else if (!PFM->ReadPage(page, pages[i], dataSize, key, false)) {
                LastError = PFM->LastError;
                break;
            }
        }
        std::memcpy(page.pData + offset, in + done, size_t(piece));
        page.PageType = ptFileData;
        page.EncryptionType = record.Encrypted ? record.Encrypted : PFM->Header.Encrypted;
        page.ChecksumType = 0;
        if (!PFM->WritePage(page, pages[i], dataSize, key)) {
            LastError = PFM->LastError;
            break;
        }
        done += piece;
        offset = 0;
    }
    handle->Position += done;
    if (handle->Position > record.Size || record.Size == 0)
        record.Size = handle->Position;
    record.LastWriteTime = CurrentFileTime();
    DIR->WriteItem(handle->ItemNo, record);
    return done;
}

int64_t TSingleFileSystem::FileSeek(int Handle, int64_t Offset, int Origin)
{
    LastError = 0;
    TUserFileHandle* handle = FindHandle(Handle);
    if (!handle)
        return 0;
    int64_t base = 0;
    if (Origin == soFromCurrent) {
        base = handle->Position;
    } else if (Origin == soFromEnd) {
        TDirectoryElement record;
        DIR->ReadBrief(handle->ItemNo, record);
        base = record.Size;
    }
    int64_t position;
    if (__builtin_add_overflow(base, Offset, &position) || position < 0) {
        LastError = sfsInvalidPosition;
        return sfsInvalidPosition;
    }
    handle->Position = position;
    return position;
}

void TSingleFileSystem::FlushFileBuffers(int)
{
    DIR->WritePendingAccessTimes();
    FlushMaps();
    PFM->FlushFileBuffers();
}

int64_t TSingleFileSystem::FileSetSize(int Handle, int64_t Size)
{
    LastError = 0;
    TUserFileHandle* handle = FindHandle(Handle);
    if (!handle)
        return sfsUnknownHandle;
    if (!handle->KeyConfirmed) {
        LastError = sfsKeyNotConfirmed;
        return sfsKeyNotConfirmed;
    }
    if (Size < 0 || !SizeReachable(Size)) {
        LastError = sfsInvalidPosition;
        return sfsInvalidPosition;
    }
    TDirectoryElement record;
    DIR->ReadItem(handle->ItemNo, record);
    // The bytes between the old and the new end read as zeros when the file
    // grows again: whatever the last page held beyond the end is cleared,
    // before growing here and after shrinking below.
    if (Size > record.Size && !ClearTail(record, *handle, record.Size))
        return LastError;
    UnlinkItemNo = handle->ItemNo;
    bool done;
    try {
        done = UFM->SetSize(record, true, Size);
    } catch (...) {
        UnlinkItemNo = -1;
        throw;
    }
    UnlinkItemNo = -1;
    if (!done) {
        LastError = UFM->LastError;
        if (LastError == sfsDiskFull)
            DoOnDiskFull();
        return LastError;
    }
    const int64_t oldSize = record.Size;
    record.Size = Size;
    record.LastWriteTime = CurrentFileTime();
    DIR->WriteItem(handle->ItemNo, record);
    handle->Position = Size;
    if (Size < oldSize && !ClearTail(record, *handle, Size))
        return LastError;
    return Size;
}

bool TSingleFileSystem::SizeReachable(int64_t Size) const
{
    // Page numbers are 32-bit: no file holds more data pages than that.
    return Size <= int64_t(INT32_MAX) * PFM->GetPageDataSize();
}

bool TSingleFileSystem::ClearTail(const TDirectoryElement& Record, const TUserFileHandle& Handle, int64_t End)
{
    const int dataSize = PFM->GetPageDataSize();
    const int from = int(End % dataSize);
    if (from == 0 || Record.FirstMapPageNo == -1)
        return true;
    TIntegerArray pages(0, 1, 1);
    TDirectoryElement record = Record;
    UFM->GetPages(record, false, pages, 1, End);
    if (pages.Empty())
        return true;
    const std::string key = ReadKey(Record, Handle);
    TFFPage page{};
    page.pData = PageBuffer.data();
    // The page keeps its own encryption type: it is rewritten as it was read.
    if (!PFM->ReadPage(page, pages[0], dataSize, key, false)) {
        LastError = PFM->LastError;
        return false;
    }
    if (std::all_of(page.pData + from, page.pData + dataSize, [](uint8_t b) { return b == 0; }))
        return true;
    std::memset(page.pData + from, 0, size_t(dataSize - from));
    if (!PFM->WritePage(page, pages[0], dataSize, key)) {
        LastError = PFM->LastError;
        return false;
    }
    return true;
}

TFilePrint TSingleFileSystem::FilePrint(const std::string& FileName) const
{
    TFilePrint print;
    const int itemNo = DIR->FindByName(FileName);
    if (itemNo < 0)
        return print;
    TDirectoryElement brief;
    DIR->ReadBrief(itemNo, brief);
    if (IsFolder(brief))
        return print;
    print.Size = brief.Size;
    print.FirstMapPageNo = brief.FirstMapPageNo;
    print.WriteStamp = DIR->WriteStamp(itemNo);
    return print;
}

int32_t TSingleFileSystem::FileGetAttr(const std::string& FileName)
{
    const int itemNo = DIR->FindByName(FileName);
    if (itemNo < 0)
        return 0;
    TDirectoryElement record;
    DIR->ReadBrief(itemNo, record);
    return record.Attr;
}

int TSingleFileSystem::FileSetAttr(const std::string& FileName, int32_t Attr)
{
    const int itemNo = DIR->FindByName(FileName);
    if (itemNo < 0)
        return -1;
    TDirectoryElement record;
    DIR->ReadItem(itemNo, record);
    record.Attr = Attr;
    DIR->WriteItem(itemNo, record);
    return 0;
}

namespace {

int32_t localDosDate(const TDirectoryElement& record)
{
    uint32_t dos = 0;
    return FileTimeToLocalDosDateTime(record.LastWriteTime, dos) ? int32_t(dos) : -1;
}

} // namespace

int32_t TSingleFileSystem::FileAge(const std::string& FileName)
{
    const int itemNo = DIR->FindByName(FileName);
    if (itemNo < 0)
        return -1;
    TDirectoryElement record;
    DIR->ReadItem(itemNo, record);
    return localDosDate(record);
}

int32_t TSingleFileSystem::FileGetDate(int Handle)
{
    const TUserFileHandle* handle = FindHandle(Handle);
    if (!handle)
        return -1;
    TDirectoryElement record;
    DIR->ReadItem(handle->ItemNo, record);
    return localDosDate(record);
}

// The last-write time from a local DOS date and time, and the attributes
// when given, in one write of the record.
bool TSingleFileSystem::SetRecordDate(int ItemNo, uint32_t DosDateTime, const int32_t* Attr)
{
    FILETIME local = 0, utc = 0;
    if (!DosDateTimeToFileTime(DosDateTime, local) || !LocalFileTimeToFileTime(local, utc))
        return false;
    TDirectoryElement record;
    DIR->ReadItem(ItemNo, record);
    record.LastWriteTime = utc;
    if (Attr)
        record.Attr = *Attr;
    DIR->WriteItem(ItemNo, record);
    return true;
}

int TSingleFileSystem::FileSetDate(int Handle, int32_t Age)
{
    const TUserFileHandle* handle = FindHandle(Handle);
    if (!handle)
        return -1;
    return SetRecordDate(handle->ItemNo, uint32_t(Age), nullptr) ? 0 : -1;
}

} // namespace kavro
