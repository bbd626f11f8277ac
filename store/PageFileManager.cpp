#include "store/PageFileManager.h"

#include "crypto/SecureMemory.h"

#include "crypto/Crc16.h"
#include "store/DirectoryElement.h"
#include "store/PageProtection.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kavro {

std::atomic<int> MIN_PAGE_SIZE = 2048;

namespace {

const char* const kHeaderCorrupted = "TSingleFileSystem.LoadHeader - Invalid SFS file, header is corrupted.";

uint32_t headerChecksum(const TSFSHeader& h)
{
    return CountCRC(reinterpret_cast<const uint8_t*>(&h) + kHeaderChecksumStart,
                    kContainerHeaderSize - kHeaderChecksumStart, crcXor32);
}

// The geometry and counts of a header read from a file, checked before any
// other part of the engine divides by them or sizes buffers after them.
// Everything the engine itself writes passes: the free-space maps must tile
// the pages exactly, and every map page lies inside the container, because
// map pages are never freed and a container is never cut below its last
// page in use.
bool geometryValid(const TSFSHeader& h, int64_t logicalSize)
{
    if (h.PageSize < MIN_PAGE_SIZE || h.PageSize > kMaxStoredPageSize)
        return false;
    if (h.ExtentPageCount < kMinStoredExtentPageCount || h.FirstExtentPageNo != 1 || h.PageCount < 1)
        return false;
    if (h.GAMPageCount < 0 || h.PFSPageCount < 0 || h.DIRPageCount < 0 || h.DIRItemCount < 0)
        return false;

    const int64_t pageSize = h.PageSize;
    const int64_t extent = h.ExtentPageCount;
    const int64_t mapBits = 8 * (pageSize - kPageHeaderSize);
    const int64_t pfsBytes = (mapBits - mapBits % extent) / 8;
    // A PFS page covers whole extents, and a GAM page whole PFS spans.
    if ((8 * pfsBytes) % extent != 0)
        return false;
    const int64_t extentsPerPFS = 8 * pfsBytes / extent;
    if (extentsPerPFS < 1)
        return false;
    const int64_t extentsPerGAM = 8 * ((mapBits - mapBits % extentsPerPFS) / 8);
    if (extentsPerGAM < extentsPerPFS || extentsPerGAM % extentsPerPFS != 0)
        return false;

    auto insideContainer = [&](int64_t pageNo) {
        return pageNo < h.PageCount && pageNo * pageSize < logicalSize;
    };
    if (h.GAMPageCount > h.PFSPageCount)
        return false;
    if (h.PFSPageCount > 0 && !insideContainer(1 + (h.PFSPageCount - 1) * extentsPerPFS * extent))
        return false;
    if (h.GAMPageCount > 0 && !insideContainer(3 + (h.GAMPageCount - 1) * extentsPerGAM * extent))
        return false;

    const int64_t recordsPerPage = (pageSize - kPageHeaderSize) / kDirectoryRecordSize;
    if (h.DIRPageCount == 0)
        return h.FirstDIRPageNo == 0 && h.DIRItemCount == 0;
    return h.DIRPageCount < h.PageCount && h.FirstDIRPageNo >= 1 && h.FirstDIRPageNo < h.PageCount &&
           h.DIRItemCount <= h.DIRPageCount * recordsPerPage;
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Raises why the first file of a container could not be opened: a file
// that can't be had (no permission, a read-only volume, held by another
// program) is no damaged file, and the user's remedy differs.
[[noreturn]] void refuseOpen(const std::string& fileName, bool readOnly, bool exclusive)
{
    const std::string file = "File " + nameOf(fileName) + " ";
    const int fd = ::open(fileName.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw Exception(file + (readOnly ? "cannot be opened: " : "cannot be opened for writing: ") +
                        std::strerror(error) + ".");
    }
    const bool held = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (held)
        throw EFileInUse(file + "is in use by another program.");
    throw Exception(file + "has corrupted header.");
}

void checkParameters(int pageSize, int extentPageCount)
{
    if (pageSize < MIN_PAGE_SIZE)
        throw Exception("TPageFileManager.Create - page size should be >= " + std::to_string(MIN_PAGE_SIZE.load()) +
                        "bytes .");
    if (extentPageCount <= 0)
        throw Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
}

} // namespace

TPageFileManager::TPageFileManager(const std::string& fileName, uint16_t mode, const std::string& password,
                                   const std::string& question, const std::string& answer, bool inMemory,
                                   int pageSize, int extentPageCount, int64_t partSize)
    : FileName_(fileName), InMemory_(inMemory), ReadOnly_((mode & 3) == 0), Exclusive_((mode & 0x10) != 0),
      Password_(password)
{
    checkParameters(pageSize, extentPageCount);
    if (mode == fmCreate) {
        const TPageProtection& protection = PageProtection();
        if (!password.empty() && (!protection.CreatePasswordHeader || !protection.CheckPassword))
            throw Exception("TPageFileManager.Create - password protection is not available.");
        // A container that could not be opened again is refused before any
        // file is made: the geometry must pass the checks every open makes.
        TSFSHeader planned{};
        planned.PageSize = pageSize;
        planned.ExtentPageCount = extentPageCount;
        planned.FirstExtentPageNo = 1;
        planned.PageCount = 1;
        if (!geometryValid(planned, kContainerHeaderSize))
            throw Exception("TPageFileManager.Create - page size " + std::to_string(pageSize) +
                            " and extent page count " + std::to_string(extentPageCount) +
                            " do not make a container that can be opened.");
        SFSFile_ = std::make_unique<TSFSHugeFile>(fileName, ReadOnly_, Exclusive_, inMemory, partSize);
        if (!SFSFile_->Open(true, false))
            throw EFileError("Cannot create file \"" + fileName + "\".");
        std::memcpy(Header.Signature, kContainerSignature, sizeof kContainerSignature);
        Header.Version = kContainerVersion;
        Header.PageSize = pageSize;
        Header.ExtentPageCount = extentPageCount;
        Header.FirstExtentPageNo = 1;
        Header.PageCount = 1;
        if (!password.empty()) {
            Header.Encrypted = 1;
            protection.CreatePasswordHeader(Header.PasswordHeader, password, question, answer);
        }
        SaveSFHeader();
        // The verdict is not wanted here: the key was made here with the
        // header, so it is the right one.
        if (Header.Encrypted)
            CheckPassword();
        DataKeyConfirmed_ = true;
        return;
    }

    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw Exception("File '" + fileName + "' not found");
    SFSFile_ = std::make_unique<TSFSHugeFile>(fileName, ReadOnly_, Exclusive_, inMemory, -1);
    if (!SFSFile_->Open(false, true)) {
        SFSFile_.reset();
        refuseOpen(fileName, ReadOnly_, Exclusive_);
    }
    LoadSFHeader();
    ConfirmDataKey(Header.Encrypted && CheckPassword());
}

TPageFileManager::~TPageFileManager()
{
    // The data key and the password leave no copy in freed memory.
    SecureWipe(DataKey.data(), DataKey.size());
    SecureWipe(Password_.data(), Password_.size());
}

bool TPageFileManager::CheckPassword()
{
    forgetDataKeyCipher();
    const TPageProtection& protection = PageProtection();
    return protection.CheckPassword && protection.CheckPassword(Header.PasswordHeader, Password_, DataKey);
}

void TPageFileManager::ConfirmDataKey(bool passwordAccepted)
{
    DataKeyConfirmed_ = !Header.Encrypted || (passwordAccepted && DirectoryDeciphers());
}

void TPageFileManager::TakeDataKey(const TPageFileManager& from)
{
    Header.PasswordHeader = from.Header.PasswordHeader;
    Header.Encrypted = from.Header.Encrypted;
    forgetDataKeyCipher();
    DataKey = from.DataKey;
    DataKeyConfirmed_ = from.DataKeyConfirmed_;
}

TPageCipher* TPageFileManager::dataKeyCipher(const std::string& key)
{
    const TPageProtection& protection = PageProtection();
    if (key.empty() || key != DataKey || !protection.PrepareKey)
        return nullptr;
    if (!DataKeyCipher_ || DataKeyCipherHooks_ != PageProtectionGeneration() || DataKeyCipherKey_ != key) {
        forgetDataKeyCipher();
        DataKeyCipher_ = protection.PrepareKey(key);
        DataKeyCipherKey_.assign(key.data(), key.size());
        DataKeyCipherHooks_ = PageProtectionGeneration();
    }
    return DataKeyCipher_.get();
}

void TPageFileManager::forgetDataKeyCipher()
{
    DataKeyCipher_.reset();
    DataKeyCipherKey_.clear();
}

bool TPageFileManager::DirectoryDeciphers()
{
    const TSFSHeader& h = Header;
    if (h.DIRPageCount <= 0 || h.DIRItemCount <= 0)
        return false;
    const int perPage = GetPageDataSize() / int(sizeof(TDirectoryElement));
    std::vector<uint8_t> data(size_t(GetPageDataSize()), 0);
    TFFPage page{};
    page.pData = data.data();
    bool sane = ReadPage(page, h.FirstDIRPageNo, perPage * int(sizeof(TDirectoryElement)), "", false);
    // Flags 0 or 1, reserved bytes zero, a terminated name, a parent inside
    // the directory: a wrong key leaves a first record that passes all of
    // these far more rarely than once in 2^50.
    for (int i = 0; sane && i < perPage && i < h.DIRItemCount; ++i) {
        TDirectoryElement rec;
        std::memcpy(&rec, data.data() + size_t(i) * sizeof rec, sizeof rec);
        sane = rec.IsDirectory <= 1 && rec.Deleted <= 1 && rec.Encrypted <= 1 && rec.Reserved2 == 0 &&
               std::memchr(rec.Name, 0, sizeof rec.Name) != nullptr && rec.ParentItemNo >= -1 &&
               rec.ParentItemNo < h.DIRItemCount && rec.Size >= 0;
    }
    SecureWipe(data.data(), data.size());
    LastError = pfmDone;
    return sane;
}

void TPageFileManager::SetInMemory(bool value)
{
    if (!FlushHeldPage())
        throw EWriteError("TPageFileManager.SetInMemory - the held page cannot be written.");
    ForgetLastRead();
    SFSFile_->SetInMemory(value);
    InMemory_ = value;
}

bool TPageFileManager::InternalLoadHeader(int64_t offset)
{
    TSFSHeader h;
    try {
        if (offset > SFSFile_->GetSize())
            return false;
        SFSFile_->Seek(soFromBeginning, offset);
        if (SFSFile_->Read(&h, kContainerHeaderSize) != kContainerHeaderSize)
            return false;
    } catch (const Exception&) {
        return false;
    }
    if (std::memcmp(h.Signature, kContainerSignature, sizeof kContainerSignature) != 0 ||
        h.HeaderChecksum != headerChecksum(h) || !geometryValid(h, SFSFile_->GetSize()))
        return false;
    Header = h;
    return true;
}

void TPageFileManager::LoadSFHeader()
{
    if (!InternalLoadHeader(0))
        throw Exception(kHeaderCorrupted);
}

void TPageFileManager::ReloadHeader()
{
    run_.clear();
    RunPages_ = 0;
    RunFirst_ = -1;
    RunDepth_ = 0;
    RunFailed_ = false;
    RunError_ = pfmDone;
    // The header on disk does not count the held page's new record.
    HeldPageNo_ = -1;
    ForgetLastRead();
    HeaderPending_ = false;
    LoadSFHeader();
}

void TPageFileManager::SaveSFHeader()
{
    if (ReadOnly_)
        return;
    flushRun();
    // The header may count a record of the held page: the page goes first.
    if (!FlushHeldPage())
        throw EWriteError("TPageFileManager.SaveSFHeader - the held page cannot be written.");
    Header.HeaderChecksum = headerChecksum(Header);
    SFSFile_->Seek(soFromBeginning, 0);
    SFSFile_->WriteBuffer(&Header, kContainerHeaderSize);
    HeaderPending_ = false;
}

void TPageFileManager::AllocPageBuffer(TFFPage& page)
{
    page.NextPageNo = -1;
    page.EncryptionType = etNone;
    page.ChecksumType = crcXor32;
    page.pData = new uint8_t[size_t(GetPageDataSize())]();
}

void TPageFileManager::FreePageBuffer(TFFPage& page)
{
    delete[] page.pData;
    page.pData = nullptr;
}

bool TPageFileManager::ReadPage(TFFPage& page, int32_t pageNo, int dataSize, const std::string& key, bool noDecode)
{
    flushRunOver(pageNo, 1);
    LastError = pfmDone;
    const std::string& pageKey = key.empty() ? DataKey : key;
    if (dataSize < 0)
        dataSize = GetPageDataSize();
    TPageHeader& header = page;
    SFSFile_->Seek(soFromBeginning, PageNoToOffset(pageNo));
    if (dataSize > 0 && !page.pData) {
        if (SFSFile_->Read(&header, kPageHeaderSize) != kPageHeaderSize) {
            LastError = pfmShortHeaderRead;
            return false;
        }
        throw Exception("TPageFileManager.ReadPage - pData is nil.");
    }
    // Header and data in one read. A page read again straight after it was
    // read or written (the first page of a document: its header is looked
    // at, then it is read with the rest) comes from the image kept of it.
    // The image read becomes the one kept by trading buffers: a page costs
    // the read and one copy into the caller's buffer, as near a bare read
    // as the checksum allows.
    const int64_t total = kPageHeaderSize + int64_t(dataSize);
    const uint8_t* image = lastRead_.data();
    int64_t got = total;
    if (pageNo != LastReadPageNo_ || int64_t(lastRead_.size()) < total) {
        io_.resize(size_t(total));
        got = SFSFile_->Read(io_.data(), total);
        image = io_.data();
        if (got == total && dataSize > 0) {
            io_.swap(lastRead_);
            LastReadPageNo_ = pageNo;
        }
    }
    if (got < kPageHeaderSize) {
        LastError = pfmShortHeaderRead;
        return false;
    }
    std::memcpy(&header, image, kPageHeaderSize);
    if (dataSize == 0)
        return true;
    std::memcpy(page.pData, image + kPageHeaderSize, size_t(got - kPageHeaderSize));
    if (got < total) {
        LastError = pfmShortDataRead;
        return false;
    }
    if (!CheckCRC(page.pData, size_t(dataSize), page.ChecksumType, page.Checksum)) {
        LastError = pfmChecksumMismatch;
        return false;
    }
    if (!noDecode && !DecodeBuffer(page.pData, dataSize, pageKey, page.EncryptionType)) {
        LastError = pfmDecodeFailed;
        return false;
    }
    return true;
}

bool TPageFileManager::ReadPageAndNext(TFFPage& page, int32_t pageNo, int dataSize, const std::string& key)
{
    if (dataSize < 0)
        dataSize = GetPageDataSize();
    if (pageNo == LastReadPageNo_ || !page.pData || dataSize <= 0 || int64_t(pageNo) + 1 >= Header.PageCount)
        return ReadPage(page, pageNo, dataSize, key, false);
    std::vector<uint8_t> images;
    if (ReadPageImages(pageNo, 2, images) < 2)
        return ReadPage(page, pageNo, dataSize, key, false);
    const size_t pageSize = size_t(Header.PageSize);
    lastRead_.assign(images.begin() + ptrdiff_t(pageSize), images.end());
    LastReadPageNo_ = pageNo + 1;
    uint8_t* const data = page.pData;
    const bool decoded = DecodePageImage(images.data(), page, dataSize, key);
    std::memcpy(data, page.pData, size_t(dataSize));
    page.pData = data;
    return decoded;
}

int TPageFileManager::ReadPageImages(int32_t pageNo, int Count, std::vector<uint8_t>& Images)
{
    flushRunOver(pageNo, Count);
    LastError = pfmDone;
    const int64_t pageSize = Header.PageSize;
    Images.resize(size_t(int64_t(std::max(Count, 0)) * pageSize));
    if (Count <= 0)
        return 0;
    SFSFile_->Seek(soFromBeginning, PageNoToOffset(pageNo));
    const int64_t got = SFSFile_->Read(Images.data(), int64_t(Images.size()));
    if (got < pageSize)
        LastError = got < kPageHeaderSize ? pfmShortHeaderRead : pfmShortDataRead;
    return int(got / pageSize);
}

void TPageFileManager::RememberRead(int32_t pageNo, const uint8_t* Image)
{
    lastRead_.assign(Image, Image + Header.PageSize);
    LastReadPageNo_ = pageNo;
}

bool TPageFileManager::EncodePageImage(TFFPage& page, int dataSize, const std::string& key, uint8_t* Image)
{
    LastError = pfmDone;
    if (dataSize < 0)
        dataSize = GetPageDataSize();
    if (page.EncryptionType != etNone && key.empty() && !DataKeyConfirmed_) {
        LastError = pfmKeyNotConfirmed;
        return false;
    }
    uint8_t* data = Image + kPageHeaderSize;
    if (data != page.pData)
        std::memmove(data, page.pData, size_t(dataSize));
    if (!EncodeBuffer(data, dataSize, key.empty() ? DataKey : key, page.EncryptionType)) {
        LastError = pfmEncodeFailed;
        return false;
    }
    page.Checksum = CountCRC(data, size_t(dataSize), page.ChecksumType);
    const TPageHeader& header = page;
    std::memcpy(Image, &header, kPageHeaderSize);
    return true;
}

bool TPageFileManager::WritePageImages(int32_t pageNo, int Count, const uint8_t* Images)
{
    ForgetLastRead();
    LastError = pfmDone;
    if (!flushRun())
        return false;
    if (HeldPageNo_ >= pageNo && int64_t(HeldPageNo_) < int64_t(pageNo) + Count && !FlushHeldPage())
        return false;
    const int64_t total = int64_t(Count) * Header.PageSize;
    SFSFile_->Seek(soFromBeginning, PageNoToOffset(pageNo));
    int64_t written = 0;
    try {
        written = SFSFile_->Write(Images, total);
    } catch (const Exception&) {
        written = 0;
    }
    if (written < total) {
        LastError = written % Header.PageSize < kPageHeaderSize ? pfmShortHeaderWrite : pfmShortDataWrite;
        return false;
    }
    return true;
}

bool TPageFileManager::WritePageImage(int32_t pageNo, const uint8_t* Image)
{
    constexpr size_t kLongestRun = size_t(1) << 20;
    if (RunDepth_ == 0)
        return WritePageImages(pageNo, 1, Image);
    ForgetLastRead();
    LastError = pfmDone;
    if (pageNo == HeldPageNo_ && !FlushHeldPage())
        return false;
    if (RunPages_ > 0 && (pageNo != RunFirst_ + RunPages_ || run_.size() >= kLongestRun) && !flushRun())
        return false;
    if (RunPages_ == 0)
        RunFirst_ = pageNo;
    run_.insert(run_.end(), Image, Image + Header.PageSize);
    ++RunPages_;
    return true;
}

bool TPageFileManager::DecodePageImage(uint8_t* Image, TFFPage& page, int dataSize, const std::string& key)
{
    LastError = pfmDone;
    if (dataSize < 0)
        dataSize = GetPageDataSize();
    TPageHeader& header = page;
    std::memcpy(&header, Image, kPageHeaderSize);
    page.pData = Image + kPageHeaderSize;
    if (dataSize == 0)
        return true;
    if (!CheckCRC(page.pData, size_t(dataSize), page.ChecksumType, page.Checksum)) {
        LastError = pfmChecksumMismatch;
        return false;
    }
    if (!DecodeBuffer(page.pData, dataSize, key.empty() ? DataKey : key, page.EncryptionType)) {
        LastError = pfmDecodeFailed;
        return false;
    }
    return true;
}

bool TPageFileManager::encodeInto(TFFPage& page, int dataSize, const std::string& key, bool noEncode,
                                  std::vector<uint8_t>& Image, size_t At)
{
    const std::string& pageKey = key.empty() ? DataKey : key;
    const bool withData = page.pData && dataSize > 0;
    Image.resize(At + size_t(kPageHeaderSize + (withData ? dataSize : 0)));
    if (withData) {
        uint8_t* data = Image.data() + At + kPageHeaderSize;
        std::memcpy(data, page.pData, size_t(dataSize));
        if (!noEncode && !EncodeBuffer(data, dataSize, pageKey, page.EncryptionType)) {
            Image.resize(At);
            LastError = pfmEncodeFailed;
            return false;
        }
        page.Checksum = CountCRC(data, size_t(dataSize), page.ChecksumType);
    }
    const TPageHeader& header = page;
    std::memcpy(Image.data() + At, &header, kPageHeaderSize);
    return true;
}

bool TPageFileManager::WritePage(TFFPage& page, int32_t pageNo, int dataSize, const std::string& key, bool noEncode)
{
    ForgetLastRead();
    LastError = pfmDone;
    if (dataSize < 0)
        dataSize = GetPageDataSize();
    const bool withData = page.pData && dataSize > 0;
    // Enciphered under an unconfirmed data key, the page could lock out the
    // right password; a file's own key (given here) is its owner's concern.
    if (withData && !noEncode && page.EncryptionType != etNone && key.empty() && !DataKeyConfirmed_) {
        LastError = pfmKeyNotConfirmed;
        return false;
    }
    // A held image of the page is older than this write, and may hold more
    // than it (a write of the page header only).
    if (pageNo == HeldPageNo_ && !FlushHeldPage())
        return false;
    const int64_t total = kPageHeaderSize + (withData ? int64_t(dataSize) : 0);
    // A whole page joins the run when it follows the run's last page; its
    // image is made in place there.
    const bool joins = RunDepth_ > 0 && total == Header.PageSize;
    if (joins && RunPages_ > 0 && pageNo != RunFirst_ + RunPages_ && !flushRun())
        return false;
    std::vector<uint8_t>& image = joins ? run_ : io_;
    if (!encodeInto(page, dataSize, key, noEncode, image, joins ? run_.size() : 0))
        return false;
    if (joins) {
        if (RunPages_ == 0)
            RunFirst_ = pageNo;
        ++RunPages_;
        return true;
    }
    if (!flushRun())
        return false;
    SFSFile_->Seek(soFromBeginning, PageNoToOffset(pageNo));
    int64_t written = 0;
    try {
        written = SFSFile_->Write(io_.data(), total);
    } catch (const Exception&) {
        // Growing the file failed: nothing of the page reached it.
        written = 0;
    }
    if (written < kPageHeaderSize) {
        LastError = pfmShortHeaderWrite;
        return false;
    }
    if (written < total) {
        LastError = pfmShortDataWrite;
        return false;
    }
    // What was written is what a read would find: a directory page written
    // and then read again (its header, before the next record goes into it)
    // needs no read.
    io_.swap(lastRead_);
    LastReadPageNo_ = pageNo;
    return true;
}

bool TPageFileManager::HoldPage(TFFPage& page, int32_t pageNo, int dataSize)
{
    ForgetLastRead();
    LastError = pfmDone;
    if (dataSize < 0)
        dataSize = GetPageDataSize();
    if (page.pData && dataSize > 0 && page.EncryptionType != etNone && !DataKeyConfirmed_) {
        LastError = pfmKeyNotConfirmed;
        return false;
    }
    // An image held of another page goes now; one of this page is older
    // than this one and is replaced.
    if (HeldPageNo_ >= 0 && HeldPageNo_ != pageNo && !FlushHeldPage())
        return false;
    if (RunPages_ > 0 && pageNo >= RunFirst_ && pageNo < RunFirst_ + RunPages_ && !flushRun())
        return false;
    // Made aside: a failed one leaves the image held before.
    if (!encodeInto(page, dataSize, "", false, io_, 0))
        return false;
    io_.swap(held_);
    HeldPageNo_ = pageNo;
    return true;
}

// Writes Count bytes at page pageNo's place; what reached the file (0 when
// growing the file failed, so nothing of it did).
int64_t TPageFileManager::writeAt(int32_t pageNo, const uint8_t* Data, int64_t Count)
{
    SFSFile_->Seek(soFromBeginning, PageNoToOffset(pageNo));
    try {
        return SFSFile_->Write(Data, Count);
    } catch (const Exception&) {
        return 0;
    }
}

bool TPageFileManager::FlushHeldPage()
{
    if (HeldPageNo_ < 0)
        return true;
    ForgetLastRead();
    const int64_t total = int64_t(held_.size());
    const int64_t written = writeAt(HeldPageNo_, held_.data(), total);
    if (written < total) {
        LastError = written < kPageHeaderSize ? pfmShortHeaderWrite : pfmShortDataWrite;
        return false;
    }
    HeldPageNo_ = -1;
    return true;
}

void TPageFileManager::flushRunOver(int32_t pageNo, int Count)
{
    // Unwritten, the held page reads as it was: its other records are
    // unchanged there.
    if (HeldPageNo_ >= pageNo && int64_t(HeldPageNo_) < int64_t(pageNo) + Count)
        (void)FlushHeldPage();
    if (RunPages_ > 0 && int64_t(pageNo) < int64_t(RunFirst_) + RunPages_ && int64_t(pageNo) + Count > RunFirst_)
        flushRun();
}

bool TPageFileManager::flushRun()
{
    if (RunPages_ == 0)
        return !RunFailed_;
    ForgetLastRead();
    const int64_t total = int64_t(run_.size());
    const int64_t written = writeAt(RunFirst_, run_.data(), total);
    run_.clear();
    RunPages_ = 0;
    RunFirst_ = -1;
    if (written < total) {
        RunFailed_ = true;
        RunError_ = written % Header.PageSize < kPageHeaderSize ? pfmShortHeaderWrite : pfmShortDataWrite;
        LastError = RunError_;
        return false;
    }
    return !RunFailed_;
}

bool TPageFileManager::EndWriteRun()
{
    if (RunDepth_ > 0 && --RunDepth_ > 0)
        return !RunFailed_;
    const bool ok = flushRun();
    const bool failed = RunFailed_;
    if (failed)
        LastError = RunError_;
    RunFailed_ = false;
    RunError_ = pfmDone;
    return ok && !failed;
}

void TPageFileManager::DropWriteRun()
{
    run_.clear();
    RunPages_ = 0;
    RunFirst_ = -1;
    if (RunDepth_ > 0)
        --RunDepth_;
    if (RunDepth_ == 0) {
        RunFailed_ = false;
        RunError_ = pfmDone;
    }
}

bool TPageFileManager::EncodeBuffer(void* buffer, int size, const std::string& key, uint8_t encryptionType)
{
    if (encryptionType == etNone)
        return true;
    if (encryptionType != etRijndael)
        throw Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
    return codePage(buffer, size, key, true);
}

bool TPageFileManager::DecodeBuffer(void* buffer, int size, const std::string& key, uint8_t encryptionType)
{
    if (encryptionType == etNone)
        return true;
    if (encryptionType != etRijndael)
        return false;
    return codePage(buffer, size, key, false);
}

bool TPageFileManager::codePage(void* buffer, int size, const std::string& key, bool encipher)
{
    auto data = static_cast<uint8_t*>(buffer);
    try {
        if (TPageCipher* prepared = dataKeyCipher(key))
            return encipher ? prepared->Encipher(data, data, size_t(size)) : prepared->Decipher(data, data, size_t(size));
        const auto& cipher = PageProtection().Cipher;
        return cipher && cipher(data, size_t(size), key, encipher);
    } catch (...) {
        return false;
    }
}

bool TPageFileManager::AppendPages(int count, bool writeHeader)
{
    // Pages of an open run lie below the end either way: they wait.
    ForgetLastRead();
    if (count < 0 || int64_t(Header.PageCount) + count > INT32_MAX)
        return false;
    try {
        const int64_t newSize = (int64_t(Header.PageCount) + count) * Header.PageSize;
        SFSFile_->SetSize(newSize);
        if (SFSFile_->GetSize() != newSize)
            return false;
        Header.PageCount += count;
        if (writeHeader)
            SaveSFHeader();
        else
            HeaderPending_ = !ReadOnly_;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TPageFileManager::CoverPages(int32_t lastPageNo)
{
    const int64_t needed = (int64_t(lastPageNo) + 1) * Header.PageSize;
    ForgetLastRead();
    try {
        if (SFSFile_->GetSize() >= needed)
            return true;
        SFSFile_->SetSize(needed);
        return SFSFile_->GetSize() == needed;
    } catch (const Exception&) {
        return false;
    }
}

bool TPageFileManager::RenameFile(const std::string& newName)
{
    if (!SFSFile_->RenameFile(newName))
        return false;
    FileName_ = SFSFile_->FileName();
    return true;
}

bool TPageFileManager::DeleteFile() { return SFSFile_->DeleteFile(); }

void TPageFileManager::FlushFileBuffers()
{
    flushRun();
    // Unwritten, it costs nothing but the record the header does not count.
    (void)FlushHeldPage();
    SFSFile_->FlushBuffers();
}

void TPageFileManager::LoadFromStream(TStream& stream)
{
    if (!SFSFile_)
        throw Exception("TPageFileManager.LoadFromStream - SFSFile = nil");
    HeldPageNo_ = -1;
    ForgetLastRead();
    SFSFile_->LoadFromStream(stream);
    LoadSFHeader();
    ConfirmDataKey(Header.Encrypted && CheckPassword());
}

int64_t TPageFileManager::DiskFree()
{
    if (InMemory_)
        return int64_t(::sysconf(_SC_AVPHYS_PAGES)) * int64_t(::sysconf(_SC_PAGESIZE));
    const size_t slash = FileName_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : FileName_.substr(0, slash + 1);
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return 0;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

} // namespace kavro
