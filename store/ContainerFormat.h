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
    uint8_t Reserved[30];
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
