// The stream layer's three calls over the codec pair.
#include "store/SFSBlockCodec.h"

#include <climits>

namespace kavro {

bool SFSCompressBlock(int level, const uint8_t* in, size_t inSize, std::vector<uint8_t>& out)
{
    out.clear();
    // Fails with out empty on empty or over-INT_MAX input or a level outside
    // 0..kLastCompressionLevel, since the codecs take int counts.
    if (inSize == 0 || inSize > size_t(INT_MAX) || level < 0 || level > kLastCompressionLevel)
        return false;
    // outSize goes in as the input size; out is then trimmed to whatever count the call leaves in
    // it.
    int outSize = int(inSize);
    try {
        if (!SFSInternalCompressBuffer(in, int(inSize), out, uint8_t(level), outSize))
            return false;
    } catch (const Exception&) {
        // A throwing codec may have written partial bytes, so out is emptied again.
        out.clear();
        return false;
    }
    out.resize(size_t(outSize));
    return true;
}

bool SFSDecompressBlock(int level, const uint8_t* in, size_t inSize, size_t expectedSize,
                        std::vector<uint8_t>& out)
{
    out.clear();
    if (expectedSize == 0 || expectedSize > size_t(INT_MAX) || inSize > size_t(INT_MAX) || level < 0 ||
        level > kLastCompressionLevel)
        return false;
    int outSize = int(expectedSize);
    bool unpacked = false;
    try {
        unpacked = SFSInternalDecompressBuffer(in, int(inSize), out, uint8_t(level), outSize);
    } catch (...) {
        // Whatever a codec raises on bytes it cannot read is a failed block.
        unpacked = false;
    }
    // A block counts only if it unpacks to exactly the expected size: expecting 4096 but getting
    // 4000 fails with out empty.
    if (!unpacked || size_t(outSize) != expectedSize) {
        out.clear();
        return false;
    }
    out.resize(expectedSize);
    return true;
}

int SFSBlockSize(int level)
{
    // Levels outside 0..255 are passed as 255, so -1 and 300 both query level 255.
    return SFSInternalGetBlockSize(level < 0 || level > 255 ? uint8_t(255) : uint8_t(level));
}

} // namespace kavro
