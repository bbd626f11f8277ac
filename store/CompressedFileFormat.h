// Byte layout of a compressed stored file: a 128-byte file header starting
// with "AACS", then blocks, each a 16-byte block header and its packed bytes.
// A block header names the offset of the next one, so a block rewritten
// smaller in place may leave unused bytes before the next header.
//
// All numbers are little-endian; the structures are stored as they lie in the
// stored file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kavro {

static_assert(std::endian::native == std::endian::little,
              "compressed-file headers are stored in the machine's byte order");

inline constexpr char kCompressedMagic[4] = {'A', 'A', 'C', 'S'};
inline constexpr int kCompressedHeaderSize = 128;
inline constexpr int kBlockHeaderSize = 16;
inline constexpr float kCompressedVersion = 2.0f;
static_assert(std::bit_cast<uint32_t>(kCompressedVersion) == 0x40000000);

#pragma pack(push, 1)
struct TSFSCompressedFileHeader {
    char Magic[4];            // kCompressedMagic
    int32_t BlockSize;        // unpacked size of every block but the last
    int32_t Zero1;
    int32_t BlockCount;
    float Version;            // kCompressedVersion
    uint8_t CompressionLevel; // TSFSCompressionLevel
    uint8_t Zero2[2];
    int32_t SkipCount;        // bytes between this header and the first block header; written 0
    uint8_t Zero3[101];
};

struct TSFSBlockHeader {
    int32_t PackedSize;       // packed bytes after this header
    int32_t UnpackedSize;     // the block size, or the remainder for the last block
    uint32_t CheckValue;      // CRC16 (start 0) of the unpacked bytes
    int32_t NextOffset;       // offset of the next block header; for the last, just past its bytes
};
#pragma pack(pop)

static_assert(sizeof(TSFSCompressedFileHeader) == kCompressedHeaderSize);
static_assert(offsetof(TSFSCompressedFileHeader, BlockSize) == 4);
static_assert(offsetof(TSFSCompressedFileHeader, BlockCount) == 12);
static_assert(offsetof(TSFSCompressedFileHeader, Version) == 16);
static_assert(offsetof(TSFSCompressedFileHeader, CompressionLevel) == 20);
static_assert(offsetof(TSFSCompressedFileHeader, SkipCount) == 23);
static_assert(sizeof(TSFSBlockHeader) == kBlockHeaderSize);
static_assert(offsetof(TSFSBlockHeader, UnpackedSize) == 4);
static_assert(offsetof(TSFSBlockHeader, CheckValue) == 8);
static_assert(offsetof(TSFSBlockHeader, NextOffset) == 12);

} // namespace kavro
