// Compressed stored files that unpack to far more than they take: the bytes
// of a stored file in the "AACS" form whose every block is one block of
// zeros at a compression level, repeated. A few kilobytes name hundreds of
// megabytes, and every block unpacks honestly to what its header says, so
// only a ceiling on what a read may take stops them.
#pragma once

#include "crypto/Crc16.h"
#include "store/CompressedFileFormat.h"
#include "store/Compression.h"
#include "store/SFSBlockCodec.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavro::test {

// The levels of every codec family: zlib, bzip2 and PPMd.
inline constexpr TSFSCompressionLevel kPackingLevels[] = {zlibFastest, zlibNormal, zlibMax,
                                                          bzipFastest, bzipNormal, bzipMax,
                                                          ppmFastest,  ppmNormal,  ppmMax};

// A stored file at Level that unpacks to at least Unpacked bytes of zeros.
inline std::vector<uint8_t> CompressionBomb(TSFSCompressionLevel Level, int64_t Unpacked)
{
    const int blockSize = SFSBlockSize(Level);
    const std::vector<uint8_t> zeros(size_t(blockSize), 0);
    std::vector<uint8_t> packed;
    if (!SFSCompressBlock(Level, zeros.data(), zeros.size(), packed))
        throw std::runtime_error("level " + std::to_string(int(Level)) + " cannot pack a block");
    const int32_t blocks = int32_t((Unpacked + blockSize - 1) / blockSize);

    TSFSCompressedFileHeader header{};
    std::memcpy(header.Magic, kCompressedMagic, sizeof header.Magic);
    header.BlockSize = blockSize;
    header.BlockCount = blocks;
    header.Version = kCompressedVersion;
    header.CompressionLevel = Level;
    std::vector<uint8_t> file(kCompressedHeaderSize);
    std::memcpy(file.data(), &header, sizeof header);

    TSFSBlockHeader block{};
    block.PackedSize = int32_t(packed.size());
    block.UnpackedSize = blockSize;
    block.CheckValue = CRC16(0, zeros.data(), zeros.size());
    for (int32_t i = 0; i < blocks; ++i) {
        block.NextOffset = int32_t(file.size() + kBlockHeaderSize + packed.size());
        const auto* raw = reinterpret_cast<const uint8_t*>(&block);
        file.insert(file.end(), raw, raw + kBlockHeaderSize);
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

} // namespace kavro::test
