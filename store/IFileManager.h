// The file layer: the program's one door to stored files.
//
// A file layer works on one store at a time: a container file opened as a
// single-file system, or a folder on disk, or nothing. Every operation uses
// the container when one is open and the disk otherwise, does nothing without
// a store, and never lets an exception out: every operation answers with a
// TIFileMessage (status and, for a failure, why in the user's words); only
// the questions (FileExists, DirExists) and the search answer with a yes or
// a no. Paths are UTF-16 here and
// Windows-1252 inside the container; a name with no Windows-1252 form is
// refused.
//
// Store paths separate their names with "\" or "/". On disk they are taken
// under the working folder and may not climb out of it. The disk paths the
// program hands over (a container file, the working folder, the source or
// target of a transfer, a store path while the working folder is "") are the
// system's own, and names found on disk are joined as they are: there a
// backslash is a character of a name, never a separator.
#pragma once

#include "store/ReadCeilings.h"
#include "store/ChangeJournal.h"
#include "store/SearchRec.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavro {

class TMemoryStream;
class TSingleFileSystem;

// Statuses of a TIFileMessage. There is no 4.
enum : uint8_t {
    fmsNone = 0,           // nothing done: there is no store
    fmsDone = 1,
    fmsFailed = 2,         // the text says why
    fmsNotFound = 3,       // Load or a delete found no such file or folder
    fmsSourceNotFound = 5, // ExportFile / ExportFolder found no source
};

// The text of a reservation that failed for no reason the file layer knows.
inline constexpr char kReserveFailed[] = "Failed to reserve a file";

// The one answer of the file layer's operations. A failure says why in its
// text, in the user's words: the disk is full, the file is read-only or was
// moved or deleted, there is no permission, the file is damaged, a name
// cannot be stored. An exception inside the store becomes a failure with
// its reason here, at the door, never a silent nothing.
struct [[nodiscard]] TIFileMessage {
    uint8_t Status = fmsNone;
    QString Text;

    bool Done() const { return Status == fmsDone; }
};

// One entry of a folder listing of the working store, in the container or
// on disk. The listing itself is kept behind the record between FindFirst and
// FindClose. No "." or ".." entries are listed. A container listing goes on
// when the container is rebuilt meanwhile (a load of one of its files found
// damage and repaired it): it is begun again on the rebuilt container and
// gives what it has not given yet.
struct TIFileSearchRec {
    QString Name;
    int32_t Size = 0; // low 32 bits of the size
    int32_t Attr = 0; // read-only 1, hidden 2, system 4, folder 16, archive 32
    int32_t Time = 0; // last write as a local DOS date and time

    struct DiskListing;
    struct ContainerListing;
    TSearchRec Container;
    std::shared_ptr<ContainerListing> Listed;
    std::shared_ptr<DiskListing> Disk;
};

class TIFileManager;

// A file or folder a repair could not keep as it was: its store path and,
// in plain words, what became of it.
struct TIRepairLoss {
    QString Path;
    QString Reason;
};

// Shows a container repair while it runs (a progress window in the program, a
// script in tests), so that the store itself never shows a window.
class TIRepairObserver {
public:
    virtual ~TIRepairObserver() = default;
    virtual void RepairStarted() = 0;
    // PercentDone 0 to 100; returning true stops the repair at the next
    // record, leaving the damaged container as it was.
    virtual bool RepairProgress(double PercentDone) = 0;
    virtual void RepairFinished() = 0;
    // After a repair that rebuilt the container, once Files works on the
    // rebuilt container again (it may be read to name what was lost): what
    // could not be kept as it was (perhaps nothing), and the disk path of
    // the damaged original, which the repair kept beside the container.
    virtual void RepairLosses(TIFileManager& Files, const std::vector<TIRepairLoss>& Losses,
                              const QString& KeptOriginal)
    {
        (void)Files;
        (void)Losses;
        (void)KeptOriginal;
    }
};

// Makes the observer of one repair: the program installs one that makes its
// progress window, so that every file layer shows its repairs.
using TRepairObserverFactory = std::function<std::unique_ptr<TIRepairObserver>()>;

// Rebuilds a damaged container in place; true when the rebuilt container took
// the damaged one's place. The log receives the repair's lines. Without one
// set, the container's own Repair runs.
using TRepairFunction = std::function<bool(TSingleFileSystem& Sfs, std::string& Log, bool Strict)>;

// Why SetWorkingSFS opened no container, for a caller that words it itself.
enum class TContainerOpenFailure : uint8_t {
    None,
    InUse,       // another program holds the file open: it is left as it is
    Unreadable,  // the disk would not read it: a read error, not damage
    Other,       // damaged, not a container, no permission, ...
};

// Source of the numbers in fresh names: each call gives a value below 2^31.
using TRandomSource = std::function<uint32_t()>;

class TIFileManager {
public:
    // No store; the shared random generator is reseeded from the clock.
    TIFileManager();
    ~TIFileManager();
    TIFileManager(const TIFileManager&) = delete;
    TIFileManager& operator=(const TIFileManager&) = delete;

    // ---- The working store ----

    // The folder with its trailing separator, "" for disk paths used as they
    // are given, or "-" for no store.
    const QString& WorkingDir() const { return FWorkingDir; }
    // Closes any container; "" is kept as it is, any other folder gets a
    // trailing separator.
    void SetWorkingDir(const QString& Folder);
    // The container's file name as it was given; "" when none is open.
    QString GetWorkingSFS() const;
    // Closes any container, then opens File (creating it when it does not
    // exist) as the working store. "" switches to disk paths used as given.
    // A container that cannot be opened leaves the file layer with no store:
    // fmsFailed with the reason. Otherwise fmsDone. With "" the result is the
    // close's: fmsFailed, naming the container and why, when its last writes
    // (access times, space given back) could not be made; what it held is
    // as it was saved.
    TIFileMessage SetWorkingSFS(const QString& File);
    // Why the last SetWorkingSFS of a file opened no container; None after
    // one that did.
    TContainerOpenFailure OpenFailure() const { return FOpenFailure; }
    // Starts opening the container File on a worker thread, so that reading
    // its directory overlaps whatever the program does before it asks for
    // the container: the first SetWorkingSFS(File) waits for it and takes the
    // opened container when the file is still the one opened. An opening that
    // failed, or a file changed since, is opened again as usual, so every
    // failure reads as it always does.
    static void BeginOpening(const QString& File);
    // Closes a container begun by BeginOpening that nothing took.
    static void ForgetOpening();
    // The open container, for the repair road and tests; null when none.
    TSingleFileSystem* Container() const { return FSFS.get(); }

    // ---- Documents and transfers (the trailing flags have no effect) ----

    // A container file that no longer stands at its name (moved or
    // deleted) or that the user made read-only is not written: its save
    // fails at once, saying so.
    TIFileMessage Save(TMemoryStream& Stream, const QString& Path, bool Flag = false);
    // Saves several documents (path, contents) as one change of the
    // container: each is written with the folders it needs before the
    // directory names any of them, each directory page that changes is
    // written once, and a program killed on the way leaves each document
    // with its old contents or its new ones. fmsDone when every one was
    // saved; otherwise fmsFailed, the text naming the document that failed
    // (the first, when the change as a whole could not be written) and why,
    // as "<path>: <why>", and each then holds its old contents or its new
    // ones. A website file
    // moved away or made read-only takes none of them. Without a container,
    // or in one that compresses new files, each is saved in turn.
    TIFileMessage SaveAll(const QList<QPair<QString, QByteArray>>& Documents);
    // Loads under this file layer's read ceiling (see SetReadCeiling). A
    // container that fails while the file is read is repaired at once, and
    // the file is then read from the repaired container: the result is
    // what that read gives.
    TIFileMessage Load(TMemoryStream& Stream, const QString& Path, bool Flag = false);
    // Loads a file that may hold at most Ceiling.Bytes once unpacked (a
    // compressed stored file is unpacked block by block). A larger one is
    // refused before it is read: fmsFailed, the text naming the file, what
    // it was read as and the ceiling, and the stream untouched. Nothing is
    // allocated beyond what the file's bytes have given.
    TIFileMessage Load(TMemoryStream& Stream, const QString& Path, const TReadCeiling& Ceiling);
    // The same into bytes: a document read whole goes there without a copy.
    TIFileMessage Load(QByteArray& Bytes, const QString& Path, const TReadCeiling& Ceiling);
    TIFileMessage ExportFile(const QString& StorePath, const QString& DiskTarget, bool Flag = false);
    TIFileMessage ExportFolder(const QString& StoreFolder, const QString& DiskFolder, bool Flag = false);
    TIFileMessage ImportFile(const QString& DiskFile, const QString& StorePath, bool Flag = false);
    TIFileMessage ImportFolder(const QString& DiskFolder, const QString& StoreFolder, bool Flag = false);
    TIFileMessage Rename(const QString& OldPath, const QString& NewPath);
    TIFileMessage CreateDir(const QString& Path);
    bool DirExists(const QString& Path);
    bool FileExists(const QString& Path);
    TIFileMessage CopyFile(const QString& Source, const QString& Target, bool Flag = false);
    TIFileMessage CopyDir(const QString& Source, const QString& Target, bool Flag = false);
    // fmsDone once the folder or file is gone, fmsNotFound when there was
    // none, fmsFailed with why when it could not go (a folder stays
    // whole when the container refused a write).
    TIFileMessage DeleteDir(const QString& Path, bool Recursive);
    TIFileMessage DeleteFile(const QString& Path);

    // The ceiling of the reads that name none: Load without one, and each
    // file that ExportFile or ExportFolder writes out of a container (a
    // larger one is left out and the export fails, naming it).
    // readceiling::kAnyStoredFile until set.
    void SetReadCeiling(const TReadCeiling& Ceiling) { FCeiling = Ceiling; }
    const TReadCeiling& ReadCeiling() const { return FCeiling; }

    // ---- Search ----

    // 0 when an entry was found.
    int FindFirst(const QString& Mask, int32_t AttrMask, TIFileSearchRec& Rec);
    int FindNext(TIFileSearchRec& Rec);
    void FindClose(TIFileSearchRec& Rec);
    // Prefix + name of every folder matching Mask (the list is cleared first).
    void FindFolders(const QString& Mask, const QString& Prefix, QStringList& List);

    // ---- Fresh names ----

    // Creates the empty file Prefix + n + Suffix with a free random n below
    // Range (widened after repeated clashes); fmsDone with n as the text.
    TIFileMessage ReserveFile(const QString& Prefix, const QString& Suffix, int32_t Range);
    // Creates the folder Prefix + n likewise.
    TIFileMessage ReserveDir(const QString& Prefix, int32_t Range);

    // ---- Space ----

    // Whether closing the container (switching the store, or the end of the
    // file layer) gives back the space its deleted and rewritten documents
    // left, when that is worth it (see WorthCompacting): the closed file is
    // then compacted on a thread of its own, and opened again only once that
    // is over (opening it stops the compaction). Off until set.
    void SetCompactOnClose(bool On) { FCompactOnClose = On; }
    // Waits for every compaction a close began: the program's last step.
    static void FinishCompactions();
    // Overwrites every free page of the container with zeros. Pages are
    // wiped as they are freed; those a file of an older version freed were
    // not, and may still hold what a document held before it was rewritten
    // (a password since moved out of the file). fmsDone, or fmsFailed with
    // why; fmsNone without a container.
    TIFileMessage ZeroFreePages();

    // ---- Changes ----

    // For a reader that keeps what it derived from stored documents between
    // calls: a mark of this moment, and the store paths changed through this
    // file layer since a mark (a folder stands for everything in it). False
    // when they cannot be told: another store was opened, a repair ran, more
    // changes were made than are kept, or the store is a disk folder, which
    // others may change too. Changes made on Container() directly are not
    // seen.
    TChangeMark ChangeMark() const { return FJournal.Mark(); }
    bool ChangedSince(const TChangeMark& Mark, QStringList& Paths) const;
    // For a reader that keeps such things across openings of the store: the
    // print of each document (see TFilePrint), from memory. False when the
    // store cannot vouch for them: no container (a disk folder, which
    // others may change as they like).
    bool Prints(const QStringList& Paths, std::vector<TFilePrint>& Prints) const;

    // ---- Seams ----

    void SetRandomSource(TRandomSource Source) { FRandom = std::move(Source); }
    // The observer of this file layer's repairs; without one, each repair
    // gets one from the process-wide factory, when one is installed.
    void SetRepairObserver(TIRepairObserver* Observer) { FRepairObserver = Observer; }
    static void SetRepairObserverFactory(TRepairObserverFactory Factory);
    void SetRepairFunction(TRepairFunction Repair) { FRepair = std::move(Repair); }

private:
    bool HasStore() const { return FSFS || FWorkingDir != QStringLiteral("-"); }
    TIFileMessage CloseContainer();
    QString DiskPath(const QString& Path) const;
    uint32_t Draw(uint32_t Range);
    // Hands out a free number n below Range (widened after repeated clashes)
    // once Make has made what NameOf(n) names; Taken tells a name in use.
    TIFileMessage Reserve(int32_t Range, const std::function<QString(uint32_t)>& NameOf,
                          const std::function<bool(const QString&)>& Taken,
                          const std::function<bool(const QString&)>& Make);
    // Asks the container or the disk about Path; a refused name, a path
    // outside the working folder, no store or any failure is a no.
    template <typename InContainer, typename OnDisk>
    bool Answer(const QString& Path, InContainer AskContainer, OnDisk AskDisk);
    TIFileMessage LoadOnce(TMemoryStream& Stream, const QString& Path, const TReadCeiling& Ceiling, bool* Repaired);
    // True when the repair rebuilt the container.
    bool RepairContainer();
    // Why the working container must not be written now: it no longer
    // stands at its name, or it was made read-only. Empty when it may be.
    QString RefusedWrite() const;
    // Why a write into the working store failed, as the user is told: the
    // disk-full event or a look at the file and its disk first, then the
    // engine's failure. DiskFile is the file written on disk (the container
    // or a file under the working folder), Needed what the write wanted.
    QString WriteFailure(const std::exception* Error, const QString& DiskFile, int64_t Needed) const;
    // The door every operation goes through: whatever the store throws
    // while Body runs becomes fmsFailed with why, in the user's words
    // (WhyFailed), naming Path where the store gives no better reason;
    // Writing: whether the operation writes the store.
    template <typename Body>
    TIFileMessage AtDoor(const QString& Path, bool Writing, Body&& Run);
    QString WhyFailed(const std::exception* Error, const QString& Path, bool Writing) const;
    // Reads a plain document of the container whole into the memory Place
    // gives; false when it must go through a stream (see Load).
    bool LoadWhole(const std::string& Name, const TReadCeiling& Ceiling, const std::function<uint8_t*(size_t)>& Place);

    QString FWorkingDir = QStringLiteral("-");
    std::unique_ptr<TSingleFileSystem> FSFS;
    QString FSFSName;
    // The container file's full disk path: what stands there must be the
    // file the container holds open (see RefusedWrite).
    std::string FSFSPath;
    TContainerOpenFailure FOpenFailure = TContainerOpenFailure::None;
    // The container reported a full disk since the write began.
    bool FDiskFull = false;
    // DiskReadErrors() when the write began.
    uint64_t FReadErrors = 0;
    TRandomSource FRandom;
    TIRepairObserver* FRepairObserver = nullptr;
    TRepairFunction FRepair;
    bool FRepairing = false;
    TChangeJournal FJournal;
    TReadCeiling FCeiling = readceiling::kAnyStoredFile;
    bool FCompactOnClose = false;
    static TIFileMessage RefusedWhileRepairing();
};

} // namespace kavro
