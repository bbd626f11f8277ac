/*
 * Tests the container's block codecs through their buffer functions. For every compression level
 * it checks the block size the level uses, round trips of sizes around that block size, refusal of
 * empty input and undefined levels, and that zlib and bzip2 blocks are readable by the libraries'
 * one-shot calls and the other way round. It also checks the header word of ppm blocks and clean
 * failure on damaged blocks. Pack and Unpack wrap the two buffer calls and also check that the
 * reported size equals the vector's size. The last test covers the block-position index that maps
 * a file offset to the packed block holding it.
 */
#include "store/Compression.h"
#include "store/SFSHeadersArray.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace kavro {
namespace {

using Bytes = std::vector<uint8_t>;

// The block-size test indexes its expected table by each level's value, so the order of this list
// does not have to match that table.
constexpr uint8_t kAllLevels[] = {sfsNone,    zlibFastest, zlibNormal,  ppmNormal,  ppmMax,
                                  zlibMax,    ppmFastest,  bzipFastest, bzipNormal, bzipMax};

// Half words from a small vocabulary, half noise: compressible, but not so
// much that a codec could hide a fault behind long repeats.
Bytes SampleData(size_t size, uint32_t seed = 7)
{
    // Eight entries, chosen by a three-bit mask further down, so the count has to stay eight.
    static const char* words[] = {"page ", "block ", "theme ", "<b>", "Kavro ", "picture ", "\r\n", "0x"};
    Bytes out;
    out.reserve(size);
    uint32_t x = seed;
    while (out.size() < size) {
        // Linear congruential step with a fixed seed, so every run and every failure sees the same
        // bytes. Bit 28 picks a word or a single noise byte taken from bits 16 to 23, which makes
        // the output roughly half words.
        x = x * 1103515245u + 12345u;
        if ((x >> 28) & 1) {
            // A word is cut off when the buffer is full, so the result is exactly `size` bytes
            // long.
            for (const char* w = words[(x >> 16) & 7]; *w && out.size() < size; ++w)
                out.push_back(uint8_t(*w));
        } else {
            out.push_back(uint8_t(x >> 16));
        }
    }
    return out;
}

Bytes Pack(const Bytes& data, uint8_t level)
{
    Bytes out;
    // Starts at -1, so a call that never sets the size fails the comparison below instead of
    // matching by chance.
    int outSize = -1;
    EXPECT_TRUE(SFSInternalCompressBuffer(data.data(), int(data.size()), out, level, outSize))
        << "level " << int(level) << " size " << data.size();
    EXPECT_EQ(size_t(outSize), out.size());
    return out;
}

// outSize goes in as the size the caller expects and comes back as the size produced. It is only
// compared on success, and callers check that `out` is empty after a failure.
bool Unpack(const Bytes& packed, uint8_t level, int expected, Bytes& out)
{
    int outSize = expected;
    const bool ok = SFSInternalDecompressBuffer(packed.data(), int(packed.size()), out, level, outSize);
    if (ok) {
        EXPECT_EQ(size_t(outSize), out.size());
    }
    return ok;
}

TEST(Compression, BlockSizesFollowTheLevelTable)
{
    // Indexed by level value. The sizes are 512 KiB, 1 MiB and 1.5 MiB, and any undefined level
    // falls back to 1 MiB.
    const int expected[] = {1048576, 524288, 1048576, 1048576, 1572864, 1572864, 524288, 524288, 1048576, 1572864};
    for (uint8_t level : kAllLevels)
        EXPECT_EQ(SFSInternalGetBlockSize(level), expected[level]) << int(level);
    for (uint8_t undefined : {10, 11, 200, 255})
        EXPECT_EQ(SFSInternalGetBlockSize(uint8_t(undefined)), 1048576);
}

// Each level packs and unpacks blocks of a few bytes, just under and at its
// block size; a block one byte above what the level reads packs but is
// refused on reading.
TEST(Compression, EveryLevelRoundTripsSizesAroundItsBlockSize)
{
    for (uint8_t level : kAllLevels) {
        const int block = SFSInternalGetBlockSize(level);
        for (int size : {1, 3, block - 1, block}) {
            // The seed mixes size and level, so each case packs different data.
            const Bytes data = SampleData(size_t(size), uint32_t(size) + level);
            const Bytes packed = Pack(data, level);
            Bytes back;
            ASSERT_TRUE(Unpack(packed, level, size, back)) << "level " << int(level) << " size " << size;
            EXPECT_TRUE(back == data) << "level " << int(level) << " size " << size;
        }
        // A ppm block names its own model, so every ppm level reads up to the
        // largest ppm block size.
        const bool ppm = level == ppmNormal || level == ppmMax || level == ppmFastest;
        // Only ppmMax, which has the largest ppm block, is tried one byte over. For the other ppm
        // levels block + 1 bytes would still fit under ppmMax's limit and decode.
        if (ppm && level != ppmMax)
            continue;
        // Packing one byte more than the block still succeeds, because Pack expects true. Only
        // reading it back is refused.
        const Bytes over = SampleData(size_t(block) + 1);
        const Bytes packed = Pack(over, level);
        for (uint8_t named : ppm ? std::vector<uint8_t>{ppmNormal, ppmMax, ppmFastest} : std::vector<uint8_t>{level}) {
            Bytes back;
            EXPECT_FALSE(Unpack(packed, named, block + 1, back)) << int(level);
            // A refused block must leave the output empty.
            EXPECT_TRUE(back.empty());
        }
    }
}

TEST(Compression, NothingAndUndefinedLevelsFail)
{
    const Bytes data = SampleData(100);
    for (uint8_t level : kAllLevels) {
        // Both output arguments are prefilled, so the test shows that a zero-length input resets
        // outSize to 0 whatever it held.
        Bytes out{1, 2, 3};
        int outSize = 5;
        EXPECT_FALSE(SFSInternalCompressBuffer(data.data(), 0, out, level, outSize)) << int(level);
        EXPECT_EQ(outSize, 0);
    }
    for (uint8_t undefined : {10, 11, 255}) {
        Bytes out;
        int outSize = 0;
        EXPECT_FALSE(SFSInternalCompressBuffer(data.data(), int(data.size()), out, undefined, outSize));
        outSize = int(data.size());
        // The raw sample is handed to the decoder as if it were packed, so only the undefined
        // level can make it fail.
        EXPECT_FALSE(SFSInternalDecompressBuffer(data.data(), int(data.size()), out, undefined, outSize));
    }
}

// zlib and bzip2 blocks are the libraries' own streams both ways: what the
// one-shot library calls make reads here, and what is written here they read.
TEST(Compression, LibraryStreamsAreInterchangeable)
{
    // 70000 bytes fits in one block at every level.
    const Bytes data = SampleData(70000);
    for (uint8_t level : {zlibFastest, zlibNormal, zlibMax}) {
        Bytes ours = Pack(data, level);
        Bytes theirs(data.size());
        uLongf theirsSize = uLongf(theirs.size());
        // uncompress reads our block directly, so the block is a bare zlib stream with nothing in
        // front of it.
        ASSERT_EQ(uncompress(theirs.data(), &theirsSize, ours.data(), uLong(ours.size())), Z_OK);
        EXPECT_TRUE(Bytes(theirs.begin(), theirs.begin() + long(theirsSize)) == data);

        Bytes packed(compressBound(uLong(data.size())));
        uLongf packedSize = uLongf(packed.size());
        // Packed at zlib level 9 whichever level then names it for reading: decoding does not
        // depend on the level that packed the stream.
        ASSERT_EQ(compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), 9), Z_OK);
        packed.resize(packedSize);
        Bytes back;
        ASSERT_TRUE(Unpack(packed, level, int(data.size()), back));
        EXPECT_TRUE(back == data);
    }
    for (uint8_t level : {bzipFastest, bzipNormal, bzipMax}) {
        Bytes ours = Pack(data, level);
        Bytes theirs(data.size());
        unsigned theirsSize = unsigned(theirs.size());
        ASSERT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(theirs.data()), &theirsSize,
                                             reinterpret_cast<char*>(ours.data()), unsigned(ours.size()), 0, 0),
                  BZ_OK);
        EXPECT_EQ(theirsSize, data.size());
        EXPECT_TRUE(theirs == data);

        Bytes packed(data.size() * 2);
        unsigned packedSize = unsigned(packed.size());
        // Packed with the smallest bzip2 block size (1) and default verbosity and work factor,
        // while the level named for reading may differ.
        ASSERT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedSize,
                                           reinterpret_cast<char*>(const_cast<uint8_t*>(data.data())),
                                           unsigned(data.size()), 1, 0, 0),
                  BZ_OK);
        packed.resize(packedSize);
        Bytes back;
        ASSERT_TRUE(Unpack(packed, level, int(data.size()), back));
        EXPECT_TRUE(back == data);
    }
}

TEST(Compression, PpmdBlocksCarryTheirModelInTheHeaderWord)
{
    const Bytes data = SampleData(5000);
    struct Case {
        uint8_t level;
        uint32_t word;
    };
    // Each ppm level writes its own 32-bit word into the first four bytes of the block.
    for (Case c : {Case{ppmNormal, 0x6184}, Case{ppmMax, 0x631C}, Case{ppmFastest, 0x6092}}) {
        const Bytes packed = Pack(data, c.level);
        ASSERT_GE(packed.size(), 4u);
        // The word is assembled little-endian byte by byte, so the check does not depend on the
        // host's byte order.
        EXPECT_EQ(uint32_t(packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24), c.word);
        // The header decides the model, whichever ppm level the caller names.
        for (uint8_t named : {ppmNormal, ppmMax, ppmFastest}) {
            Bytes back;
            EXPECT_TRUE(Unpack(packed, named, int(data.size()), back)) << int(c.level) << " as " << int(named);
            EXPECT_TRUE(back == data);
        }
    }
}

// Damaged or mislabelled blocks fail cleanly, with nothing left in `out`.
TEST(Compression, BadBlocksFail)
{
    const Bytes data = SampleData(3000);
    using Edit = std::function<void(Bytes&, int&)>;
    // Each edit changes either the packed bytes or the size the reader is told to expect, never
    // both.
    const Edit cutLastByte = [](Bytes& b, int&) { b.pop_back(); };
    const Edit cutHalf = [](Bytes& b, int&) { b.resize(b.size() / 2); };
    const Edit trailingByte = [](Bytes& b, int&) { b.push_back(0); };
    const Edit expectOneMore = [](Bytes&, int& n) { ++n; };
    const Edit expectOneLess = [](Bytes&, int& n) { --n; };
    const Edit expectNothing = [](Bytes&, int& n) { n = 0; };
    const Edit expectHuge = [](Bytes&, int& n) { n = INT_MAX; };
    // The first four bytes are kept, so a ppm block keeps a valid header word and the failure must
    // come from the stream body.
    const Edit garbage = [](Bytes& b, int&) {
        for (size_t i = 4; i < b.size(); ++i)
            b[i] = uint8_t(i * 37 + 11);
    };
    // Replaces the first four bytes with the given word, little-endian.
    const auto setWord = [](uint32_t word) {
        return Edit([word](Bytes& b, int&) {
            for (int i = 0; i < 4; ++i)
                b[i] = uint8_t(word >> (8 * i));
        });
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> levels;
        Edit edit;
    };
    const std::vector<uint8_t> packing = {zlibFastest, zlibMax, ppmNormal, ppmFastest, bzipFastest, bzipMax};
    // For sfsNone, asking for one byte more than was stored must fail: a stored copy has to match
    // the expected length exactly.
    const Case cases[] = {
        {"stream cut short by a byte", packing, cutLastByte},
        {"stream cut in half", packing, cutHalf},
        {"a byte after the stream", packing, trailingByte},
        {"a byte more expected", packing, expectOneMore},
        {"a byte less expected", packing, expectOneLess},
        {"nothing expected", packing, expectNothing},
        {"more expected than a block holds", packing, expectHuge},
        {"garbage after the first bytes", packing, garbage},
        {"copy of another length", {sfsNone}, expectOneMore},
        {"ppm header of variant H", {ppmNormal}, setWord(0x7184)},
        {"ppm header with upper half set", {ppmNormal}, setWord(0x00016184)},
        {"ppm model memory of 51 MB", {ppmNormal}, setWord(0x6324)},
        {"ppm model order 1", {ppmNormal}, setWord(0x6180)},
    };
    for (const Case& c : cases)
        for (uint8_t level : c.levels) {
            Bytes packed = Pack(data, level);
            int expected = int(data.size());
            c.edit(packed, expected);
            // Prefilled, so a failure that leaves earlier content behind is caught.
            Bytes out{9, 9};
            int outSize = expected;
            EXPECT_FALSE(SFSInternalDecompressBuffer(packed.data(), int(packed.size()), out, level, outSize))
                << c.what << ", level " << int(level);
            EXPECT_TRUE(out.empty()) << c.what << ", level " << int(level);
        }
}

TEST(SFSHeadersArray, FindsTheBlockHoldingAPosition)
{
    TSFSHeadersArray index;
    // An empty index answers 0 for any position.
    EXPECT_EQ(index.FindPosition(0), 0u);
    EXPECT_EQ(index.FindPosition(12345), 0u);
    for (int64_t position : {int64_t(100), int64_t(200), int64_t(300), int64_t(5000000000)})
        index.AppendItem(TSFSBlockHeader{1, 2, 3, int32_t(position)}, position);
    struct Case {
        int64_t position;
        size_t block;
    };
    // An entry covers positions from its own start up to the next entry's start, the first entry
    // also takes positions before 100, and the last takes everything from 5000000000 on. For
    // example, 199 gives 0 and 200 gives 1.
    for (Case c : {Case{0, 0}, Case{99, 0}, Case{100, 0}, Case{199, 0}, Case{200, 1}, Case{299, 1}, Case{300, 2},
                   Case{4999999999, 2}, Case{5000000000, 3}, Case{INT64_MAX, 3}})
        EXPECT_EQ(index.FindPosition(c.position), c.block) << c.position;

    // Shrinking drops the later entries, so 5000000000 now falls in the last one left, index 1.
    index.SetSize(2);
    EXPECT_EQ(index.Count(), 2u);
    EXPECT_EQ(index.FindPosition(5000000000), 1u);
    // Entries added by growing the index are zero-filled.
    index.SetSize(4);
    EXPECT_EQ(index[3].Position, 0);
    EXPECT_EQ(index[3].Header.PackedSize, 0);
    index.SetSize(0);
    EXPECT_EQ(index.Count(), 0u);
}

} // namespace
} // namespace kavro
