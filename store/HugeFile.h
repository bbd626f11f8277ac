// The container's physical file: one seekable 64-bit byte space stored in
// a chain of part files (or memory images), each starting with a part
// header that names the next part. The first part may begin with a stub
// (a program that carries the container), which is found again on opening.
//
// Part names come from the files themselves, so the chain only follows a
// name made of the container's own file name and a number, checks each
// part's signature before it touches the file, and stops at a name it has
// seen already.
#pragma once

#include "base/Stream.h"
#include "store/ContainerFormat.h"
#include "store/PartFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavro {

// Largest file the file system holding `fileName` takes; 0 when it cannot
// be told.
int64_t GetMaxFileSize(const std::string& fileName);

class TSFSHugeFile {
public:
    // partSize -1 takes the file system's limit (2147483647 when unknown).
    TSFSHugeFile(const std::string& fileName, bool readOnly, bool exclusive, bool inMemory, int64_t partSize);
    virtual ~TSFSHugeFile();
    TSFSHugeFile(const TSFSHugeFile&) = delete;
    TSFSHugeFile& operator=(const TSFSHugeFile&) = delete;

    // Creates a new chain (replacing one of the same name) or opens the
    // existing one; with `force` a sound first part is enough.
    bool Open(bool create, bool force);
    void Close();
    void FlushBuffers();
    // Flushes every part and tells whether all of it is on the disk.
    [[nodiscard]] bool Sync();

    int64_t Read(void* buffer, int64_t count);
    int64_t Write(const void* buffer, int64_t count);
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Note the order: the origin comes first.
    int64_t Seek(TSeekOrigin origin, int64_t offset);
    int64_t GetPosition() const { return Position_; }
    void SetPosition(int64_t pos) { Seek(soFromBeginning, pos); }
    int64_t GetSize() const { return Size_; }
    void SetSize(int64_t newSize);

    void SetReadOnly(bool value) { ReadOnly_ = value; }
    void SetExclusive(bool value) { Exclusive_ = value; }
    void SetInMemory(bool value);

    int64_t CopyFrom(TSFSHugeFile& source, int64_t count);
    // The part header and the logical content, without stub.
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream);

    // Whole chains on disk; the file must be closed.
    bool CopyFile(const std::string& newName);
    bool RenameFile(const std::string& newName);
    bool DeleteFile();

    const std::string& FileName() const { return FileName_; }
    bool ReadOnly() const { return ReadOnly_; }
    bool Exclusive() const { return Exclusive_; }
    bool InMemory() const { return InMemory_; }
    bool Opened() const { return Opened_; }
    int64_t PartSize() const { return PartSize_; }
    int64_t DataPerPart() const { return DataPerPart_; }
    int64_t StubSize() const { return StubSize_; }
    size_t PartCount() const { return Parts_.size(); }
    TSFSAbstractFile& Part(size_t i) { return *Parts_[i]; }

    void GetFileNoAndOffset(int64_t position, int64_t& partNo, int64_t& offset) const;
    void InitPartHeader(TSFSHugeFilePartitionHeader& header) const;

private:
    bool InternalOpen(const std::string& fileName, bool create, bool force);
    bool AppendPartFile();
    void DeleteLastPartFile();
    bool OpenFilesChain(const std::string& fileName);
    int64_t CalculateStubSize(TSFSAbstractFile& part);

    // Byte offset in part `partNo`'s file of in-part offset `offset`.
    int64_t PartFileOffset(int64_t partNo, int64_t offset) const;
    void PositionPart();
    // Part `partNo` sought to in-part offset `offset`, with how many of its
    // data bytes lie from there; nullptr beyond the last part.
    TSFSAbstractFile* SeekPart(int64_t partNo, int64_t offset, int64_t& room);
    void RecountSize();
    bool WritePartHeader(TSFSAbstractFile& part, int64_t at, const std::string& nextName);
    std::unique_ptr<TSFSAbstractFile> OpenChainPart(const std::string& name);
    bool CarryParts(std::string current, const std::string& oldFolder, const std::string& oldBase,
                    const std::string& newFolder, const std::string& newBase, bool move);

    std::string FileName_;
    bool ReadOnly_;
    bool Exclusive_;
    bool InMemory_;
    int64_t Position_ = 0;
    int64_t Size_ = 0;
    int64_t PartSize_ = 0;
    int64_t DataPerPart_ = 0;
    std::vector<std::unique_ptr<TSFSAbstractFile>> Parts_;
    bool Opened_ = false;
    int64_t StubSize_ = 0;
};

} // namespace kavro
