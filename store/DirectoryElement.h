// One directory record of a container: every file and folder is one fixed
// 512-byte record, little-endian, stored as-is in the directory pages. Its
// item number is its position in the directory; the root folder has no
// record and is item number -1.
#pragma once

#include "store/FileTime.h"
#include "store/PasswordHeaderBytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

static_assert(std::endian::native == std::endian::little,
              "directory records are stored in the machine's byte order");

inline constexpr size_t kDirectoryElementSize = 512;
// Names are at most 259 8-bit (Windows-1252) characters, zero-terminated.
inline constexpr size_t kMaxFileNameLength = 259;
inline constexpr size_t kFileNameFieldSize = 260;

inline constexpr int32_t kRootItemNo = -1;
// Attribute bits of the platform's file attributes that the store uses.
inline constexpr int32_t faReadOnly = 0x01;
inline constexpr int32_t faHidden = 0x02;
inline constexpr int32_t faSysFile = 0x04;
inline constexpr int32_t faVolumeID = 0x08;
inline constexpr int32_t faDirectory = 0x10;
inline constexpr int32_t faArchive = 0x20;
inline constexpr int32_t faAnyFile = 0x3F;

#pragma pack(push, 1)
struct TDirectoryElement {
    int32_t FirstMapPageNo;   // first file map page; -1 without pages, always -1 for a folder
    int64_t Size;             // file size in bytes; 0 for a folder
    FILETIME CreationTime;    // universal time
    FILETIME LastWriteTime;
    FILETIME LastAccessTime;
    int32_t Attr;             // 0 for a new file, faDirectory for a new folder
    int32_t ParentItemNo;     // containing folder; kRootItemNo for the root
    uint8_t Reserved1[4];
    TPasswordHeader PasswordHeader; // zero when the file has no password of its own
    uint8_t IsDirectory;      // 1 folder, 0 file
    uint8_t Deleted;          // 1 when the record is free for reuse
    uint8_t Encrypted;        // 1 when the file has its own password
    uint8_t Reserved2;
    char Name[kFileNameFieldSize];
    uint8_t Reserved3[28];
};
#pragma pack(pop)

static_assert(sizeof(TDirectoryElement) == kDirectoryElementSize);
static_assert(offsetof(TDirectoryElement, Size) == 4);
static_assert(offsetof(TDirectoryElement, CreationTime) == 12);
static_assert(offsetof(TDirectoryElement, LastWriteTime) == 20);
static_assert(offsetof(TDirectoryElement, LastAccessTime) == 28);
static_assert(offsetof(TDirectoryElement, Attr) == 36);
static_assert(offsetof(TDirectoryElement, ParentItemNo) == 40);
static_assert(offsetof(TDirectoryElement, PasswordHeader) == 48);
static_assert(offsetof(TDirectoryElement, IsDirectory) == 220);
static_assert(offsetof(TDirectoryElement, Deleted) == 221);
static_assert(offsetof(TDirectoryElement, Encrypted) == 222);
static_assert(offsetof(TDirectoryElement, Name) == 224);
static_assert(offsetof(TDirectoryElement, Reserved3) == 484);

// A new record: all zero.
void InitDirectoryElement(TDirectoryElement& Record);
// Stores at most kMaxFileNameLength characters of Name, zero-terminated.
void SetFileName(std::string_view Name, TDirectoryElement& Record);
// The record's name: up to the first zero, never more than
// kMaxFileNameLength characters (a damaged record may lack its zero).
std::string_view GetFileName(const TDirectoryElement& Record);

inline bool IsDeleted(const TDirectoryElement& Record) { return Record.Deleted != 0; }
inline bool IsFolder(const TDirectoryElement& Record) { return Record.IsDirectory != 0; }

} // namespace kavro
