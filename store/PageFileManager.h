// The container's pages: owns the physical file, keeps the 256-byte
// container header in memory, and is the only code that reads and writes
// pages. Every page carries a 32-byte header with a checksum of its data;
// in a container with a password the data is enciphered.
//
// Page input and output never raise: they return false and leave a result
// code in LastError. Bad parameters and damaged headers raise.
#pragma once

#include "base/Stream.h"
#include "store/ContainerFormat.h"
#include "store/HugeFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavro {

// Smallest page size accepted when creating a container and when reading
// one. Repair lowers it for a moment to rebuild a container with smaller
// pages, while a compaction may open containers on a thread of its own.
extern std::atomic<int> MIN_PAGE_SIZE;

// Result codes of ReadPage and WritePage.
enum : int {
    pfmDone = 0,
    pfmShortHeaderRead = -7,
    pfmShortHeaderWrite = -8,
    pfmShortDataRead = -9,
    pfmShortDataWrite = -10,
    pfmChecksumMismatch = -11,
    pfmDecodeFailed = -12,
    pfmEncodeFailed = -13,
    // The page would be enciphered under a data key nothing has confirmed
    // beyond the password header's 16-bit check (see DataKeyConfirmed).
    pfmKeyNotConfirmed = -20,
};

// The container's file is held open by another program (another login's
// Kavro, say): it is not opened, and nothing is written to it.
class EFileInUse : public EFileError {
public:
    using EFileError::EFileError;
};

// One page in memory: the page header as on disk and the page data, which
// the caller owns (AllocPageBuffer / FreePageBuffer, or a buffer of its own).
struct TFFPage : TPageHeader {
    uint8_t* pData = nullptr;
};

class TPageFileManager {
public:
    // Mode fmCreate (0xFFFF) creates the container; any other mode opens it,
    // the low two bits choosing read (0), write (1) or read-write (2) and bit
    // 0x10 exclusive sharing. partSize is used only when creating.
    TPageFileManager(const std::string& fileName, uint16_t mode, const std::string& password,
                     const std::string& question, const std::string& answer, bool inMemory, int pageSize,
                     int extentPageCount, int64_t partSize);
    ~TPageFileManager();
    TPageFileManager(const TPageFileManager&) = delete;
    TPageFileManager& operator=(const TPageFileManager&) = delete;

    int64_t PageNoToOffset(int32_t pageNo) const { return int64_t(pageNo) * Header.PageSize; }
    int GetPageDataSize() const { return Header.PageSize - kPageHeaderSize; }
    void SetInMemory(bool value);

    void LoadSFHeader();
    // Forgets the header kept in memory, pages of an open run and the last
    // page read, and reads the header again from the disk.
    void ReloadHeader();
    // Recomputes the header checksum and writes the header; nothing when read-only.
    void SaveSFHeader();

    void AllocPageBuffer(TFFPage& page);
    void FreePageBuffer(TFFPage& page);
    // dataSize < 0 means the page data size; an empty key means DataKey.
    bool ReadPage(TFFPage& page, int32_t pageNo, int dataSize, const std::string& key, bool noDecode);
    // ReadPage, taking the page after it in the same request: that page is
    // then the copy of the last read (a file's first data page usually
    // follows its map page).
    bool ReadPageAndNext(TFFPage& page, int32_t pageNo, int dataSize, const std::string& key);
    // Reads up to Count whole pages from pageNo on in one request, each as on
    // disk (header, then data); the number of whole pages read.
    int ReadPageImages(int32_t pageNo, int Count, std::vector<uint8_t>& Images);
    // Makes a page image as WritePage would write it (header, enciphered
    // data, checksum) over an image of the page read before, so that bytes
    // beyond dataSize stay as they are; false with LastError set.
    bool EncodePageImage(TFFPage& page, int dataSize, const std::string& key, uint8_t* Image);
    // Writes Count whole page images from pageNo on in one request.
    bool WritePageImages(int32_t pageNo, int Count, const uint8_t* Images);
    // One whole page image as it lies in another container of the same
    // geometry (its header, checksum and cipher text kept), joining the
    // open run as WritePage does; a run is written out once it holds a
    // megabyte, so that a copy of a whole container stays small in memory.
    bool WritePageImage(int32_t pageNo, const uint8_t* Image);
    // One page out of such an image, checked and deciphered in place as
    // ReadPage does, page.pData then pointing into the image; false with
    // LastError set.
    bool DecodePageImage(uint8_t* Image, TFFPage& page, int dataSize, const std::string& key);
    // The caller's data is never changed: enciphering works on a copy. With
    // noEncode the data is written as given (already enciphered, say) under
    // the page's encryption type.
    bool WritePage(TFFPage& page, int32_t pageNo, int dataSize, const std::string& key, bool noEncode = false);
    // Pages written one after another to neighbouring page numbers go to
    // the file in one write while a run is open (nested runs count). Each
    // page image is complete when WritePage returns true; it reaches the
    // file, in the order written, when a page that does not follow is
    // written, on a read of one of its pages or a header write, and when
    // the outermost run ends. EndWriteRun is false (LastError set) when that
    // last write fails; a failure inside the run shows there too.
    void BeginWriteRun() { ++RunDepth_; }
    bool EndWriteRun();
    // Drops the pages of an open run that have not reached the file yet.
    void DropWriteRun();
    // A page whose only change is a record the header does not count yet
    // (a directory record added while the header waits) may wait too: one
    // page is held, its image complete when HoldPage returns true, and it
    // reaches the file before the next header write (the write that makes
    // the record count), before any read or write of that page, before
    // another page is held, and when the file is flushed. A later hold of
    // the same page replaces the image, so that records added one after
    // another go out in one write. A held page that cannot be written stays
    // held: the header write after it then fails too.
    bool HoldPage(TFFPage& page, int32_t pageNo, int dataSize);
    [[nodiscard]] bool FlushHeldPage();
    // The page manager keeps a copy of the last page it read or wrote;
    // anything that changes the file behind its back must forget it.
    void ForgetLastRead() { LastReadPageNo_ = -1; }
    // Keeps an image of page pageNo just read (by ReadPageImages) as that
    // copy, so that reading the page next costs no request.
    void RememberRead(int32_t pageNo, const uint8_t* Image);
    bool EncodeBuffer(void* buffer, int size, const std::string& key, uint8_t encryptionType);
    bool DecodeBuffer(void* buffer, int size, const std::string& key, uint8_t encryptionType);

    // Lengthens the container by count pages. Without writeHeader the new
    // PageCount stays in memory (HeaderPending) for the next SaveSFHeader.
    bool AppendPages(int count, bool writeHeader = true);
    bool HeaderPending() const { return HeaderPending_; }
    // The header changed in memory and is to be written later.
    void MarkHeaderPending() { HeaderPending_ = !ReadOnly_; }
    // Makes the file reach to the end of page lastPageNo, taking the space
    // for it; false when the disk cannot give it.
    bool CoverPages(int32_t lastPageNo);
    bool RenameFile(const std::string& newName);
    bool DeleteFile();
    void FlushFileBuffers();
    void LoadFromStream(TStream& stream);
    // Bytes free where the container lives (in memory: free memory).
    int64_t DiskFree();

    // The password header tells a right password from a wrong one by 16
    // bits only, so about one wrong password in 65536 passes and yields a
    // wrong data key. A page enciphered under such a key could not be read
    // with the right password. The first directory page is what can tell:
    // under the right key it deciphers into records that make sense.
    // True when the directory has records and the first page of them reads
    // as such records under the data key.
    bool DirectoryDeciphers();
    // Whether pages may be enciphered under the data key: always without a
    // password and for a container made here; otherwise only when the
    // directory confirmed the key. A container with a password that never
    // held a record has nothing to confirm its key with, and takes no
    // enciphered page until it is made anew.
    bool DataKeyConfirmed() const { return DataKeyConfirmed_; }
    // Takes another container's password header, encrypted flag and data
    // key, with what is known of the key (a container rebuilt from it).
    void TakeDataKey(const TPageFileManager& from);

    TSFSHugeFile* SFSFile() { return SFSFile_.get(); }
    const std::string& FileName() const { return FileName_; }
    bool InMemory() const { return InMemory_; }
    bool ReadOnly() const { return ReadOnly_; }
    bool Exclusive() const { return Exclusive_; }
    const std::string& Password() const { return Password_; }

    // The container header as the other managers read and change it.
    TSFSHeader Header{};
    std::string DataKey;
    int LastError = pfmDone;

private:
    bool InternalLoadHeader(int64_t offset);
    // Derives DataKey from the password; true when the header accepts it.
    bool CheckPassword();
    void ConfirmDataKey(bool passwordAccepted);
    bool codePage(void* buffer, int size, const std::string& key, bool encipher);
    // The page cipher of DataKey when `key` is it, made on the first page
    // coded under it; null for any other key (a file's own key goes with its
    // handle, so nothing of it is kept here).
    TPageCipher* dataKeyCipher(const std::string& key);
    void forgetDataKeyCipher();

    std::unique_ptr<TSFSHugeFile> SFSFile_;
    std::string FileName_;
    bool InMemory_;
    bool ReadOnly_;
    bool Exclusive_;
    std::string Password_;
    bool DataKeyConfirmed_ = true;
    // Made for the key text kept beside it, by the hooks of that generation;
    // both wiped with it.
    std::unique_ptr<TPageCipher> DataKeyCipher_;
    SecretString DataKeyCipherKey_;
    uint64_t DataKeyCipherHooks_ = 0;
    bool HeaderPending_ = false;
    bool flushRun();
    // Flushes the run and the held page when they hold one of Count pages
    // from pageNo on.
    void flushRunOver(int32_t pageNo, int Count);
    // The page image of page for pageNo in Image from At on (resized to
    // hold it); false with LastError set.
    bool encodeInto(TFFPage& page, int dataSize, const std::string& key, bool noEncode, std::vector<uint8_t>& Image,
                    size_t At);
    int64_t writeAt(int32_t pageNo, const uint8_t* Data, int64_t Count);
    int32_t HeldPageNo_ = -1;
    std::vector<uint8_t> held_;  // the held page's image
    int RunDepth_ = 0;
    int32_t RunFirst_ = -1;     // first page of the pending run
    int RunPages_ = 0;
    bool RunFailed_ = false;    // a write of the run failed; reported at its end
    int RunError_ = pfmDone;
    std::vector<uint8_t> run_;  // the pending pages' images
    std::vector<uint8_t> io_;  // one page image for a single read or write
    int32_t LastReadPageNo_ = -1;
    std::vector<uint8_t> lastRead_;  // its image as it is in the file
};

// A page with a data buffer of the container's page data size, freed with it.
struct TPageBuffer {
    TPageFileManager& pfm;
    TFFPage page{};
    explicit TPageBuffer(TPageFileManager& m) : pfm(m) { pfm.AllocPageBuffer(page); }
    ~TPageBuffer() { pfm.FreePageBuffer(page); }
    TPageBuffer(const TPageBuffer&) = delete;
    TPageBuffer& operator=(const TPageBuffer&) = delete;
};

} // namespace kavro
