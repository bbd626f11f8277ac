// The copy level only: stands in for the codecs until they are built.
#include "store/SFSBlockCodec.h"

namespace kavro {

// Supports only sfsNone: any other level, or empty input, gives false with out empty; sfsNone
// copies the bytes unchanged.
bool SFSCompressBlock(int level, const uint8_t* in, size_t inSize, std::vector<uint8_t>& out)
{
    out.clear();
    if (inSize == 0 || level != sfsNone)
        return false;
    out.assign(in, in + inSize);
    return true;
}

// Accepts only sfsNone blocks whose stored length equals the expected length, and copies them
// unchanged.
bool SFSDecompressBlock(int level, const uint8_t* in, size_t inSize, size_t expectedSize,
                        std::vector<uint8_t>& out)
{
    out.clear();
    if (expectedSize == 0 || level != sfsNone || inSize != expectedSize)
        return false;
    out.assign(in, in + inSize);
    return true;
}

// Same sizes as the kLevels table: 524288 for every fastest level, 1572864 for every max level,
// 1048576 for all other levels, undefined ones included.
int SFSBlockSize(int level)
{
    switch (level) {
    case zlibFastest:
    case ppmFastest:
    case bzipFastest:
        return 524288;
    case ppmMax:
    case zlibMax:
    case bzipMax:
        return 1572864;
    default:
        return 1048576;
    }
}

} // namespace kavro
