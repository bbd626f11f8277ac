/*
 * Implements the stream interface. TStream's helpers use only the virtual Read, Write and Seek, so
 * TMemoryStream, over a growable byte vector, and TFileStream, over a POSIX file descriptor, each
 * supply just those plus SetSize. Read and Write may return short counts; only ReadBuffer and
 * WriteBuffer turn a short count into EReadError or EWriteError, and CopyFrom and LoadFromStream
 * rely on that. The memory stream's whole-file load and save go through a TFileStream that lives
 * only for the call.
 */
#include "base/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace kavro {

int64_t TStream::GetSize()
{
    // The interface has no separate position or size query, so the position is saved and restored
    // around the seek to the end.
    const int64_t pos = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A zero count succeeds without calling Read; any shorter read, at end of stream or on a file
    // error, throws.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Zero means the whole source: it is rewound first, and an empty source then copies nothing,
    // with an empty buffer and no loop pass.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    constexpr int64_t kChunk = 61440;
    std::vector<uint8_t> buf(size_t(std::min(count, kChunk)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min(left, kChunk);
        // Each chunk must transfer in full; a short source throws after earlier chunks were
        // already written.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || pos_ >= int64_t(data_.size()))
        return 0;
    const int64_t n = std::min<int64_t>(count, int64_t(data_.size()) - pos_);
    std::memcpy(buffer, data_.data() + pos_, size_t(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Writing past the end grows the buffer; a gap left by seeking beyond the end is zero-filled
    // by resize.
    if (pos_ + count > int64_t(data_.size()))
        data_.resize(size_t(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, size_t(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin)
{
    int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? pos_ : int64_t(data_.size());
    const int64_t target = base + offset;
    // Only a negative target is refused; positions past the data are kept for Write to grow into,
    // and Read returns 0 there.
    if (target < 0)
        throw EReadError("Stream seek error");
    pos_ = target;
    return pos_;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EWriteError("Stream write error");
    data_.resize(size_t(newSize));
    // Shrinking pulls the position back to the new end; growing zero-fills and leaves it alone.
    pos_ = std::min(pos_, newSize);
}

void TMemoryStream::Clear()
{
    data_.clear();
    pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    data_.assign(size_t(size), 0);
    source.ReadBuffer(data_.data(), size);
    pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) { dest.WriteBuffer(data_.data(), int64_t(data_.size())); }

void TMemoryStream::LoadFromFile(const std::string& path)
{
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& path)
{
    TFileStream f(path, fmCreate);
    SaveToStream(f);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& path, uint16_t mode) : path_(path)
{
    if (mode == fmCreate) {
        // fmCreate truncates an existing file and opens it for reading and writing.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw EFileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
        return;
    }
    int flags = O_CLOEXEC;
    // Any low-bit value other than write or read-write, including 3, opens read-only.
    switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    fd_ = ::open(path.c_str(), flags);
    if (fd_ < 0)
        throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    // Exclusive share mode: refuse a second exclusive holder of the file.
    if ((mode & 0x70) == fmShareExclusive && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may overwrite it.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(err));
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    auto p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, size_t(count - done));
        // Interrupted calls are retried; end of file or another error ends the loop with the bytes
        // already moved.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    int64_t done = 0;
    auto p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, int origin)
{
    const int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, off_t(offset), whence);
    if (r < 0)
        throw EReadError("Stream seek error");
    return int64_t(r);
}

void TFileStream::SetSize(int64_t newSize)
{
    if (::ftruncate(fd_, off_t(newSize)) != 0)
        throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
    // Truncation can leave the position past the new end, so it is moved back to it.
    if (GetPosition() > newSize)
        Seek(newSize, soFromBeginning);
}

} // namespace kavro
