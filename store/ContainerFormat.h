// Byte layout of a container file: the part header at the start of every
// part file, the container header in the first 256 bytes of the logical
// space, and the header in front of every page.
//
// The structures are stored exactly as they lie on disk (packed,
// little-endian), so the whole format can be read in this one place.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "store/PasswordHeaderBytes.h"

namespace kavro {

static_assert(std::endian::native == std::endian::little,
              "the container structures are stored as the little-endian machine holds them");

// ---- Part files ----

inline constexpr char kPartSignature[8] = {'A', 'A', 'M', 'V', 'H', 'F', 'S', 'S'};
inline constexpr int kPartHeaderSize = 280;
inline constexpr int kPartNameSize = 261;  // NextPartName, zero-terminated
// The smallest part holds 100 logical bytes after its header.
inline constexpr int64_t kMinPartData = 100;
inline constexpr int64_t kMinPartSize = kPartHeaderSize + kMinPartData;

#pragma pack(push, 1)
struct TSFSHugeFilePartitionHeader {
    char Signature[8];               // kPartSignature
    int64_t PartSize;                // size of a full part file, header (and stub) included
    char NextPartName[kPartNameSize];  // file name of the next part, no folder; empty in the last
    uint8_t Padding[3];
};
#pragma pack(pop)
static_assert(sizeof(TSFSHugeFilePartitionHeader) == kPartHeaderSize);
static_assert(offsetof(TSFSHugeFilePartitionHeader, PartSize) == 8);
static_assert(offsetof(TSFSHugeFilePartitionHeader, NextPartName) == 16);
static_assert(offsetof(TSFSHugeFilePartitionHeader, Padding) == 277);

// ---- Container header (logical offset 0) ----

inline constexpr char kContainerSignature[8] = {'A', 'A', 'S', 'F', 'S', 'S', 'G', 'N'};
inline constexpr int kContainerHeaderSize = 256;
inline constexpr float kContainerVersion = 2.2f;
static_assert(std::bit_cast<uint32_t>(kContainerVersion) == 0x400CCCCD);
// The header checksum is the XOR of the 32-bit words from this offset to the end.
inline constexpr int kHeaderChecksumStart = 12;


#pragma pack(push, 1)
struct TSFSHeader {
    char Signature[8];            // kContainerSignature
    uint32_t HeaderChecksum;
    float Version;                // kContainerVersion
    int32_t PageSize;
    int32_t ExtentPageCount;
    int32_t FirstExtentPageNo;    // always 1
    int32_t GAMPageCount;         // also the number of SGAM pages
    int32_t PFSPageCount;
    int32_t DIRPageCount;
    int32_t FirstDIRPageNo;       // 0 while DIRPageCount is 0
    int32_t DIRItemCount;         // deleted records included
    int32_t PageCount;            // page 0 included
    TPasswordHeader PasswordHeader;
    uint8_t Encrypted;
    uint8_t CompressionLevel;     // TSFSCompressionLevel chosen at creation
    uint8_t Reserved[30];         // zero, or a TDirIndexSeal (below)
};
#pragma pack(pop)
static_assert(sizeof(TSFSHeader) == kContainerHeaderSize);
static_assert(offsetof(TSFSHeader, HeaderChecksum) == 8);
static_assert(offsetof(TSFSHeader, Version) == kHeaderChecksumStart);
static_assert(offsetof(TSFSHeader, PageSize) == 16);
static_assert(offsetof(TSFSHeader, ExtentPageCount) == 20);
static_assert(offsetof(TSFSHeader, FirstExtentPageNo) == 24);
static_assert(offsetof(TSFSHeader, GAMPageCount) == 28);
static_assert(offsetof(TSFSHeader, PFSPageCount) == 32);
static_assert(offsetof(TSFSHeader, DIRPageCount) == 36);
static_assert(offsetof(TSFSHeader, FirstDIRPageNo) == 40);
static_assert(offsetof(TSFSHeader, DIRItemCount) == 44);
static_assert(offsetof(TSFSHeader, PageCount) == 48);
static_assert(offsetof(TSFSHeader, PasswordHeader) == 52);
static_assert(offsetof(TSFSHeader, Encrypted) == 224);
static_assert(offsetof(TSFSHeader, CompressionLevel) == 225);
static_assert(offsetof(TSFSHeader, Reserved) == 226);

// ---- Directory index ----
//
// A large container carries an index of its directory, so that opening it
// and looking a name up read a few pages instead of every directory page.
// The index is an ordinary stored file at the root (kDirIndexName, hidden
// and marked as the system's), which software that does not know it keeps
// like any other file. It holds, for every live record, its folder, name,
// attributes and item number, sorted by folder and name, and the numbers of
// the directory pages in chain order.
//
// The index is only trusted under a seal kept in the container header's
// reserved bytes: written by the last write of a close, it names the file's
// modification time that close gave the file, to the nanosecond. Any later
// write by any program changes that time, so a seal that still matches the
// file proves that nothing was written since, the index included; anything
// else (no seal, another time, a count that disagrees) and the directory is
// read whole, as without an index. A container is sealed only when no page
// in use can lack an owner, so a sealed container needs no orphan search.

inline constexpr char kDirIndexName[] = "DirectoryIndex.kdx";
inline constexpr int32_t kDirIndexAttr = 0x02 | 0x04;  // hidden, system
inline constexpr char kDirIndexSealMagic[4] = {'K', 'D', 'X', '1'};
inline constexpr char kDirIndexMagic[8] = {'K', 'A', 'V', 'D', 'I', 'D', 'X', '1'};

#pragma pack(push, 1)
struct TDirIndexSeal {
    char Magic[4];              // kDirIndexSealMagic
    int64_t ModifiedNs;         // the file's modification time, ns since 1970
    int32_t IndexMapPageNo;     // first map page of the index file
    uint32_t IndexId;           // the index file's TDirIndexHeader::Id
    int64_t RecordPages;        // data and map pages the records may own
    uint8_t Zero[2];
};
#pragma pack(pop)
static_assert(sizeof(TDirIndexSeal) == sizeof(TSFSHeader::Reserved));

// The index file is read in blocks of a page's data size: block k is its
// k-th data page. Block 0 holds the header; the others hold either page
// numbers of the directory chain (int32, as many as fill a block), the
// first key of every entry block (a TDirIndexKey each), or entries.
#pragma pack(push, 1)
struct TDirIndexHeader {
    char Magic[8];              // kDirIndexMagic
    uint32_t Id;                // drawn when the index is written; the seal names it
    int32_t PageSize;           // of the container
    int32_t DIRItemCount;       // the container header's counts the index was made for
    int32_t DIRPageCount;
    int32_t FirstDIRPageNo;
    int32_t EntryCount;         // live records
    int32_t PagesFirstBlock, PagesBlockCount;
    int32_t FenceFirstBlock, FenceBlockCount;
    int32_t EntryFirstBlock, EntryBlockCount;
};
struct TDirIndexKey {
    int32_t Parent;             // kRootItemNo for the root
    uint32_t NameHash;          // of the name folded to upper case
};
// An entry block: a uint16 count, then that many entries, each a
// TDirIndexEntry followed by NameLength name bytes. Entries are sorted by
// parent, then name hash, then item number, and never cross a block.
struct TDirIndexEntry {
    TDirIndexKey Key;
    int32_t ItemNo;
    int32_t Attr;
    uint8_t Flags;              // kDirIndexFolder, kDirIndexEncrypted
    uint16_t NameLength;
};
#pragma pack(pop)
inline constexpr uint8_t kDirIndexFolder = 1;
inline constexpr uint8_t kDirIndexEncrypted = 2;

// ---- Pages ----

inline constexpr int kPageHeaderSize = 32;
// Geometry the program creates its containers with.
inline constexpr int kDefaultPageSize = 4096;
inline constexpr int kDefaultExtentPageCount = 8;
// Headers read from a file must keep the free-space maps in step: the
// first extent holds the first PFS, GAM and SGAM pages.
inline constexpr int kMinStoredExtentPageCount = 3;
// Larger pages are refused when read from a file, so that a damaged header
// cannot ask for huge page buffers.
inline constexpr int kMaxStoredPageSize = 1 << 20;

// Directory pages hold whole records of this size.
inline constexpr int kDirectoryRecordSize = 512;

enum : uint8_t {
    ptDirectory = 1,
    ptGAM = 2,
    ptSGAM = 3,
    ptPFS = 4,
    ptFileMap = 5,
    ptFileData = 6,
};

enum : uint8_t {
    etNone = 0,      // plain page data
    etRijndael = 1,  // enciphered under the data key
};

#pragma pack(push, 1)
struct TPageHeader {
    int32_t NextPageNo;       // next page of a chain, -1 at the end
    uint32_t Checksum;        // of the data bytes as written (after enciphering)
    uint8_t PageType;
    uint8_t EncryptionType;
    uint8_t ChecksumType;     // crcXor32, crcCrc16, anything else: none
    uint8_t Reserved[21];
};
#pragma pack(pop)
static_assert(sizeof(TPageHeader) == kPageHeaderSize);
static_assert(offsetof(TPageHeader, Checksum) == 4);
static_assert(offsetof(TPageHeader, PageType) == 8);
static_assert(offsetof(TPageHeader, EncryptionType) == 9);
static_assert(offsetof(TPageHeader, ChecksumType) == 10);

} // namespace kavro
