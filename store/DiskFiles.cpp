/*
 * Converts names, attributes and times between the local disk and the container, and provides the
 * file access a transfer needs: descriptor ownership, a stream over a descriptor, and a tree of
 * folders opened relative to one root. Disk names are UTF-8 and container names Windows-1252; both
 * convert through UTF-16, and a name is accepted only as a single path element. TDiskTree walks a
 * relative path one element at a time with openat and O_NOFOLLOW, and it keeps the last folder it
 * opened so that repeated requests for that folder open nothing. Stream failures throw EReadError
 * or EWriteError; the other functions report failure through their result and, where one is
 * passed, a Problem text.
 */
#include "store/DiskFiles.h"

#include "base/Win1252.h"
#include "store/DirectoryElement.h"
#include "store/FileTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kavro {

// ---- text ----

std::optional<std::u16string> Utf8ToUtf16(std::string_view Text)
{
    std::u16string out;
    out.reserve(Text.size());
    // Decoding is strict: a bad lead byte, a truncated sequence, a bad continuation byte, an
    // overlong form, a surrogate or a value above U+10FFFF makes the whole text fail instead of
    // being replaced.
    for (size_t i = 0; i < Text.size();) {
        const auto c = uint8_t(Text[i]);
        char32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            return std::nullopt;
        }
        if (i + n > Text.size())
            return std::nullopt;
        // For C3 A9, the lead gives 0x03 and the continuation 0x29, so cp = 0x03 << 6 | 0x29 =
        // 0xE9.
        for (size_t k = 1; k < n; ++k) {
            const auto d = uint8_t(Text[i + k]);
            if ((d & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point each length may encode; C0 80 decodes to 0 and is refused as
        // overlong.
        static constexpr char32_t kMinOf[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinOf[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Above the BMP a surrogate pair is written, so U+1F600 becomes 0xD83D 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += n;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char32_t cp = Text[i];
        // A well-formed pair is joined back into one code point, and any lone surrogate becomes
        // U+FFFD, so this conversion never fails.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

// Why a name is not a single path element of either side; empty when it is.
std::string elementProblem(std::string_view Name)
{
    if (Name.empty())
        return "empty name";
    if (Name == "." || Name == "..")
        return "name refers to a folder above";
    // The explicit length of 3 keeps the zero byte among the refused characters.
    if (Name.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos)
        return "name holds a path separator";
    return {};
}

} // namespace

std::optional<std::string> DiskNameToContainerName(std::string_view DiskName, std::string& Problem)
{
    // The element checks run on the raw UTF-8, before any conversion.
    Problem = elementProblem(DiskName);
    if (!Problem.empty())
        return std::nullopt;
    const auto wide = Utf8ToUtf16(DiskName);
    // Bad UTF-8 and a character with no Windows-1252 form give the same problem.
    const auto name = wide ? ToWin1252(*wide) : std::nullopt;
    if (!name) {
        Problem = "name has no Windows-1252 form";
        return std::nullopt;
    }
    // The limit counts Windows-1252 characters after conversion, one byte each, so é counts once
    // even though it takes two UTF-8 bytes.
    if (name->size() > kMaxFileNameLength) {
        Problem = "name longer than 259 characters";
        return std::nullopt;
    }
    // Wildcards are refused only in this direction; a container name that holds them is still
    // converted to a disk name.
    if (name->find_first_of("*?") != std::string::npos) {
        Problem = "name holds a wildcard";
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> ContainerNameToDiskName(std::string_view Name, std::string& Problem)
{
    Problem = elementProblem(Name);
    if (!Problem.empty())
        return std::nullopt;
    if (Name.size() > kMaxFileNameLength) {
        Problem = "name longer than 259 characters";
        return std::nullopt;
    }
    return Utf16ToUtf8(FromWin1252(Name));
}

// ---- attributes and times ----

int32_t DiskAttributes(const struct stat& Status, std::string_view Name)
{
    // Files get faArchive and folders faDirectory. Only the owner's write bit decides read-only,
    // and a leading dot marks the entry hidden.
    int32_t attr = S_ISDIR(Status.st_mode) ? faDirectory : faArchive;
    if (!(Status.st_mode & S_IWUSR))
        attr |= faReadOnly;
    if (!Name.empty() && Name[0] == '.')
        attr |= faHidden;
    return attr;
}

bool UnixTimeToDosDateTime(int64_t Seconds, int64_t Nanoseconds, uint32_t& DosDateTime)
{
    // Times before 1970 are refused, not converted.
    if (Seconds < 0 || Nanoseconds < 0)
        return false;
    // FILETIME counts 100-nanosecond ticks, so nanoseconds are divided by 100 and anything finer
    // is dropped; the universal time is then made into a local DOS date and time.
    const FILETIME utc =
        kFileTimeUnixEpoch + uint64_t(Seconds) * kFileTimeTicksPerSecond + uint64_t(Nanoseconds) / 100;
    return FileTimeToLocalDosDateTime(utc, DosDateTime);
}

bool DosDateTimeToUnixTime(uint32_t DosDateTime, int64_t& Seconds)
{
    FILETIME local = 0, utc = 0;
    // The DOS value is local time, so it is turned into universal time before being measured from
    // the Unix epoch; a result before the epoch fails, and fractions of a second are cut off.
    if (!DosDateTimeToFileTime(DosDateTime, local) || !LocalFileTimeToFileTime(local, utc) ||
        utc < kFileTimeUnixEpoch)
        return false;
    Seconds = int64_t((utc - kFileTimeUnixEpoch) / kFileTimeTicksPerSecond);
    return true;
}

// ---- folders ----

bool DiskDirectoryExists(const std::string& Path)
{
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskForceDirectories(const std::string& Path)
{
    if (Path.empty())
        return false;
    if (DiskDirectoryExists(Path))
        return true;
    std::string path = Path;
    // Trailing slashes are stripped so that rfind finds the parent's separator; a lone slash is
    // kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    // Parents are made first, recursively. A slash at position 0 means the parent is the
    // filesystem root, which is never made.
    if (slash != std::string::npos && slash > 0 && !DiskForceDirectories(path.substr(0, slash)))
        return false;
    // EEXIST is accepted only if the path is now a folder, which covers a folder made meanwhile by
    // someone else; a file of that name still fails.
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DiskDirectoryExists(path));
}

std::string DiskJoin(const std::string& Folder, const std::string& Name)
{
    // An empty folder yields the name alone, and no second slash is added after one already there.
    if (Folder.empty())
        return Name;
    return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& Other) noexcept
{
    // The self-check keeps a self-move from closing the descriptor this object holds.
    if (this != &Other)
        Reset(Other.Release());
    return *this;
}

int TFileDescriptor::Release()
{
    const int fd = Fd;
    Fd = -1;
    return fd;
}

void TFileDescriptor::Reset(int NewFd)
{
    // The old descriptor is closed first, so this object alone owns the new one.
    if (Fd >= 0)
        ::close(Fd);
    Fd = NewFd;
}

// ---- stream over a descriptor ----

int64_t TDiskHandleStream::Read(void* Buffer, int64_t Count)
{
    auto* p = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    // read may return fewer bytes than asked. The loop retries interrupted calls and stops at end
    // of file, so a short count means the file ended.
    while (done < Count) {
        const ssize_t n = ::read(Fd, p + done, size_t(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(std::string("Stream read error. ") + std::strerror(errno));
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t TDiskHandleStream::Write(const void* Buffer, int64_t Count)
{
    const auto* p = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    // Partial writes are continued until all Count bytes are written or an error throws.
    while (done < Count) {
        const ssize_t n = ::write(Fd, p + done, size_t(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
        done += n;
    }
    return done;
}

int64_t TDiskHandleStream::Seek(int64_t Offset, int Origin)
{
    // Any origin other than the beginning or the current position counts from the end.
    const int whence = Origin == soFromBeginning ? SEEK_SET : Origin == soFromCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(Fd, off_t(Offset), whence);
    if (at < 0)
        throw EReadError("Stream seek error");
    return int64_t(at);
}

int64_t TDiskHandleStream::GetSize()
{
    struct stat st {};
    if (::fstat(Fd, &st) != 0)
        throw EReadError("Stream read error");
    return int64_t(st.st_size);
}

void TDiskHandleStream::SetSize(int64_t NewSize)
{
    if (::ftruncate(Fd, off_t(NewSize)) != 0)
        throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
}

// ---- a transfer's tree ----

bool TDiskTree::Open(const std::string& Root)
{
    // An empty root means the current folder. Reopening drops the cached folder, which belonged to
    // the previous root.
    RootPath = Root.empty() ? std::string(".") : Root;
    RootFd.Reset(::open(RootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    CachedRelative.clear();
    CachedFd.Reset();
    return RootFd.Valid();
}

int TDiskTree::Folder(const std::string& Relative, bool Create, std::string& Problem)
{
    if (Relative.empty())
        return RootFd.Get();
    // Only the last folder opened is cached, and a request for another path closes it. A returned
    // descriptor therefore stays valid only until the next Folder call with a different path, or
    // until Open.
    if (CachedFd.Valid() && Relative == CachedRelative)
        return CachedFd.Get();
    TFileDescriptor current;
    int at = RootFd.Get();
    size_t start = 0;
    while (start < Relative.size()) {
        size_t end = Relative.find('/', start);
        if (end == std::string::npos)
            end = Relative.size();
        const std::string element = Relative.substr(start, end - start);
        start = end + 1;
        // Repeated or trailing slashes give empty elements, which are skipped.
        if (element.empty())
            continue;
        // With Create, each element is made before it is opened, and one that already exists is
        // fine.
        if (Create && ::mkdirat(at, element.c_str(), 0777) != 0 && errno != EEXIST) {
            Problem = std::string("folder cannot be made: ") + std::strerror(errno);
            return -1;
        }
        // Because of O_NOFOLLOW, a link in the path fails with ELOOP instead of being followed,
        // and ENOTDIR means a file holds the name.
        const int fd = ::openat(at, element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            Problem = errno == ENOTDIR || errno == ELOOP ? "a file or link has the folder's name"
                                                          : std::string("folder cannot be opened: ") +
                                                                std::strerror(errno);
            return -1;
        }
        // Each Reset closes the previous element's descriptor, so only the deepest one stays open.
        // On failure, the partly opened one closes when current goes out of scope, and the cache
        // is left unchanged.
        current.Reset(fd);
        at = fd;
    }
    CachedFd = std::move(current);
    CachedRelative = Relative;
    return CachedFd.Get();
}

bool TDiskTree::List(const std::string& Relative, std::vector<TDiskEntry>& Entries, std::string& Problem)
{
    Entries.clear();
    const int folder = Folder(Relative, false, Problem);
    if (folder < 0)
        return false;
    // A fresh descriptor is opened because closedir closes the one fdopendir takes, and that must
    // not be the cached folder's.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        Problem = std::string("folder cannot be listed: ") + std::strerror(errno);
        return false;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        TDiskEntry entry;
        entry.Name = name;
        // AT_SYMLINK_NOFOLLOW reports a link itself, not its target.
        if (::fstatat(::dirfd(dir), name.c_str(), &entry.Status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since the listing began
        Entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // Sorting by name bytes gives the same order whatever order readdir returns.
    std::sort(Entries.begin(), Entries.end(),
              [](const TDiskEntry& a, const TDiskEntry& b) { return a.Name < b.Name; });
    return true;
}

} // namespace kavro
