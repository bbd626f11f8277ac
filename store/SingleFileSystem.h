// TSingleFileSystem: one container file opened as a file system. It builds
// the page engine over the container and offers numbered file handles
// (read, write, seek, resize), attributes and dates, folders and search,
// copies inside the container, and transfers of whole trees between a
// container folder and a disk folder.
//
// The engine never shows a window: progress, overwrite questions, a full
// disk and password requests go to callbacks the caller sets (a GUI, or a
// test). Handle and folder operations report ordinary failures as negative
// codes, short counts or false with the code in LastError; damaged data and
// wrong use raise exceptions that name the class and method.
#pragma once

#include "crypto/SecureMemory.h"

#include "base/Stream.h"
#include "store/ChangeJournal.h"
#include "store/PasswordHeaderBytes.h"
#include "store/ReadCeilings.h"
#include "store/SFSBlockCodec.h"
#include "store/SearchRec.h"
#include "store/SortedPtrArray.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavro {

class TPageFileManager;
class TFreeSpaceManager;
class TDIRManager;
class TUserFilePageMapManager;
class TSingleFileSystem;
class TDiskTree;
class TSFSHugeFile;
struct TDirectoryElement;

// Result codes of the handle and folder operations, beside those the page,
// directory and page-map managers pass on.
enum : int {
    sfsPasswordRefused = -1,   // FileOpen: the file's password was not given
    sfsUnknownHandle = -6,     // FileSetSize
    sfsCannotReplace = -16,    // FileCreate: an existing entry could not be deleted
    sfsDiskFull = -17,         // the container cannot grow
    sfsInvalidPosition = -18,  // a position or size below 0
    sfsKeyNotConfirmed = -20,  // a write under a key nothing confirmed beyond its 16-bit check
    sfsReadRefused = -21,      // a repair met a page the disk would not read
};

// Progress of an import, export, copy or repair; the handler may cancel.
using TSFSProgressEvent = std::function<void(TSingleFileSystem& Sender, double PercentDone, bool& Cancel)>;
// Progress of one stream copy.
using TSFSNoCancelProgressEvent = std::function<void(TStream& Sender, double PercentDone)>;
// Progress of the file being transferred, with its container or disk name.
using TSFSFileProgressEvent =
    std::function<void(TSingleFileSystem& Sender, double PercentDone, const std::string& FileName)>;
using TSFSOverwritePromptEvent = std::function<void(TSingleFileSystem& Sender, const std::string& ExistsingFileName,
                                                    const std::string& NewFileName, bool& bOverwrite)>;
using TSFSDiskFullEvent = std::function<void(TSingleFileSystem& Sender)>;
// Asks for a file's password: the handler changes NewPassword and clears
// SkipFile to try it, or leaves SkipFile set to give up.
using TSFSOnPasswordEvent = std::function<void(TSingleFileSystem& Sender, const std::string& FileName,
                                               std::string& NewPassword, bool& SkipFile)>;

enum TSFSOverwriteMode : uint8_t {
    omAlways = 0,  // overwrite without asking
    omNever = 1,   // keep the existing file, skip the incoming one
    omPrompt = 2,  // ask OnOverwritePrompt; skipped unless it says overwrite
};

// One open file.
struct TUserFileHandle {
    int32_t ItemNo = -1;     // the file's directory record
    int64_t Position = 0;    // bytes from the start of the file
    uint16_t Mode = 0;       // as given to FileOpen
    std::string FileKey;     // key of a file with its own password, else empty
    // False for a file with its own password whose key nothing confirmed:
    // the file may be read but neither written nor resized.
    bool KeyConfirmed = true;

    ~TUserFileHandle() { SecureWipe(FileKey.data(), FileKey.size()); }
};

// An entry a transfer left out, and why.
struct TSFSTransferProblem {
    std::string Name;    // the entry's path as the transfer saw it
    std::string Reason;
};

// What a repair could not keep as it was: a file or folder and, in plain
// words, what became of it.
struct TSFSRepairLoss {
    std::string Name;    // the entry's path in the container
    std::string Reason;
};

class TSingleFileSystem {
public:
    TSingleFileSystem(const std::string& FileName, uint16_t Mode, const std::string& Password,
                      const std::string& Question, const std::string& Answer, TSFSCompressionLevel Level);
    TSingleFileSystem(const std::string& FileName, uint16_t Mode, bool InMemory, const std::string& Password,
                      const std::string& Question, const std::string& Answer, TSFSCompressionLevel Level,
                      int PageSize, int ExtentPageCount, int64_t PartSize);
    ~TSingleFileSystem();
    TSingleFileSystem(const TSingleFileSystem&) = delete;
    TSingleFileSystem& operator=(const TSingleFileSystem&) = delete;

    // ---- the container as a whole ----
    TSFSCompressionLevel GetCompressionLevel() const;
    void SetCompressionLevel(TSFSCompressionLevel Level);
    void SetInMemory(bool Value);
    int64_t DiskSize();
    int64_t DiskFree() const;
    // The device and inode of the container's first file as it is held
    // open: after a repair or a new password, the file that took the
    // container's place. False in memory.
    bool DiskIdentity(uint64_t& Device, uint64_t& Inode) const;
    void SaveToStream(TStream& Stream);
    void SaveToFile(const std::string& Name);
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& Name);
    bool GetEncrypted() const;

    bool IsPasswordValid(const std::string& FileName, const std::string& Password);
    bool RestorePasswordByControlAnswer(const std::string& FileName, const std::string& Answer,
                                        std::string& Password);
    bool GetControlQuestion(const std::string& FileName, std::string& Question);
    bool GetPasswordHeader(const std::string& FileName, TPasswordHeader& Header);
    void SetPasswordHeader(const std::string& FileName, const TPasswordHeader& Header);
    bool IsFileEncrypted(const std::string& FileName);
    // The container's control question.
    void PGetControlQuestion(std::string& Question) const;

    // ---- file handles ----
    int FileCreate(const std::string& FileName, const std::string& Password, const std::string& Question,
                   const std::string& Answer);
    int FileOpen(const std::string& FileName, uint16_t Mode, const std::string& Password,
                 const std::string& Question, const std::string& Answer);
    void FileClose(int Handle);
    int64_t FileRead(int Handle, void* Buffer, int64_t Count);
    int64_t FileWrite(int Handle, const void* Buffer, int64_t Count);
    // Origin 0 from the start, 1 from the position, 2 from the end. A
    // position below 0 is refused: sfsInvalidPosition, position unchanged.
    int64_t FileSeek(int Handle, int64_t Offset, int Origin);
    // Writes the access times and the free-space maps kept in memory, then
    // flushes the file.
    void FlushFileBuffers(int Handle);
    // Writes the free-space maps and header changes kept in memory.
    void FlushMaps();
    // Pages are overwritten with zeros as they are freed; this wipes the
    // free pages a file holds from before (one of an older version, where
    // a rewritten document left its old bytes behind). Raises when a page
    // cannot be written.
    void ZeroFreePages();
    // Brackets several changes that belong together (the folders of a
    // document and the document): records they add reach the directory on
    // disk with one header write at EndUpdate, which raises when it cannot
    // write it (the changes are then not on disk). Updates nest.
    void BeginUpdate();
    void EndUpdate();
    int64_t FileSetSize(int Handle, int64_t Size);
    // A file's own password is checked by 16 bits only, so about one wrong
    // password in 65536 opens it with a wrong key; what is written under
    // such a key, and the rest of each page it touches, reads as noise
    // under the right one. A key counts as confirmed when it was made here
    // with the file's header, or when the file's data shows it: the first
    // page deciphers into a compressed file's header, or the last page's
    // unused tail (at least 4 bytes, kept zero by every write) deciphers
    // into zeros. False for an unknown handle; true for a file without a
    // password of its own.
    bool FileKeyConfirmed(int Handle) const;
    int32_t FileGetAttr(const std::string& FileName);
    // The file's print from memory; empty for no such file or a folder.
    TFilePrint FilePrint(const std::string& FileName) const;
    int FileSetAttr(const std::string& FileName, int32_t Attr);
    // Dates are local DOS dates and times (date in the high 16 bits).
    int32_t FileAge(const std::string& FileName);
    int32_t FileGetDate(int Handle);
    int FileSetDate(int Handle, int32_t Age);

    // ---- names, folders and search ----
    // Any entry of the name, a folder too; and a folder search's answer,
    // which takes a file's name for a folder, so that no folder is made
    // under a name a file has.
    bool FileExists(const std::string& FileName);
    bool DirectoryExists(const std::string& Path);
    // Whether the name is a folder's (the root included), or a file's.
    bool IsFolderName(const std::string& Path);
    bool IsFileName(const std::string& Path);
    std::string GetCurrentDir() const;
    bool SetCurrentDir(const std::string& Path);
    bool PSetCurrentDir(const std::string& Path) { return SetCurrentDir(Path); }
    bool CreateDir(const std::string& Path);
    bool ForceDirectories(const std::string& Path);
    bool RemoveDir(const std::string& Path);
    bool IsFolderEmpty(const std::string& Path);
    bool DeleteFile(const std::string& FileName);
    bool RenameFile(const std::string& OldName, const std::string& NewName);
    // New contents for a file are written under a passing name beside it
    // and put in its place only once complete, so that a write cut short
    // (a full disk, an error) leaves the old contents whole and never lands
    // under the file's name. PassingName gives a free name in Name's folder;
    // PutInPlace gives Name the contents of Written (Name keeps its record:
    // name, attributes, creation time) and removes Written; when Name cannot
    // be replaced (a folder, an open file) Written is deleted and the result
    // is false.
    std::string PassingName(const std::string& Name, const std::string& Tag);
    bool PutInPlace(const std::string& Written, const std::string& Name);
    // Stores Size bytes as the whole, uncompressed contents of Name (a new
    // file when there is none, without a password of its own). The bytes go
    // to pages no record names, then one write of the record makes them the
    // file's and the old pages are given back: a write cut short leaves the
    // old contents, at worst with pages nobody owns. False when Name is a
    // folder, an open file or a name no file can have, and when the
    // container refuses (LastError; a full disk also fires OnDiskFull).
    bool WriteWholeFile(const std::string& Name, const void* Data, int64_t Size);
    // Several whole files written as one change of the container: the
    // pages of each as WriteWholeFile writes them, then the free-space maps
    // once, the records in directory order with each directory page
    // written once, and the header last; the pages of old contents are
    // given back after. A program killed on the way leaves each file with
    // its old contents or its new ones, and a new file in a folder made for
    // it only with its folder. In between, only WriteWholeFile,
    // ForceDirectories and reads may be used. EndWriteBatch is false
    // (LastError set) when the writes failed: the container is then read
    // again from the disk, whose files hold their old contents or their
    // new ones, and open handles are lost. It raises only when the
    // container cannot be read again; it is then unusable.
    void BeginWriteBatch();
    [[nodiscard]] bool EndWriteBatch();
    // The whole contents of Name as stored (a compressed file's packed
    // bytes), read as opening and reading it would (its access time
    // changes), in as few requests as its pages allow: a small file's map
    // page and data pages, written side by side, take one. False, with Data
    // undefined, for a folder, a file with a password of its own, one that
    // stores more than MaxSize bytes, one whose record its map may not back
    // (opening it decides whether that is damage), or one that cannot be
    // read (LastError); damage found in its map raises, as reading does.
    bool ReadWholeFile(const std::string& Name, int64_t MaxSize, std::vector<uint8_t>& Data);
    // The same into the memory Place gives for the file's size.
    bool ReadWholeFile(const std::string& Name, int64_t MaxSize, const std::function<uint8_t*(size_t)>& Place);
    bool CopyFile(const std::string& Source, const std::string& Target, const std::string& Password);
    bool MoveFile(const std::string& Source, const std::string& Target, const std::string& Password);
    // A search lives in the directory of the engine that began it: once the
    // engine is built again (a repair, a password change, the container
    // read again after a failed write) its searches and handles are gone,
    // and Generation() has changed.
    int FindFirst(const std::string& Mask, int Attr, TSearchRec& SearchRec);
    // The names and attributes of what FindFirst and FindNext would find,
    // in their order, read from memory alone.
    void FindNames(const std::string& Mask, int Attr, std::vector<std::pair<std::string, int32_t>>& Found) const;
    int FindNext(TSearchRec& SearchRec);
    void FindClose(TSearchRec& SearchRec);
    int DeleteFiles(const std::string& Mask, int Attr, bool Recursive);
    int DeleteFolder(const std::string& Path);

    // ---- transfers between the container and the disk ----
    // Disk paths are the system's own (UTF-8, "/" separators); container
    // names are Windows-1252. Entries whose names cannot cross, symbolic
    // links and name clashes are left out and listed in TransferProblems.
    int ImportFiles(const std::string& DiskMask, const std::string& ContainerFolder, int Attr, bool Recursive,
                    TSFSOverwriteMode OverwriteMode, bool AskPassword);
    int ImportFolder(const std::string& DiskFolder, const std::string& ContainerFolder, bool Recursive,
                     TSFSOverwriteMode OverwriteMode, bool AskPassword);
    int ExportFiles(const std::string& ContainerMask, const std::string& DiskFolder, int Attr, bool Recursive,
                    TSFSOverwriteMode OverwriteMode);
    int ExportFolder(const std::string& ContainerFolder, const std::string& DiskFolder, bool Recursive,
                     TSFSOverwriteMode OverwriteMode);

    // ---- repair ----
    // Rebuilds the container from whatever can still be read: every folder
    // and file is copied page by page into a fresh container beside it (the
    // name with "_new" appended), which then takes the container's place.
    // Log receives a line for each entry left out. Strict makes any file that
    // cannot be copied completely end the run without a change. A page the
    // disk would not read (see DiskReadErrors) ends the run too: that page
    // is not known to be damaged, and a rebuild would lose it (LastError
    // sfsReadRefused). False at once for a read-only container (Log
    // untouched), and false whenever the container was left as it was.
    bool Repair(std::string& Log, bool Strict);
    // The same with ChangePassword: the fresh container is made under the
    // given password, question and answer, and the container keeps that
    // password afterwards.
    bool InternalRepair(std::string& Log, bool Strict, bool ChangePassword, const std::string& NewPassword,
                        const std::string& Question, const std::string& Answer);
    // Filled by each repair that replaced the container: every file or
    // folder it left out, and every file it kept with damaged bytes or
    // with another size than its record named.
    std::vector<TSFSRepairLoss> RepairLosses;
    // Set by each repair that replaced the container: the disk name its
    // damaged original is kept under, beside it (the container's name and
    // ".damaged", a number after that from 2 when it is taken). A repair
    // never deletes it.
    std::string KeptOriginal;
    // True while a repair runs: its progress handler may process window
    // events, and a second repair of the same container must not start then.
    bool IsRepairing() const { return Repairing; }
    // Counts the builds of the engine over the container file.
    uint64_t Generation() const { return Generation_; }

    // ---- passwords ----
    bool ChangeEncryption(const std::string& Password, const std::string& Question, const std::string& Answer);
    bool ChangeFilesEncryption(const std::string& Mask, const std::string& OldPassword,
                               const std::string& NewPassword, const std::string& Question,
                               const std::string& Answer);

    // ---- events ----
    void DoOnProgress(double Percent);
    void DoOnFileProgress(double Percent);
    void DoOnOverwritePrompt(const std::string& ExistingName, const std::string& NewName, bool& Overwrite);
    // Whether an existing target may be replaced under Mode (asking
    // through OnOverwritePrompt when it says so).
    bool MayOverwrite(TSFSOverwriteMode Mode, const std::string& ExistingName, const std::string& NewName);
    void DoOnDiskFull();
    // The end of a folder change: a failure takes the directory's error,
    // and a full disk is announced.
    bool FolderMade(bool Made);
    // Without a handler there is no one to ask: Cancel is set.
    void DoOnPassword(const std::string& FileName, std::string& Password, bool& Cancel);

    TSFSProgressEvent OnProgress;
    TSFSFileProgressEvent OnFileProgress;
    TSFSOverwritePromptEvent OnOverwritePrompt;
    TSFSDiskFullEvent OnDiskFull;
    TSFSOnPasswordEvent OnPassword;

    // ---- state ----
    bool ReadOnly = false;
    bool Cancelled = false;
    std::string Password;
    std::string FileName;
    uint16_t Mode = 0;
    double ProgressPosition = 0;
    double ProgressTotal = 0;
    bool InMemory = false;
    std::string CurrentFileName;
    int LastError = 0;
    // Filled by each import and export: the entries left out.
    std::vector<TSFSTransferProblem> TransferProblems;
    // Set by an import or export that could not transfer an entry it
    // listed, or whose run an error ended.
    bool TransferFailed = false;
    // An export leaves out, as a failure, every file that unpacks to more:
    // a few kilobytes of a compressed file must not fill the disk.
    TReadCeiling ExportCeiling{INT64_MAX, "stored file"};

    // The engine underneath, for the repair and the tests.
    TPageFileManager& PageFile() { return *PFM; }
    TDIRManager& Directory() { return *DIR; }
    TUserFilePageMapManager& PageMaps() { return *UFM; }
    TFreeSpaceManager& FreeSpace() { return *FSM; }

private:
    struct TransferEntry;

    void BuildEngine(int PageSize, int ExtentPageCount, int64_t PartSize, const std::string& Question,
                     const std::string& Answer, uint16_t PageFileMode);
    void BuildManagers();
    void SealDirectory();
    void DestroyEngine();
    // Drops what memory holds of the container without writing it and
    // reads it again from the disk.
    void ReloadFromDisk();
    TUserFileHandle* FindHandle(int Handle) const;
    std::string ReadKey(const TDirectoryElement& Record, const TUserFileHandle& Handle) const;
    bool ConfirmFileKey(const TDirectoryElement& Record, const std::string& Key);
    bool KeyShowsInData(const TDirectoryElement& Record, const std::string& Key);
    // Whether a file may reach Size bytes: its pages must be numberable.
    bool SizeReachable(int64_t Size) const;
    // Zeroes the bytes of the page holding End from End to the page's end,
    // so that they read as zeros once the file grows over them. False with
    // LastError set when the page cannot be read or written.
    bool ClearTail(const TDirectoryElement& Record, const TUserFileHandle& Handle, int64_t End);
    // Writes a record whose pages are about to be given back.
    void WriteUnlinkedRecord(const TDirectoryElement& Record);
    bool SetRecordDate(int ItemNo, uint32_t DosDateTime, const int32_t* Attr);
    bool IsFolderItem(int ItemNo);
    void Problem(const std::string& Name, const std::string& Reason, bool Failure);

    void ListDisk(TDiskTree& Tree, const std::string& Pattern, int Attr, bool Recursive,
                  std::vector<TransferEntry>& List);
    void ImportOne(TDiskTree& Tree, const TransferEntry& Entry, TSFSOverwriteMode OverwriteMode,
                   bool AskPassword);
    // Makes the disk folder an export writes into (with its parents) and
    // opens it; false, with the problem noted, when either fails.
    bool OpenExportTarget(const std::string& DiskFolder, TDiskTree& Tree);
    int ExportFilesInto(TDiskTree& Tree, const std::string& ContainerMask, int Attr, bool Recursive,
                        TSFSOverwriteMode OverwriteMode);
    void ListContainer(const std::string& Root, const std::string& Pattern, int Attr, bool Recursive,
                       std::vector<TransferEntry>& List, int& FileCount);
    void ExportOne(TDiskTree& Tree, const std::string& Root, const TransferEntry& Entry,
                   TSFSOverwriteMode OverwriteMode);
    // Repair, step by step.
    bool PrepareRepair(std::string& Log);
    std::unique_ptr<TSingleFileSystem> CreateFreshContainer(bool ChangePassword, const std::string& NewPassword,
                                                            const std::string& Question, const std::string& Answer);
    bool CopyRecords(TSingleFileSystem& Fresh, std::string& Log, bool Strict);
    void StampFolders(TSingleFileSystem& Fresh);
    bool PutFreshInPlace(std::unique_ptr<TSingleFileSystem>& Fresh, bool KeepOld);
    void ReopenRepaired(int PageSize, bool Exclusive);
    // Repair: one directory record into the fresh container.
    void RepairRecord(TSingleFileSystem& Fresh, int ItemNo, std::vector<uint8_t>& Buffer, std::string& Log,
                      bool Strict);
    // How much of a damaged file's data a repair copied.
    enum class TRepairCopy { Whole, Damaged, Resized, Failed };
    TRepairCopy RepairFileData(TSingleFileSystem& Fresh, const TDirectoryElement& Record, int FreshItemNo,
                               std::vector<uint8_t>& Buffer, bool Strict);
    // The data pages a repair copies of a file and the size they give.
    bool RepairSourcePages(const TDirectoryElement& Record, std::vector<int32_t>& Pages, int64_t& Size,
                           bool& Damaged, bool& Resized);

    std::unique_ptr<TPageFileManager> PFM;
    std::unique_ptr<TDIRManager> DIR;
    std::unique_ptr<TFreeSpaceManager> FSM;
    std::unique_ptr<TUserFilePageMapManager> UFM;
    std::unique_ptr<TSortedPtrArray<TUserFileHandle>> Handles;
    std::vector<uint8_t> PageBuffer;
    std::vector<uint8_t> ReadImages;  // ReadWholeFile's pages read ahead
    // A batch's replaced files, whose old pages go back once it is written.
    bool Batch = false;
    std::vector<TDirectoryElement> BatchDiscards;
    int UnlinkItemNo = -1;
    uint64_t Generation_ = 0;
    int UpdateDepth = 0;
    bool Repairing = false;
    // Repair: fresh folders and the records whose attributes and times they take.
    std::vector<std::pair<int, TDirectoryElement>> FolderStamps;
    // Keys of files with their own password that were made here or shown
    // right by a file's data; a file sharing its header with one of them
    // (a copy, a re-encoded file) needs no proof of its own.
    std::vector<SecretString> ConfirmedFileKeys;
};

// ---- functions on a container file as a whole ----
bool RenameSFS(const std::string& FileName, const std::string& NewName);
bool CopySFS(const std::string& FileName, const std::string& NewName);
bool DeleteSFS(const std::string& FileName);
bool IsSFSFile(const std::string& FileName);
// Whether the two names lead to one file on disk (false when either is missing).
bool SameDiskFile(const std::string& A, const std::string& B);
// Whether Name is one of the part files of the open chain.
bool IsPartOf(TSFSHugeFile& File, const std::string& Name);
// A self-extracting file: the stub's bytes, then the container's image.
// Refused when the output is the stub or a part of the container.
void MakeSFX(const std::string& SFSFileName, const std::string& SFXStubFileName, const std::string& OutFileName);
bool IsPasswordValid(const std::string& FileName, const std::string& Password);
bool RestorePasswordByControlAnswer(const std::string& FileName, const std::string& Answer,
                                   std::string& Password);
std::string GetControlQuestion(const std::string& FileName);
bool IsSingleFileEncrypted(const std::string& FileName);
// Text between two Quote characters, each Quote inside doubled, as the
// engine's messages show names.
std::string QuotedText(const std::string& Text, char Quote);

} // namespace kavro
