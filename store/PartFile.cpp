#include "store/PartFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kavro {

// ---- TSFSAbstractFile ----

TSFSAbstractFile::TSFSAbstractFile(const std::string& fileName, bool readOnly, bool exclusive)
    : FileName_(fileName), Exclusive_(exclusive), ReadOnly_(readOnly)
{
}

int64_t TSFSAbstractFile::GetSize()
{
    const int64_t pos = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

void TSFSAbstractFile::ReadBuffer(void* buffer, int64_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("TSFSAbstractFile.ReadBuffer - Stream read error");
}

void TSFSAbstractFile::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("TSFSAbstractFile.WriteBuffer - Stream write error");
}

int64_t TSFSAbstractFile::CopyFrom(TSFSAbstractFile& source, int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    constexpr int64_t kChunk = 61440;
    std::vector<uint8_t> buf(size_t(std::clamp<int64_t>(count, 0, kChunk)));
    for (int64_t left = count; left > 0;) {
        const int64_t n = std::min(left, kChunk);
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// ---- TSFSDiskFile ----

namespace {

// Whether the name leads to the open file (or to nothing any more, which
// the file's readers tell for themselves).
bool leadsTo(const std::string& name, int fd)
{
    struct stat atName{}, opened{};
    if (::stat(name.c_str(), &atName) != 0 || ::fstat(fd, &opened) != 0)
        return true;
    return atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino;
}

} // namespace

TSFSDiskFile::~TSFSDiskFile() { Close(); }

bool TSFSDiskFile::Open(bool create)
{
    if (fd_ >= 0)
        Close();
    int flags = O_CLOEXEC | (ReadOnly_ ? O_RDONLY : O_RDWR);
    if (create)
        flags |= O_CREAT;
    int fd = -1;
    for (int tries = 0;; ++tries) {
        fd = ::open(FileName_.c_str(), flags, 0644);
        if (fd < 0)
            return false;
        // The lock is taken before a created file is emptied, so a file that
        // someone else holds is never cut short.
        if (::flock(fd, (Exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 || (create && ::ftruncate(fd, 0) != 0)) {
            ::close(fd);
            return false;
        }
        // A compaction (of this program or another run of it) puts a packed
        // copy in the file's place by a rename while it holds the file's
        // lock: a file opened just before and locked just after is no longer
        // the one the name leads to, and is opened again.
        if (create || tries == 3 || leadsTo(FileName_, fd))
            break;
        ::close(fd);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    fd_ = fd;
    // What a descriptor leads to never changes: taken once, it spares every
    // save's check of the file's identity a call.
    struct stat st {};
    identityKnown_ = ::fstat(fd, &st) == 0;
    device_ = identityKnown_ ? uint64_t(st.st_dev) : 0;
    inode_ = identityKnown_ ? uint64_t(st.st_ino) : 0;
    pos_ = 0;
    unsynced_ = false;
    return true;
}

void TSFSDiskFile::Close()
{
    if (fd_ < 0)
        return;
    FlushBuffers();
    ::close(fd_);
    fd_ = -1;
    identityKnown_ = false;
}

std::optional<int64_t> TSFSDiskFile::ModifiedNs()
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return std::nullopt;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool TSFSDiskFile::SetModifiedNs(int64_t ns)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    return fd_ >= 0 && ::futimens(fd_, times) == 0;
}

void TSFSDiskFile::FlushBuffers()
{
    if (fd_ >= 0 && unsynced_) {
        ::fsync(fd_);
        unsynced_ = false;
    }
}

bool TSFSDiskFile::Sync()
{
    if (fd_ < 0)
        return false;
    if (::fsync(fd_) != 0)
        return false;
    unsynced_ = false;
    return true;
}

namespace {

// Moves `count` bytes at `pos` through pread or pwrite, going on after an
// interruption or a short transfer; stops at the end of the file or at an
// error, whose errno goes to `error` (0 otherwise). Returns what was moved,
// and `pos` has moved past it.
template <typename Byte, typename Transfer>
int64_t transferAll(int fd, int64_t& pos, Byte* p, int64_t count, Transfer transfer, int& error)
{
    error = 0;
    int64_t done = 0;
    while (fd >= 0 && done < count) {
        const ssize_t n = transfer(fd, p + done, size_t(count - done), off_t(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        done += n;
        pos += n;
    }
    return done;
}

// A read the disk refuses (a bad sector, a failing cable, a network file
// system that lost its server for a moment) is tried this many times in all
// before it counts as failed.
constexpr int kReadAttempts = 4;

thread_local uint64_t refusedReads = 0;

} // namespace

uint64_t DiskReadErrors() { return refusedReads; }

ssize_t TSFSDiskFile::ReadAt(int fd, void* buffer, size_t count, off_t offset)
{
    return ::pread(fd, buffer, count, offset);
}

int64_t TSFSDiskFile::Read(void* buffer, int64_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    for (int attempt = 1;; ++attempt) {
        int error = 0;
        done += transferAll(fd_, pos_, p + done, count - done,
                            [this](int fd, void* at, size_t n, off_t offset) { return ReadAt(fd, at, n, offset); },
                            error);
        // All of it, or the end of the file: what a damaged or cut file
        // gives is for the reader to judge.
        if (error == 0)
            return done;
        if (attempt == kReadAttempts) {
            ++refusedReads;
            return done;
        }
    }
}

int64_t TSFSDiskFile::Write(const void* buffer, int64_t count)
{
    int error = 0;
    const int64_t done = transferAll(fd_, pos_, static_cast<const uint8_t*>(buffer), count,
                                     [](int fd, const void* p, size_t n, off_t at) { return ::pwrite(fd, p, n, at); },
                                     error);
    if (done > 0)
        unsynced_ = true;
    return done;
}

int64_t TSFSDiskFile::GetSize()
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

bool TSFSDiskFile::Identity(uint64_t& device, uint64_t& inode) const
{
    if (fd_ < 0 || !identityKnown_)
        return false;
    device = device_;
    inode = inode_;
    return true;
}

int64_t TSFSDiskFile::Seek(int64_t offset, TSeekOrigin origin)
{
    const int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? pos_ : GetSize();
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw EReadError("Stream seek error");
    pos_ = target;
    return pos_;
}

namespace {

// Lengthens the file to `to` bytes by writing zeros after its end, for file
// systems that cannot reserve space any other way. 0 or an errno value.
int writeZerosUpTo(int fd, int64_t from, int64_t to)
{
    static const std::vector<uint8_t> zeros(65536, 0);
    while (from < to) {
        const ssize_t n = ::pwrite(fd, zeros.data(), size_t(std::min<int64_t>(to - from, int64_t(zeros.size()))),
                                   off_t(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        from += n;
    }
    return 0;
}

} // namespace

void TSFSDiskFile::SetSize(int64_t newSize)
{
    if (fd_ < 0 || newSize < 0)
        throw EFileError(std::string(std::strerror(fd_ < 0 ? EBADF : EINVAL)));
    const int64_t oldSize = GetSize();
    if (newSize > oldSize) {
        // Setting the end alone makes a sparse file that takes no space, and
        // a full disk would then show only when a page is written there, as
        // some other failure. The space is taken now, so that growing is what
        // fails.
        int rc = ::posix_fallocate(fd_, off_t(oldSize), off_t(newSize - oldSize));
        if (rc == EOPNOTSUPP || rc == ENOSYS || rc == EINVAL)
            rc = writeZerosUpTo(fd_, oldSize, newSize);
        if (rc != 0) {
            // Whatever was taken before the disk ran out is given back.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(oldSize));
            throw EFileError(std::string(std::strerror(rc)));
        }
    } else if (::ftruncate(fd_, off_t(newSize)) != 0) {
        throw EFileError(std::string(std::strerror(errno)));
    }
    unsynced_ = true;
    pos_ = newSize;
}

void TSFSDiskFile::Reopen()
{
    if (fd_ < 0)
        return;
    const int64_t pos = pos_;
    Close();
    if (Open(false))
        pos_ = pos;
}

void TSFSDiskFile::SetExclusive(bool value)
{
    if (value == Exclusive_)
        return;
    Exclusive_ = value;
    Reopen();
}

void TSFSDiskFile::SetReadOnly(bool value)
{
    if (value == ReadOnly_)
        return;
    ReadOnly_ = value;
    Reopen();
}

// ---- TSFSMemoryFile ----

bool TSFSMemoryFile::Open(bool create)
{
    if (!create)
        throw Exception("TSFSMemoryFile.Open - File cannot be open, only creation is available.");
    stream_ = std::make_unique<TMemoryStream>();
    return true;
}

int64_t TSFSMemoryFile::Read(void* buffer, int64_t count) { return stream_ ? stream_->Read(buffer, count) : 0; }

int64_t TSFSMemoryFile::Write(const void* buffer, int64_t count)
{
    return stream_ ? stream_->Write(buffer, count) : 0;
}

int64_t TSFSMemoryFile::Seek(int64_t offset, TSeekOrigin origin)
{
    if (!stream_)
        throw EReadError("Stream seek error");
    return stream_->Seek(offset, origin);
}

int64_t TSFSMemoryFile::GetSize() { return stream_ ? stream_->GetSize() : 0; }

void TSFSMemoryFile::SetSize(int64_t newSize)
{
    if (!stream_)
        throw EWriteError("Stream write error");
    stream_->SetSize(newSize);
    stream_->Seek(newSize, soFromBeginning);
}

// ---- factory ----

namespace {
TSFSPartFactory& partFactory()
{
    static TSFSPartFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<TSFSAbstractFile> DefaultSFSPart(const std::string& fileName, bool readOnly, bool exclusive,
                                                 bool inMemory)
{
    if (inMemory)
        return std::make_unique<TSFSMemoryFile>(fileName, readOnly, exclusive);
    return std::make_unique<TSFSDiskFile>(fileName, readOnly, exclusive);
}

std::unique_ptr<TSFSAbstractFile> NewSFSPart(const std::string& fileName, bool readOnly, bool exclusive,
                                             bool inMemory)
{
    if (const auto& f = partFactory())
        return f(fileName, readOnly, exclusive, inMemory);
    return DefaultSFSPart(fileName, readOnly, exclusive, inMemory);
}

TSFSPartFactory SetSFSPartFactory(TSFSPartFactory factory) { return std::exchange(partFactory(), std::move(factory)); }

} // namespace kavro
