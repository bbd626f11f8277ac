// The disk side of transfers between a container and a disk folder.
//
// Container names are Windows-1252 with "\" or "/" as separators; disk names
// are UTF-8 with "/". A name crosses only when it converts both ways, is a
// single path element (not empty, ".", "..", no separator, no NUL) and fits
// the container's 259 characters. File attributes map to the disk as
// read-only = no owner write bit, hidden = a leading dot, folder 16 and
// archive 32 for every plain file.
//
// Folders below a transfer's root are opened element by element without
// following symbolic links, so nothing in the tree can send a read or a
// write outside it.
#pragma once

#include "base/Stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace kavro {

std::optional<std::u16string> Utf8ToUtf16(std::string_view Text);
std::string Utf16ToUtf8(std::u16string_view Text);

// The container name of a disk name; nullopt with the reason when it cannot
// cross.
std::optional<std::string> DiskNameToContainerName(std::string_view DiskName, std::string& Problem);
// The disk name of a container name; nullopt with the reason when it cannot
// cross.
std::optional<std::string> ContainerNameToDiskName(std::string_view Name, std::string& Problem);

// Attribute word of a disk entry.
int32_t DiskAttributes(const struct stat& Status, std::string_view Name);
// Local DOS date and time of a disk time (seconds since 1970 in universal
// time, and nanoseconds); false outside the DOS range.
bool UnixTimeToDosDateTime(int64_t Seconds, int64_t Nanoseconds, uint32_t& DosDateTime);
bool DosDateTimeToUnixTime(uint32_t DosDateTime, int64_t& Seconds);

// Makes the folder and every missing parent (following the path as given,
// as the user's own choice of folder).
bool DiskForceDirectories(const std::string& Path);
bool DiskDirectoryExists(const std::string& Path);
// Joins a folder and a name with one "/".
std::string DiskJoin(const std::string& Folder, const std::string& Name);

// An open file descriptor, closed with the object.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int Fd) : Fd(Fd) {}
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(TFileDescriptor&& Other) noexcept : Fd(Other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return Fd; }
    bool Valid() const { return Fd >= 0; }
    int Release();
    void Reset(int NewFd = -1);

private:
    int Fd = -1;
};

// A stream over an open disk file (not owned).
class TDiskHandleStream : public TStream {
public:
    explicit TDiskHandleStream(int Fd) : Fd(Fd) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;

private:
    int Fd;
};

// One entry of a disk folder listing; symbolic links are listed, not followed.
struct TDiskEntry {
    std::string Name;
    struct stat Status {};
};

// A transfer's root folder and the folders below it. Relative folders are
// "a/b/" paths; each element is opened with O_NOFOLLOW, and created first
// when asked to.
class TDiskTree {
public:
    // Opens the root (which may itself be reached through a link: the caller
    // chose it). False when it is not a folder.
    bool Open(const std::string& Root);
    const std::string& Root() const { return RootPath; }

    // The folder's descriptor, or -1 with the reason.
    int Folder(const std::string& Relative, bool Create, std::string& Problem);
    // Entries of a folder, sorted by name, without "." and "..".
    bool List(const std::string& Relative, std::vector<TDiskEntry>& Entries, std::string& Problem);

private:
    std::string RootPath;
    TFileDescriptor RootFd;
    std::string CachedRelative;
    TFileDescriptor CachedFd;
};

} // namespace kavro
