// The block codec under compressed stored files: one call packs a block of a
// stored file at a compression level, one unpacks it, and each level has its
// block size (the unpacked size of every block but a file's last).
//
// The compressed-file stream reaches the codecs only through these three
// functions.
#pragma once

#include "store/Compression.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro {

// Packs `inSize` bytes into `out`; false for an empty block, an unknown level
// or a codec failure.
bool SFSCompressBlock(int level, const uint8_t* in, size_t inSize, std::vector<uint8_t>& out);
// Unpacks a block expected to give `expectedSize` bytes; false unless it
// does so exactly.
bool SFSDecompressBlock(int level, const uint8_t* in, size_t inSize, size_t expectedSize,
                        std::vector<uint8_t>& out);
// Unpacked bytes in every block but a file's last.
int SFSBlockSize(int level);

} // namespace kavro
