/*
 * Packs and unpacks single blocks of compressed stored files through zlib, bzip2 or a shared PPMd
 * coder, chosen by indexing kLevels with the level ordinal. SFSInternalCompressBuffer and
 * SFSInternalDecompressBuffer check the level and sizes, then hand the bytes to one codec-specific
 * helper. Packers grow their output buffer until the stream ends. Unpackers work into a buffer one
 * byte larger than the promised length and report success only when the stream ended, used all its
 * input and produced exactly that length. PPMd work is serialised behind one mutex, because a
 * single coder and its model memory serve the whole process.
 */
#include "store/Compression.h"

#include "store/Ppmd.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstring>
#include <mutex>
#include <string>

namespace kavro {

namespace {

// One row per compression level: the codec, its strength parameter, the PPMd model memory (0 for
// other codecs) and the unpacked block size.
struct LevelInfo {
    enum Codec { Copy, Zlib, Bzip2, Ppmd } codec;
    int parameter;        // zlib level, bzip2 block size (x 100000), PPMd model order
    uint32_t memoryMB;    // PPMd model memory
    int blockSize;
};

// Indexed by the TSFSCompressionLevel ordinal, so the rows must stay in enum order, not in codec
// order.
constexpr LevelInfo kLevels[] = {
    {LevelInfo::Copy, 0, 0, 1048576},   // sfsNone
    {LevelInfo::Zlib, 1, 0, 524288},    // zlibFastest
    {LevelInfo::Zlib, 5, 0, 1048576},   // zlibNormal
    {LevelInfo::Ppmd, 5, 25, 1048576},  // ppmNormal
    {LevelInfo::Ppmd, 13, 50, 1572864}, // ppmMax
    {LevelInfo::Zlib, 9, 0, 1572864},   // zlibMax
    {LevelInfo::Ppmd, 3, 10, 524288},   // ppmFastest
    {LevelInfo::Bzip2, 2, 0, 524288},   // bzipFastest
    {LevelInfo::Bzip2, 6, 0, 1048576},  // bzipNormal
    {LevelInfo::Bzip2, 9, 0, 1572864},  // bzipMax
};
// Keeps the table and the enum the same length, so kLevels[level] is in range once level <=
// kLastCompressionLevel has been checked.
static_assert(sizeof(kLevels) / sizeof(kLevels[0]) == kLastCompressionLevel + 1);

constexpr int kUndefinedLevelBlockSize = 1048576;
// A PPMd block names its own model, so any ppm level reads the largest one.
constexpr int kLargestPpmdBlock = 1572864;

constexpr int kGrowStep = 256;

// Starting size of the zlib and bzip2 output buffer.
size_t InitialPackBuffer(int size)
{
    // Roughly size plus a tenth plus 267, rounded down to a multiple of kGrowStep; for a
    // 1048576-byte block this gives 1153700 rounded down to 1153536. The packers enlarge the
    // buffer if even this is too small.
    return (size_t(size) + size_t(size) / 10 + 267) / kGrowStep * kGrowStep;
}

// The process-wide PPMd coder: its model memory is kept from one block to
// the next, and only one block is coded at a time.
struct SharedPpmd {
    std::mutex lock;
    TPpmdCoder coder;
};
// A function-local static, so the coder is built on first use and every caller shares the same
// instance.
SharedPpmd& sharedPpmd()
{
    static SharedPpmd shared;
    return shared;
}

// Compresses the whole block in one Z_FINISH stream; throws ECompressionError if zlib fails to
// start or reports an error.
void PackZlib(const uint8_t* data, int size, int zlevel, std::vector<uint8_t>& out, int& outSize)
{
    z_stream s{};
    int rc = deflateInit(&s, zlevel);
    if (rc != Z_OK)
        throw ECompressionError("zlib error " + std::to_string(rc) + " while packing a block");
    out.assign(InitialPackBuffer(size), 0);
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(size);
    // total_out counts all bytes produced so far, so each pass resumes writing right after them in
    // the possibly enlarged buffer.
    for (;;) {
        s.next_out = out.data() + s.total_out;
        s.avail_out = uInt(out.size() - s.total_out);
        rc = deflate(&s, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
        // A full output buffer is the only condition that is retried, by adding kGrowStep bytes;
        // any other result ends the stream and throws.
        if ((rc == Z_OK || rc == Z_BUF_ERROR) && s.avail_out == 0) {
            out.resize(out.size() + kGrowStep);
            continue;
        }
        deflateEnd(&s);
        out.clear();
        throw ECompressionError("zlib error " + std::to_string(rc) + " while packing a block");
    }
    // Trims the buffer to the bytes actually produced.
    out.resize(s.total_out);
    outSize = int(s.total_out);
    deflateEnd(&s);
}

void PackBzip2(const uint8_t* data, int size, int blockSize100k, std::vector<uint8_t>& out, int& outSize)
{
    bz_stream s{};
    int rc = BZ2_bzCompressInit(&s, blockSize100k, 0, 0);
    if (rc != BZ_OK)
        throw ECompressionError("bzip2 error " + std::to_string(rc) + " while packing a block");
    out.assign(InitialPackBuffer(size), 0);
    s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    s.avail_in = unsigned(size);
    // bzip2 output is counted here by comparing avail_out before and after each call, and that
    // count is used as the write position.
    size_t produced = 0;
    for (;;) {
        s.next_out = reinterpret_cast<char*>(out.data() + produced);
        s.avail_out = unsigned(out.size() - produced);
        const unsigned before = s.avail_out;
        rc = BZ2_bzCompress(&s, BZ_FINISH);
        produced += before - s.avail_out;
        if (rc == BZ_STREAM_END)
            break;
        // BZ_FINISH_OK means more output is still to come; the buffer grows only when the last
        // call filled it.
        if (rc == BZ_FINISH_OK) {
            if (s.avail_out == 0)
                out.resize(out.size() + kGrowStep);
            continue;
        }
        BZ2_bzCompressEnd(&s);
        out.clear();
        throw ECompressionError("bzip2 error " + std::to_string(rc) + " while packing a block");
    }
    BZ2_bzCompressEnd(&s);
    out.resize(produced);
    outSize = int(produced);
}

bool PackPpmd(const uint8_t* data, int size, const LevelInfo& info, std::vector<uint8_t>& out, int& outSize)
{
    // Fixed room of size + size/20 + 50 bytes; the buffer is never enlarged, so a block that would
    // code larger makes Encode fail and the function return false.
    out.assign(size_t(size) + size_t(size) / 20 + 50, 0);
    const uint32_t word = ppmblock::HeaderWord(info.parameter, info.memoryMB);
    // Writes the little-endian header word (ppmblock::HeaderWord); for ppmNormal, order 5 and 25
    // MB give 4 | 24<<4 | 6<<12 = 24964.
    for (int i = 0; i < ppmblock::kHeaderSize; ++i)
        out[i] = uint8_t(word >> (8 * i));
    SharedPpmd& shared = sharedPpmd();
    // The lock is held across Reserve and Encode, so no other block changes the model memory in
    // between.
    std::lock_guard<std::mutex> guard(shared.lock);
    // Model memory is requested in bytes; if it cannot be had, the block is reported as not packed
    // rather than raising an error.
    if (!shared.coder.Reserve(info.memoryMB * 1048576u)) {
        out.clear();
        return false;
    }
    size_t written = 0;
    if (!shared.coder.Encode(data, size_t(size), info.parameter, out.data() + ppmblock::kHeaderSize,
                             out.size() - ppmblock::kHeaderSize, written)) {
        out.clear();
        return false;
    }
    out.resize(ppmblock::kHeaderSize + written);
    outSize = int(out.size());
    return true;
}

// Unpackers: `out` holds room for one byte more than expected, so a stream
// that would give more shows itself without reading on.
bool UnpackZlib(const uint8_t* data, int size, std::vector<uint8_t>& out, int& produced)
{
    // A single inflate call with Z_FINISH is enough, because out already holds the whole expected
    // result plus one spare byte.
    z_stream s{};
    if (inflateInit(&s) != Z_OK)
        return false;
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(size);
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    const int rc = inflate(&s, Z_FINISH);
    produced = int(s.total_out);
    // A stream that ends before its input is used up, or that is cut short, counts as not whole.
    const bool whole = rc == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    return whole;
}

bool UnpackBzip2(const uint8_t* data, int size, std::vector<uint8_t>& out, int& produced)
{
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return false;
    s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    s.avail_in = unsigned(size);
    s.next_out = reinterpret_cast<char*>(out.data());
    s.avail_out = unsigned(out.size());
    int rc;
    // Loops until bzip2 reports an error or the stream end, until input or output runs out, or
    // until a call makes no progress, so damaged data cannot spin forever.
    for (;;) {
        const unsigned inBefore = s.avail_in, outBefore = s.avail_out;
        rc = BZ2_bzDecompress(&s);
        if (rc != BZ_OK || s.avail_in == 0 || s.avail_out == 0)
            break;
        if (s.avail_in == inBefore && s.avail_out == outBefore)
            break;  // no progress
    }
    // produced counts the bytes written into out, the spare byte included, so an overlong stream
    // shows up as expected + 1.
    produced = int(out.size() - s.avail_out);
    const bool whole = rc == BZ_STREAM_END && s.avail_in == 0;
    BZ2_bzDecompressEnd(&s);
    return whole;
}

bool UnpackPpmd(const uint8_t* data, int size, std::vector<uint8_t>& out, int& produced)
{
    if (size < ppmblock::kHeaderSize)
        return false;
    uint32_t word = 0;
    for (int i = 0; i < ppmblock::kHeaderSize; ++i)
        word |= uint32_t(data[i]) << (8 * i);
    // Decodes the header word; the stored fields hold the value minus one, so order bits of 4 mean
    // order 5.
    const int order = int(word & 15) + 1;
    const uint32_t memoryMB = ((word >> 4) & 255) + 1;
    // Refuses words with high bits set or a variant other than G, then orders and memory sizes
    // outside the coder's limits, before any memory is reserved.
    if ((word >> 16) != 0 || ((word >> 12) & 15) != ppmblock::kVariantG)
        return false;
    if (order < ppmd::kMinOrder || order > ppmd::kMaxOrder || memoryMB > ppmd::kMaxMemoryMB)
        return false;
    SharedPpmd& shared = sharedPpmd();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.coder.Reserve(memoryMB * 1048576u))
        return false;
    size_t n = 0;
    const bool whole = shared.coder.Decode(data + ppmblock::kHeaderSize, size_t(size - ppmblock::kHeaderSize),
                                           order, out.data(), out.size(), n);
    produced = int(n);
    return whole;
}

} // namespace

// Levels outside the table fall back to kUndefinedLevelBlockSize.
int SFSInternalGetBlockSize(uint8_t level)
{
    return level <= kLastCompressionLevel ? kLevels[level].blockSize : kUndefinedLevelBlockSize;
}

bool SFSInternalCompressBuffer(const void* data, int size, std::vector<uint8_t>& out, uint8_t level,
                               int& outSize)
{
    out.clear();
    outSize = 0;
    // Empty input, a null pointer or an undefined level give false with out emptied and outSize 0.
    if (size <= 0 || !data || level > kLastCompressionLevel)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const LevelInfo& info = kLevels[level];
    switch (info.codec) {
    case LevelInfo::Copy:
        out.assign(bytes, bytes + size);
        outSize = size;
        break;
    case LevelInfo::Zlib:
        PackZlib(bytes, size, info.parameter, out, outSize);
        break;
    case LevelInfo::Bzip2:
        PackBzip2(bytes, size, info.parameter, out, outSize);
        break;
    case LevelInfo::Ppmd:
        // A PPMd failure (no memory, output too large) becomes outSize 0, which the final test
        // turns into false.
        if (!PackPpmd(bytes, size, info, out, outSize))
            outSize = 0;
        break;
    }
    // Success is judged only by a non-zero packed length.
    return outSize > 0;
}

bool SFSInternalDecompressBuffer(const void* data, int size, std::vector<uint8_t>& out, uint8_t level,
                                 int& outSize)
{
    out.clear();
    const int expected = outSize;
    outSize = 0;
    // outSize arrives holding the promised unpacked length and is zeroed first, so every early
    // refusal leaves it at 0.
    if (expected < 1 || level > kLastCompressionLevel || size <= 0 || !data)
        return false;
    const LevelInfo& info = kLevels[level];
    // PPMd blocks carry their own model in their header, so any PPMd level is checked against the
    // largest PPMd block size.
    const int limit = info.codec == LevelInfo::Ppmd ? kLargestPpmdBlock : info.blockSize;
    if (expected > limit)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    try {
        // Copy-level blocks are stored verbatim and must be exactly as long as promised.
        if (info.codec == LevelInfo::Copy) {
            if (size != expected)
                return false;
            out.assign(bytes, bytes + size);
            outSize = size;
            return true;
        }
        // The spare byte lets a stream that runs past the promised length be detected without
        // reading further.
        out.assign(size_t(expected) + 1, 0);
        int produced = 0;
        bool whole = false;
        switch (info.codec) {
        case LevelInfo::Zlib:
            whole = UnpackZlib(bytes, size, out, produced);
            break;
        case LevelInfo::Bzip2:
            whole = UnpackBzip2(bytes, size, out, produced);
            break;
        case LevelInfo::Ppmd:
            whole = UnpackPpmd(bytes, size, out, produced);
            break;
        case LevelInfo::Copy:
            break;
        }
        outSize = produced;
        // On failure out is emptied but outSize keeps the length that was actually produced.
        if (!whole || produced != expected) {
            out.clear();
            return false;
        }
        out.resize(size_t(expected));
        return true;
    } catch (const std::exception&) {
        out.clear();
        outSize = 0;
        return false;
    }
}

} // namespace kavro
