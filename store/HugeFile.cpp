/*
 * Presents a chain of part files as one byte space. Each part starts with a partition header
 * naming the next part, and the first part may carry a stub before its header. A position maps to
 * a part and an offset through DataPerPart_ and StubSize_. Read and Write go one part at a time,
 * and Write appends parts as it passes the last one. Opening follows the NextPartName links,
 * checking signatures, sizes, name suffixes and repeats; delete, rename and copy walk the same
 * links over closed files on disk. In-memory mode keeps copies of the parts in memory, and Close
 * leaves those in place.
 */
#include "store/HugeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kavro {

namespace {

// Each copy loop moves at most this many bytes per read and write, so its buffer stays bounded
// however much is copied.
constexpr int64_t kCopyChunk = 524288;

// Keeps the trailing slash, so folder + name rebuilds a path: "/d/site.qrz" gives "/d/", and a
// bare name gives an empty folder.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The part after the last slash, or the whole path when there is none.
std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number after the container's own name in a part name ("site.qrz12"
// gives "12"); nullopt for any other name, so a header cannot lead the
// chain to another file or folder.
std::optional<std::string> partSuffix(const std::string& baseName, const std::string& partName)
{
    // The part name must be strictly longer than the base (at least one digit) and shorter than
    // kPartNameSize, so that it fits NextPartName with its terminating zero. "site.qrz" alone and
    // "x/site.qrz1" both fail here.
    if (baseName.empty() || partName.size() <= baseName.size() || partName.size() >= size_t(kPartNameSize) ||
        partName.compare(0, baseName.size(), baseName) != 0)
        return std::nullopt;
    std::string digits = partName.substr(baseName.size());
    // Only digits may follow, so "site.qrz1a" or a suffix holding a slash gives nullopt.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return digits;
}

bool hasPartSignature(const TSFSHugeFilePartitionHeader& h)
{
    return std::memcmp(h.Signature, kPartSignature, sizeof kPartSignature) == 0;
}

// NextPartName up to its zero; nullopt when the field is not terminated.
std::optional<std::string> nextNameOf(const TSFSHugeFilePartitionHeader& h)
{
    // memchr searches only inside the field, so an unterminated name is never read past its end.
    const void* zero = std::memchr(h.NextPartName, 0, sizeof h.NextPartName);
    if (!zero)
        return std::nullopt;
    return std::string(h.NextPartName, static_cast<const char*>(zero));
}

void setNextName(TSFSHugeFilePartitionHeader& h, const std::string& name)
{
    // Zero-fills first and copies at most kPartNameSize-1 bytes, so the stored name always ends in
    // a zero, even when a longer name is cut short.
    std::memset(h.NextPartName, 0, sizeof h.NextPartName);
    std::memcpy(h.NextPartName, name.data(), std::min(name.size(), size_t(kPartNameSize - 1)));
}

bool storePartHeader(TSFSAbstractFile& part, int64_t at, const TSFSHugeFilePartitionHeader& h)
{
    // The part's position is restored whether the write succeeds or not, so callers keep their
    // place in the part.
    const int64_t pos = part.GetPosition();
    part.Seek(at, soFromBeginning);
    const bool ok = part.Write(&h, kPartHeaderSize) == kPartHeaderSize;
    part.Seek(pos, soFromBeginning);
    return ok;
}

bool readPartHeader(TSFSAbstractFile& part, int64_t at, TSFSHugeFilePartitionHeader& h)
{
    const int64_t pos = part.GetPosition();
    part.Seek(at, soFromBeginning);
    const bool ok = part.Read(&h, kPartHeaderSize) == kPartHeaderSize;
    part.Seek(pos, soFromBeginning);
    return ok;
}

// A move that never replaces an existing file.
bool moveNoReplace(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL or ENOSYS means the file
    // system or kernel lacks the flag, and only then is link tried; link also fails when the
    // target exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: link and unlink keep the same promise.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool sameFile(const std::string& a, const std::string& b)
{
    // Compares device and inode, so two spellings of one path, or two hard links, count as the
    // same file. The result is false when either path cannot be stat'ed.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool copyFileReplacing(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // The error-code overload does not throw, and an existing target is overwritten.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    // Any successful stat counts, a folder included.
    return ::stat(path.c_str(), &st) == 0;
}

// Opens a disk part for the chain operations that work on closed files.
std::unique_ptr<TSFSAbstractFile> openDiskPart(const std::string& name, bool readOnly)
{
    // Opened not exclusive and not in memory, with Open(false) like the other opens of existing
    // parts; nullptr when the open fails.
    auto part = NewSFSPart(name, readOnly, false, false);
    if (!part->Open(false))
        return nullptr;
    return part;
}

} // namespace

int64_t GetMaxFileSize(const std::string& fileName)
{
    struct statfs st {};
    // The file may not exist yet, so its folder is asked next (or "." for a bare name); 0 when
    // neither can be queried.
    if (::statfs(fileName.c_str(), &st) != 0) {
        const std::string folder = folderOf(fileName);
        if (::statfs(folder.empty() ? "." : folder.c_str(), &st) != 0)
            return 0;
    }
    switch (st.f_type) {
    case MSDOS_SUPER_MAGIC:
        // FAT caps a file at 4 GiB minus one byte.
        return 4294967295LL;
    case ISOFS_SUPER_MAGIC:
        return 0;
    case UDF_SUPER_MAGIC:
        // UDF is limited by the space left: blocks free to unprivileged users times the block
        // size.
        return int64_t(st.f_bavail) * int64_t(st.f_bsize);
    default:
        // ext4, xfs, btrfs, tmpfs and the other file systems of today take
        // files far beyond any container.
        return 9223372036854775806LL;
    }
}

TSFSHugeFile::TSFSHugeFile(const std::string& fileName, bool readOnly, bool exclusive, bool inMemory,
                           int64_t partSize)
    : FileName_(fileName), ReadOnly_(readOnly), Exclusive_(exclusive), InMemory_(inMemory)
{
    // -1 asks the file system. A result of 0 or less (ISO or an unreadable folder) falls back to
    // 2147483647.
    if (partSize == -1) {
        partSize = GetMaxFileSize(fileName);
        if (partSize <= 0)
            partSize = 2147483647;
    }
    PartSize_ = partSize;
    DataPerPart_ = partSize - kPartHeaderSize;
    // A part must leave at least kMinPartData bytes after its header.
    if (DataPerPart_ < kMinPartData)
        throw Exception("File part size is too small. Minimal part size is " + std::to_string(kMinPartSize));
}

TSFSHugeFile::~TSFSHugeFile()
{
    // Cleared so that Close drops in-memory parts as well. The destructor swallows any exception
    // Close raises.
    InMemory_ = false;
    try {
        Close();
    } catch (...) {
    }
}

void TSFSHugeFile::GetFileNoAndOffset(int64_t position, int64_t& partNo, int64_t& offset) const
{
    // The stub counts as data of part 0, so part 0 holds DataPerPart_-StubSize_ bytes. With
    // DataPerPart_ 1000 and StubSize_ 100, position 850 gives part 0, offset 850, and position 950
    // gives part 1, offset 950+100-1000 = 50.
    partNo = (position + StubSize_) / DataPerPart_;
    offset = partNo == 0 ? position : position + StubSize_ - partNo * DataPerPart_;
}

int64_t TSFSHugeFile::PartFileOffset(int64_t partNo, int64_t offset) const
{
    // Part 0 has the stub before its header. Offset 850 in part 0 lies at stub 100 + header + 850
    // in the file, and in any later part right after the header.
    return kPartHeaderSize + offset + (partNo == 0 ? StubSize_ : 0);
}

void TSFSHugeFile::InitPartHeader(TSFSHugeFilePartitionHeader& header) const
{
    // Zero-filling leaves NextPartName empty, marking the part as the last in the chain.
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.Signature, kPartSignature, sizeof kPartSignature);
    header.PartSize = PartSize_;
}

bool TSFSHugeFile::WritePartHeader(TSFSAbstractFile& part, int64_t at, const std::string& nextName)
{
    TSFSHugeFilePartitionHeader h;
    InitPartHeader(h);
    setNextName(h, nextName);
    return storePartHeader(part, at, h);
}

void TSFSHugeFile::RecountSize()
{
    int64_t size = 0;
    for (auto& p : Parts_)
        size += p->GetSize() - kPartHeaderSize;
    // The part 0 file includes the stub, so it is subtracted once after the headers are.
    Size_ = Parts_.empty() ? 0 : size - StubSize_;
}

void TSFSHugeFile::PositionPart()
{
    // Keeps the part files' own positions in step with Position_. Past the last part SeekPart
    // returns nullptr and nothing moves.
    int64_t k, o, room;
    GetFileNoAndOffset(Position_, k, o);
    SeekPart(k, o, room);
}

TSFSAbstractFile* TSFSHugeFile::SeekPart(int64_t partNo, int64_t offset, int64_t& room)
{
    if (partNo >= int64_t(Parts_.size()))
        return nullptr;
    // Data bytes left in this part from the offset. For part 0 with DataPerPart_ 1000, stub 100
    // and offset 850, that is 1000-850-100 = 50.
    room = DataPerPart_ - offset - (partNo == 0 ? StubSize_ : 0);
    TSFSAbstractFile& part = *Parts_[size_t(partNo)];
    part.Seek(PartFileOffset(partNo, offset), soFromBeginning);
    return &part;
}

// ---- opening and closing ----

bool TSFSHugeFile::Open(bool create, bool force) { return InternalOpen(FileName_, create, force); }

bool TSFSHugeFile::InternalOpen(const std::string& fileName, bool create, bool force)
{
    if (Opened_)
        throw Exception("TSFSHugeFile.InternalOpen - File is already open.");
    bool result = false;
    // Close keeps an in-memory file's parts, so reopening without create reuses them as they are.
    if (InMemory_ && !Parts_.empty() && !create) {
        result = true;
    } else {
        if (!Parts_.empty())
            throw Exception("TSFSHugeFile.InternalOpen - File was not closed.");
        if (create) {
            // Create removes any chain under this name, then makes one part with an empty next
            // name.
            DeleteFile();
            StubSize_ = 0;
            result = AppendPartFile();
            Size_ = 0;
        } else {
            const bool chain = OpenFilesChain(fileName);
            // force accepts whatever parts were opened before the chain broke, provided there is
            // at least one.
            if ((chain || force) && !Parts_.empty()) {
                RecountSize();
                result = true;
            } else {
                // A failed open keeps nothing of the parts read so far.
                Parts_.clear();
                StubSize_ = 0;
            }
        }
    }
    Position_ = 0;
    if (result)
        PositionPart();
    Opened_ = result;
    return result;
}

std::unique_ptr<TSFSAbstractFile> TSFSHugeFile::OpenChainPart(const std::string& name)
{
    // On disk the part is opened with this file's own read-only and exclusive flags.
    if (!InMemory_) {
        auto part = NewSFSPart(name, ReadOnly_, Exclusive_, false);
        if (!part->Open(false))
            return nullptr;
        return part;
    }
    // In memory the disk file is only read. Its bytes go into a memory part rewound to the start,
    // so the disk copy stays unchanged.
    auto disk = openDiskPart(name, true);
    if (!disk)
        return nullptr;
    auto mem = NewSFSPart(name, ReadOnly_, Exclusive_, true);
    mem->Open(true);
    mem->CopyFrom(*disk, 0);
    mem->Seek(0, soFromBeginning);
    return mem;
}

bool TSFSHugeFile::OpenFilesChain(const std::string& fileName)
{
    const std::string folder = folderOf(fileName);
    const std::string base = nameOf(fileName);
    // Every name visited goes in here, so a chain that names a part a second time stops instead of
    // looping.
    std::set<std::string> seen{base};
    std::string name = fileName;
    for (;;) {
        auto part = OpenChainPart(name);
        if (!part)
            return false;
        const bool first = Parts_.empty();
        // Only the first part can carry a stub; later headers sit at offset 0.
        const int64_t at = first ? CalculateStubSize(*part) : 0;
        TSFSHugeFilePartitionHeader h;
        bool ok = readPartHeader(*part, at, h) && hasPartSignature(h);
        if (ok && first) {
            // The first header gives the geometry of the whole chain; a part
            // too small to hold anything beyond its header and the stub
            // would make every position unreachable.
            ok = h.PartSize >= kMinPartSize && at < h.PartSize - kPartHeaderSize;
            if (ok) {
                StubSize_ = at;
                PartSize_ = h.PartSize;
                DataPerPart_ = h.PartSize - kPartHeaderSize;
            }
        }
        const int64_t fileSize = part->GetSize();
        // A part longer than a full part holds bytes no position reaches.
        ok = ok && fileSize >= at + kPartHeaderSize && fileSize <= PartSize_;
        const auto next = ok ? nextNameOf(h) : std::nullopt;
        if (!next)
            return false;
        Parts_.push_back(std::move(part));
        if (next->empty())
            return true;
        // Only a full part may have a successor. The next name must be the base plus digits, not
        // yet seen, and it is looked up in the first file's folder.
        if (fileSize < PartSize_ || !partSuffix(base, *next) || !seen.insert(*next).second)
            return false;
        name = folder + *next;
    }
}

// Finds the offset of the first part header followed by the container signature. With neither
// found it returns 0, so the caller reads the header at 0 and fails on the signature there.
int64_t TSFSHugeFile::CalculateStubSize(TSFSAbstractFile& part)
{
    constexpr int64_t kBlock = 65535;
    // The probe covers the whole part header plus the first 8 bytes of the container after it.
    constexpr int64_t kNeed = kPartHeaderSize + 8;  // part header and container signature
    const int64_t pos = part.GetPosition();
    const int64_t size = part.GetSize();
    uint8_t probe[kNeed];
    auto containerAt = [&](int64_t x) {
        part.Seek(x, soFromBeginning);
        return part.Read(probe, kNeed) == kNeed && std::memcmp(probe, kPartSignature, 8) == 0 &&
               std::memcmp(probe + kPartHeaderSize, kContainerSignature, 8) == 0;
    };
    // A container without a stub, the usual case, needs no scan.
    if (size >= kNeed && containerAt(0)) {
        part.Seek(pos, soFromBeginning);
        return 0;
    }
    std::vector<uint8_t> buf(size_t(kBlock + 3));
    int64_t stub = 0;
    bool found = false;
    // Scans in 65535-byte blocks, reading 3 bytes more so that a 4-byte match starting at a
    // block's last bytes is still seen. The first four signature bytes find a candidate;
    // containerAt confirms it.
    for (int64_t off = 0; !found && off + kNeed <= size; off += kBlock) {
        part.Seek(off, soFromBeginning);
        const int64_t n = part.Read(buf.data(), std::min<int64_t>(kBlock + 3, size - off));
        // Three bytes past the block let a signature straddle two blocks.
        for (int64_t i = 0; i < kBlock && i + 4 <= n; ++i) {
            if (std::memcmp(buf.data() + i, kPartSignature, 4) != 0)
                continue;
            const int64_t x = off + i;
            // Candidates only grow, so once one cannot hold kNeed bytes before the end, none later
            // can either.
            if (x + kNeed > size)
                break;
            if (containerAt(x)) {
                stub = x;
                found = true;
                break;
            }
        }
    }
    part.Seek(pos, soFromBeginning);
    return stub;
}

void TSFSHugeFile::Close()
{
    // In memory the parts and size stay, so an in-memory file can be opened again with its data.
    if (!InMemory_) {
        Parts_.clear();
        Size_ = 0;
    }
    Position_ = 0;
    Opened_ = false;
}

void TSFSHugeFile::FlushBuffers()
{
    for (auto& p : Parts_)
        p->FlushBuffers();
}

bool TSFSHugeFile::Sync()
{
    bool synced = true;
    for (auto& p : Parts_)
        synced = p->Sync() && synced;
    return synced;
}

// ---- parts ----

bool TSFSHugeFile::AppendPartFile()
{
    // The first part takes FileName_. A later one takes FileName_ plus a number, starting at the
    // part count and skipping names that exist on disk or in the chain: with two parts "site.qrz2"
    // comes first, then "site.qrz3" if that exists.
    std::string name = FileName_;
    if (!Parts_.empty()) {
        auto taken = [&](const std::string& n) {
            return fileExists(n) ||
                   std::any_of(Parts_.begin(), Parts_.end(), [&](auto& p) { return p->FileName() == n; });
        };
        for (size_t n = Parts_.size();; ++n) {
            name = FileName_ + std::to_string(n);
            if (!taken(name))
                break;
        }
    }
    auto part = NewSFSPart(name, ReadOnly_, Exclusive_, InMemory_);
    if (!part->Open(true))
        return false;
    const bool first = Parts_.empty();
    // The new part is written as last in the chain. If that fails, a later part's file is removed
    // again.
    if (!WritePartHeader(*part, first ? StubSize_ : 0, std::string())) {
        part.reset();
        if (!first && !InMemory_)
            ::unlink(name.c_str());
        return false;
    }
    // Only after that does the previous last part's header name the new part, by base name only.
    // On failure the new part goes and the chain is as before.
    if (!first && !WritePartHeader(*Parts_.back(), Parts_.size() == 1 ? StubSize_ : 0, nameOf(name))) {
        part.reset();
        if (!InMemory_)
            ::unlink(name.c_str());
        return false;
    }
    Parts_.push_back(std::move(part));
    return true;
}

void TSFSHugeFile::DeleteLastPartFile()
{
    // The first part is never deleted, so an open file keeps at least one part.
    if (Parts_.size() <= 1)
        throw Exception("TSFSHugeFile.DeleteLastPartFile - No parts to delete.");
    const std::string name = Parts_.back()->FileName();
    Parts_.pop_back();
    if (!InMemory_)
        ::unlink(name.c_str());
    // The new last part's header gets an empty next name, ending the chain there.
    WritePartHeader(*Parts_.back(), Parts_.size() == 1 ? StubSize_ : 0, std::string());
}

// ---- the byte space ----

int64_t TSFSHugeFile::Seek(TSeekOrigin origin, int64_t offset)
{
    static const char* const kNegative = "TSFSHugeFile.Seek - Offset < 0 from file beginning.";
    const int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? Position_ : Size_;
    int64_t target = 0;
    // Overflow or a negative target throws and leaves the position unchanged.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw Exception(kNegative);
    Position_ = target;
    // A position past the end is allowed; the parts move only when it lies within the data, and
    // Write fills the gap.
    if (Position_ <= Size_)
        PositionPart();
    return Position_;
}

int64_t TSFSHugeFile::Read(void* buffer, int64_t count)
{
    if (Position_ > Size_)
        throw EReadError("TSFSHugeFile.Read - Stream read error.");
    // Clipping to the bytes left makes a read at the end return 0 rather than fail.
    count = std::min(count, Size_ - Position_);
    auto p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        int64_t k, o, room = 0;
        GetFileNoAndOffset(Position_, k, o);
        TSFSAbstractFile* part = SeekPart(k, o, room);
        if (!part)
            break;
        // At most room bytes per step, so a read never crosses a part boundary. A short read from
        // a part ends the loop with what was read.
        const int64_t want = std::min(count - done, room);
        const int64_t n = part->Read(p + done, want);
        if (n > 0) {
            done += n;
            Position_ += n;
        }
        if (n < want)
            break;
    }
    return done;
}

int64_t TSFSHugeFile::Write(const void* buffer, int64_t count)
{
    // A file that was never opened (or is closed on disk) has no parts to
    // grow from; writing must not make one.
    if (count <= 0 || Parts_.empty())
        return 0;
    // A write past the end first grows the file up to the position. SetSize leaves Position_ at
    // the new size, and the Seek confirms it.
    if (Position_ > Size_) {
        const int64_t target = Position_;
        SetSize(target);
        if (Seek(soFromBeginning, target) != target)
            return 0;
    }
    auto p = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        int64_t k, o, room = 0;
        GetFileNoAndOffset(Position_, k, o);
        // A position just past the last part adds a part; when that fails the write ends short.
        if (k == int64_t(Parts_.size()) && !AppendPartFile())
            break;
        TSFSAbstractFile* part = SeekPart(k, o, room);
        if (!part)
            break;
        const int64_t want = std::min(count - done, room);
        const int64_t n = part->Write(p + done, want);
        if (n > 0) {
            done += n;
            Position_ += n;
            Size_ = std::max(Size_, Position_);
        }
        if (n < want)
            break;
    }
    return done;
}

void TSFSHugeFile::ReadBuffer(void* buffer, int64_t count)
{
    // All or nothing: a short count throws, and a count of 0 does nothing.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("TSFSHugeFile.ReadBuffer - Stream read error");
}

void TSFSHugeFile::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("TSFSHugeFile.WriteBuffer - Stream write error");
}

void TSFSHugeFile::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw Exception("TSFSHugeFile.SetSize - Size < 0.");
    if (Parts_.empty())
        throw Exception("TSFSHugeFile.SetSize - File is not open.");
    int64_t k, o;
    GetFileNoAndOffset(newSize, k, o);
    try {
        if (newSize >= Size_) {
            // Each part is set to its full PartSize_ before the next is added, as opening
            // requires. With DataPerPart_ 1000, no stub, size 500 and newSize 2500, parts 0 and 1
            // become full and part 2 is set to header plus 500.
            while (k >= int64_t(Parts_.size())) {
                Parts_.back()->SetSize(PartSize_);
                // Without this the loop would never end on a full disk.
                if (!AppendPartFile())
                    throw EWriteError("TSFSHugeFile.SetSize - Stream write error");
            }
        } else {
            // Shrinking deletes every part after the one that holds the new end.
            while (k < int64_t(Parts_.size()) - 1)
                DeleteLastPartFile();
        }
        Parts_[size_t(k)]->SetSize(PartFileOffset(k, o));
    } catch (...) {
        RecountSize();
        Position_ = std::min(Position_, Size_);
        PositionPart();
        throw;
    }
    Size_ = newSize;
    Position_ = newSize;
    PositionPart();
}

void TSFSHugeFile::SetInMemory(bool value)
{
    // Each part is replaced by a copy of itself in the other mode, opened with Open(true) as new
    // parts are, at its old position. With no parts only the flag changes.
    if (value != InMemory_ && !Parts_.empty()) {
        for (auto& old : Parts_) {
            auto part = NewSFSPart(old->FileName(), ReadOnly_, Exclusive_, value);
            if (!part->Open(true))
                throw EFileError("Cannot create file \"" + old->FileName() + "\".");
            const int64_t pos = old->GetPosition();
            part->CopyFrom(*old, 0);
            part->Seek(pos, soFromBeginning);
            old = std::move(part);
        }
    }
    InMemory_ = value;
}

// ---- copying and streams ----

int64_t TSFSHugeFile::CopyFrom(TSFSHugeFile& source, int64_t count)
{
    const int64_t myPos = Position_;
    const int64_t srcPos = source.Position_;
    // This file is emptied first. A count of 0 copies the whole source from its start; otherwise
    // count bytes are taken from the source's current position, and a shorter source throws in
    // ReadBuffer.
    SetSize(0);
    if (count == 0) {
        source.Seek(soFromBeginning, 0);
        count = source.GetSize();
    }
    std::vector<uint8_t> buf(size_t(std::clamp<int64_t>(count, 0, kCopyChunk)));
    for (int64_t left = count; left > 0;) {
        const int64_t n = std::min(left, kCopyChunk);
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    // Both positions return to where they were, even if this file is now shorter than its old
    // position.
    source.Seek(soFromBeginning, srcPos);
    Seek(soFromBeginning, myPos);
    return count;
}

void TSFSHugeFile::SaveToStream(TStream& stream)
{
    const int64_t myPos = Position_;
    const int64_t streamPos = stream.GetPosition();
    TSFSHugeFilePartitionHeader h;
    InitPartHeader(h);
    // A fresh header with this part size and no next name, then all data and no stub: the stream
    // holds the layout of a single part.
    stream.WriteBuffer(&h, kPartHeaderSize);
    std::vector<uint8_t> buf(size_t(std::min(Size_, kCopyChunk)));
    Seek(soFromBeginning, 0);
    for (int64_t left = Size_; left > 0;) {
        const int64_t n = std::min(left, kCopyChunk);
        ReadBuffer(buf.data(), n);
        stream.WriteBuffer(buf.data(), n);
        left -= n;
    }
    stream.SetPosition(streamPos);
    Seek(soFromBeginning, myPos);
}

void TSFSHugeFile::LoadFromStream(TStream& stream)
{
    const int64_t myPos = Position_;
    const int64_t streamPos = stream.GetPosition();
    stream.SetPosition(0);
    TSFSHugeFilePartitionHeader h;
    // The header is read from the stream's start. Everything after it is copied until Read returns
    // nothing, and the stream's position is restored on both paths.
    if (stream.Read(&h, kPartHeaderSize) != kPartHeaderSize || !hasPartSignature(h)) {
        stream.SetPosition(streamPos);
        throw Exception("TSFSHugeFile.LoadFromStream - header corrupted or this is not SFS file.");
    }
    SetSize(0);
    std::vector<uint8_t> buf(static_cast<size_t>(kCopyChunk));
    for (;;) {
        const int64_t n = stream.Read(buf.data(), kCopyChunk);
        if (n <= 0)
            break;
        WriteBuffer(buf.data(), n);
    }
    stream.SetPosition(streamPos);
    Seek(soFromBeginning, myPos);
}

// ---- whole chains on disk ----

bool TSFSHugeFile::DeleteFile()
{
    // In memory, deleting only drops the parts.
    if (InMemory_) {
        Parts_.clear();
        Size_ = 0;
        return true;
    }
    // On disk an open chain is not deleted.
    if (!Parts_.empty())
        return false;
    const std::string folder = folderOf(FileName_);
    const std::string base = nameOf(FileName_);
    std::set<std::string> seen{base};
    std::string name = FileName_;
    for (bool first = true;; first = false) {
        auto part = openDiskPart(name, true);
        if (!part)
            return false;
        TSFSHugeFilePartitionHeader h;
        const bool ok = readPartHeader(*part, first ? CalculateStubSize(*part) : 0, h) && hasPartSignature(h);
        part.reset();
        // The named file goes whatever it holds; a later file only when it
        // is a part.
        if (!first && !ok)
            return false;
        if (::unlink(name.c_str()) != 0)
            return false;
        // The named file is removed even without a valid header, and is then treated as the end of
        // the chain. A later file without a header stops the walk with false, after the earlier
        // files are already gone.
        const auto next = ok ? nextNameOf(h) : std::optional<std::string>(std::string());
        if (!next)
            return false;
        if (next->empty())
            return true;
        if (!partSuffix(base, *next) || !seen.insert(*next).second)
            return false;
        name = folder + *next;
    }
}

bool TSFSHugeFile::RenameFile(const std::string& newName)
{
    const std::string folder = folderOf(FileName_);
    const std::string oldBase = nameOf(FileName_);
    const std::string newBase = nameOf(newName);
    const std::string newPath = folder + newBase;
    // Only the new base name counts, and the folder stays that of FileName_. The name must fit in
    // NextPartName.
    if (newBase.empty() || newBase.size() >= size_t(kPartNameSize))
        return false;

    if (InMemory_) {
        if (Parts_.empty())
            throw Exception("TSFSHugeFile.RenameFile - No memory files exist.");
        for (size_t i = 0; i < Parts_.size(); ++i) {
            const auto suffix = partSuffix(oldBase, nameOf(Parts_[i]->FileName()));
            // Each in-memory part keeps its old digit suffix under the new base, or takes its
            // index when its name does not fit the old pattern; the headers are then rewritten to
            // match.
            Parts_[i]->SetFileName(i == 0 ? newPath : folder + newBase + suffix.value_or(std::to_string(i)));
        }
        for (size_t i = 0; i + 1 < Parts_.size(); ++i)
            WritePartHeader(*Parts_[i], i == 0 ? StubSize_ : 0, nameOf(Parts_[i + 1]->FileName()));
        FileName_ = newPath;
        return true;
    }
    if (!Parts_.empty())
        return false;
    // The same base name means there is nothing to move.
    if (newBase == oldBase)
        return true;
    // The first file is moved without replacing anything; CarryParts then moves the rest.
    if (!moveNoReplace(FileName_, newPath))
        return false;
    FileName_ = newPath;
    return CarryParts(newPath, folder, oldBase, folder, newBase, true);
}

bool TSFSHugeFile::CopyFile(const std::string& newName)
{
    if (InMemory_) {
        // Only a single in-memory part can be copied. The copy is a new file on disk with the same
        // part size.
        if (Parts_.size() != 1)
            throw Exception("TSFSHugeFile.CopyFile - Cannot copy memory SFS file.");
        TSFSHugeFile copy(newName, false, false, false, PartSize_);
        if (!copy.Open(true, false))
            return false;
        copy.CopyFrom(*this, 0);
        return true;
    }
    if (!Parts_.empty() || sameFile(FileName_, newName))
        return false;
    const std::string folder = folderOf(FileName_);
    const std::string oldBase = nameOf(FileName_);
    const std::string newFolder = folderOf(newName);
    const std::string newBase = nameOf(newName);
    if (newBase.empty() || newBase.size() >= size_t(kPartNameSize))
        return false;
    // The first file is copied over any existing target. CarryParts then copies the rest and
    // rewrites headers in the copies only.
    if (!copyFileReplacing(FileName_, newName))
        return false;
    return CarryParts(newName, folder, oldBase, newFolder, newBase, false);
}

// Follows the chain from its first file, already moved or copied to its new
// name: every part after it is moved or copied from the old folder and base
// name to the new ones, and the header before it made to name it. A rename
// has already moved the first file, so a chain that goes on to something
// that is not one of its parts leaves that alone and counts as done; a copy
// must take every part or fail.
bool TSFSHugeFile::CarryParts(std::string current, const std::string& oldFolder, const std::string& oldBase,
                              const std::string& newFolder, const std::string& newBase, bool move)
{
    // Renaming "/d/a.qrz" to "b.qrz" works like this: /d/b.qrz names "a.qrz1", /d/a.qrz1 is moved
    // to /d/b.qrz1, /d/b.qrz is rewritten to name "b.qrz1", and the walk goes on from /d/b.qrz1.
    std::set<std::string> seen{oldBase};
    for (bool first = true;; first = false) {
        auto part = openDiskPart(current, false);
        if (!part)
            return false;
        const int64_t at = first ? CalculateStubSize(*part) : 0;
        TSFSHugeFilePartitionHeader h;
        if (!readPartHeader(*part, at, h) || !hasPartSignature(h))
            return move || first;
        const auto next = nextNameOf(h);
        if (!next)
            return move;
        if (next->empty())
            return true;
        const auto suffix = partSuffix(oldBase, *next);
        if (!suffix || !seen.insert(*next).second)
            return move;
        const std::string source = oldFolder + *next;
        const std::string target = newFolder + newBase + *suffix;
        {
            auto sp = openDiskPart(source, true);
            TSFSHugeFilePartitionHeader sh;
            // The source must itself be a part before it is touched, and a copy refuses to copy a
            // file onto itself.
            if (!sp || !readPartHeader(*sp, 0, sh) || !hasPartSignature(sh) || (!move && sameFile(source, target)))
                return false;
        }
        if (!(move ? moveNoReplace(source, target) : copyFileReplacing(source, target)))
            return false;
        setNextName(h, newBase + *suffix);
        // When the header cannot be rewritten, a move puts the part back under its old name.
        if (!storePartHeader(*part, at, h)) {
            if (move)
                moveNoReplace(target, source);
            return false;
        }
        current = target;
    }
}

} // namespace kavro
