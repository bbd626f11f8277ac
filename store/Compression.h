// The codec pair under compressed stored files: one block of a stored file
// is packed and unpacked at the compression level chosen for it, and each
// level has its own block size.
//
// Levels use zlib, bzip2 or the PPMd coder (store/Ppmd.h) at three strengths
// each. The program itself stores everything at sfsNone; the other levels
// are here so that containers made by other software can still be read.
#pragma once

#include "base/Exception.h"

#include <cstdint>
#include <vector>

namespace kavro {

// Stored as its ordinal in the container header and in the header of a
// compressed stored file; values above 9 may be read from a damaged file and
// are refused by every function below.
enum TSFSCompressionLevel : uint8_t {
    sfsNone = 0,
    zlibFastest = 1,
    zlibNormal = 2,
    ppmNormal = 3,
    ppmMax = 4,
    zlibMax = 5,
    ppmFastest = 6,
    bzipFastest = 7,
    bzipNormal = 8,
    bzipMax = 9,
};
constexpr uint8_t kLastCompressionLevel = bzipMax;

// Packed PPMd block: a little-endian header word, then the coded stream.
// Bits 0-3: model order - 1; bits 4-11: model memory in MB - 1; bits 12-15:
// the variant letter counted from A (6 = G); bits 16-31: zero.
namespace ppmblock {
constexpr int kHeaderSize = 4;
constexpr uint32_t kVariantG = 6;
constexpr uint32_t HeaderWord(int order, uint32_t memoryMB)
{
    return uint32_t(order - 1) | ((memoryMB - 1) << 4) | (kVariantG << 12);
}
} // namespace ppmblock

// A zlib or bzip2 library failure while packing.
class ECompressionError : public Exception {
public:
    using Exception::Exception;
};

// Packs `size` bytes at `level` into `out` (replaced); `outSize` gets the
// packed length. False for 0 bytes, an undefined level, PPMd model memory
// that cannot be had, or PPMd output that would not fit in size + size / 20
// + 50 bytes (the caller then stores the block some other way). Library
// failures of zlib and bzip2 raise ECompressionError.
bool SFSInternalCompressBuffer(const void* data, int size, std::vector<uint8_t>& out, uint8_t level,
                               int& outSize);

// Unpacks `size` bytes at `level` into `out` (replaced). `outSize` enters as
// the unpacked length the block header promises and leaves as the length
// produced. True only when the whole packed stream was used and produced
// exactly that length; a promise above the level's block size (for PPMd
// blocks, above the largest PPMd block size, since the block's own header
// names the model) is refused before anything is allocated. Never throws.
bool SFSInternalDecompressBuffer(const void* data, int size, std::vector<uint8_t>& out, uint8_t level,
                                 int& outSize);

// Bytes of unpacked data in every block but the last; 1048576 for an
// undefined level.
int SFSInternalGetBlockSize(uint8_t level);

} // namespace kavro
