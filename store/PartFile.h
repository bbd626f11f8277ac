// One part file of a container: a random-access file on disk or a memory
// image, behind the small interface the part chain uses.
//
// Every part the engine opens is made through one factory. Tests replace it
// to hand out parts that fail at a chosen write or report short reads.
#pragma once

#include "base/Stream.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kavro {

class TSFSAbstractFile {
public:
    TSFSAbstractFile(const std::string& fileName, bool readOnly, bool exclusive);
    virtual ~TSFSAbstractFile() = default;
    TSFSAbstractFile(const TSFSAbstractFile&) = delete;
    TSFSAbstractFile& operator=(const TSFSAbstractFile&) = delete;

    virtual void SetExclusive(bool value) { Exclusive_ = value; }
    virtual void SetPosition(int64_t pos) { Seek(pos, soFromBeginning); }
    virtual int64_t GetPosition() { return Seek(0, soFromCurrent); }
    virtual void SetReadOnly(bool value) { ReadOnly_ = value; }
    virtual void SetSize(int64_t newSize) = 0;
    // Remembers the position, seeks to the end and back.
    virtual int64_t GetSize();
    virtual void Close() = 0;
    virtual void FlushBuffers() = 0;
    // Flushes and tells whether what was written is on the disk.
    virtual bool Sync()
    {
        FlushBuffers();
        return true;
    }
    // Opens the file, creating (and emptying) it when `create` is set.
    virtual bool Open(bool create) = 0;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // The device and inode of the open file on disk; false for a part in
    // memory or a closed one.
    virtual bool Identity(uint64_t& device, uint64_t& inode) const
    {
        (void)device;
        (void)inode;
        return false;
    }

    // Exactly `count` bytes, or the class's stream error.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies `count` bytes from the source's position; 0 copies the whole
    // source from its beginning.
    int64_t CopyFrom(TSFSAbstractFile& source, int64_t count);
    // The file's modification time in nanoseconds since 1970, and setting
    // it; a part that keeps none (a memory image) has none to give or take.
    virtual std::optional<int64_t> ModifiedNs() { return std::nullopt; }
    virtual bool SetModifiedNs(int64_t) { return false; }

    const std::string& FileName() const { return FileName_; }
    // The part chain renames parts on disk and in memory.
    void SetFileName(const std::string& name) { FileName_ = name; }
    bool Exclusive() const { return Exclusive_; }
    bool ReadOnly() const { return ReadOnly_; }

protected:
    std::string FileName_;
    bool Exclusive_;
    bool ReadOnly_;
};

// A part file on disk. Exclusive files hold an exclusive lock on the open
// file, shared ones a shared lock, so a second exclusive open of the same
// file, in this process or another, is refused as the share modes require.
class TSFSDiskFile : public TSFSAbstractFile {
public:
    using TSFSAbstractFile::TSFSAbstractFile;
    ~TSFSDiskFile() override;

    void SetExclusive(bool value) override;
    void SetReadOnly(bool value) override;
    void SetSize(int64_t newSize) override;
    int64_t GetSize() override;
    void Close() override;
    void FlushBuffers() override;
    bool Sync() override;
    bool Open(bool create) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Write(const void* buffer, int64_t count) override;
    bool Identity(uint64_t& device, uint64_t& inode) const override;
    std::optional<int64_t> ModifiedNs() override;
    bool SetModifiedNs(int64_t ns) override;

    bool IsOpen() const { return fd_ >= 0; }

protected:
    // The one read of the disk, a seam for tests of a disk that fails.
    virtual ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset);

private:
    void Reopen();

    int fd_ = -1;
    int64_t pos_ = 0;
    bool unsynced_ = false;  // written since the last flush
    bool identityKnown_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

// A part kept in memory. It can only be created, never opened from disk:
// the chain reads disk content into it.
class TSFSMemoryFile : public TSFSAbstractFile {
public:
    using TSFSAbstractFile::TSFSAbstractFile;

    void SetSize(int64_t newSize) override;
    int64_t GetSize() override;
    void Close() override { stream_.reset(); }
    void FlushBuffers() override {}
    bool Open(bool create) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Write(const void* buffer, int64_t count) override;

private:
    std::unique_ptr<TMemoryStream> stream_;
};

// Reads the disk refused on this thread, each after it was tried again and
// again, counted since the thread began. A read error is no damage of the
// file: a reader that notes the count before it reads tells the two apart
// by it, and changes nothing over a read the disk refused.
uint64_t DiskReadErrors();

// Makes the (unopened) part object for a file name.
using TSFSPartFactory = std::function<std::unique_ptr<TSFSAbstractFile>(
    const std::string& fileName, bool readOnly, bool exclusive, bool inMemory)>;

// The built-in parts: a TSFSMemoryFile or a TSFSDiskFile.
std::unique_ptr<TSFSAbstractFile> DefaultSFSPart(const std::string& fileName, bool readOnly, bool exclusive,
                                                 bool inMemory);
// Every part the engine makes comes from here.
std::unique_ptr<TSFSAbstractFile> NewSFSPart(const std::string& fileName, bool readOnly, bool exclusive,
                                             bool inMemory);
// Replaces the process-wide factory and returns the one it replaces; an
// empty factory brings back the built-in parts.
TSFSPartFactory SetSFSPartFactory(TSFSPartFactory factory);

} // namespace kavro
