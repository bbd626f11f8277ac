#include "store/Compression.h"
#include "store/Ppmd.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace kavro {
namespace {

using Bytes = std::vector<uint8_t>;

// Raw coded streams from an independent coder of the same variant, named
// out-o<order>-m<MB>-<input>.bin beside input-<input>.bin: a fresh model of
// that order and memory coded the whole input and ended the stream.
struct Vector {
    int order;
    uint32_t memoryMB;
    const char* input;
};

std::string VectorFolder()
{
    return std::string(KAVRO_SOURCE_DIR) + "/tests/store/ppmd-vectors/";
}

struct VectorFiles {
    Bytes input, coded;
};

VectorFiles ReadVector(const Vector& v)
{
    const std::string folder = VectorFolder();
    return {test::readFileBytes(folder + "input-" + v.input + ".bin"),
            test::readFileBytes(folder + "out-o" + std::to_string(v.order) + "-m" + std::to_string(v.memoryMB) +
                                "-" + v.input + ".bin")};
}

// Where two byte strings first part, or their common length.
size_t FirstDifference(const Bytes& a, const Bytes& b)
{
    return size_t(std::mismatch(a.begin(), a.begin() + long(std::min(a.size(), b.size())), b.begin()).first -
                  a.begin());
}

// The stream decodes to the input, using every byte of it, and the input
// encodes to the stream.
void CheckVector(const Vector& v)
{
    const auto [input, expected] = ReadVector(v);
    ASSERT_FALSE(input.empty()) << v.input;
    ASSERT_FALSE(expected.empty()) << v.input;
    const std::string name = std::string(v.input) + " at order " + std::to_string(v.order) + ", " +
                             std::to_string(v.memoryMB) + " MB";
    TPpmdCoder coder;
    ASSERT_TRUE(coder.Reserve(v.memoryMB * 1048576u));

    Bytes decoded(input.size() + 16);
    size_t produced = 0;
    EXPECT_TRUE(coder.Decode(expected.data(), expected.size(), v.order, decoded.data(), decoded.size(), produced))
        << name;
    decoded.resize(produced);
    EXPECT_TRUE(decoded == input) << name << ": decoded " << produced << " bytes, the first "
                                  << FirstDifference(decoded, input) << " right";

    Bytes encoded(input.size() * 2 + 64);
    size_t written = 0;
    EXPECT_TRUE(coder.Encode(input.data(), input.size(), v.order, encoded.data(), encoded.size(), written)) << name;
    encoded.resize(written);
    EXPECT_TRUE(encoded == expected) << name << ": " << written << " bytes coded, " << expected.size()
                                     << " expected, the first " << FirstDifference(encoded, expected) << " alike";
}

// The short streams; one whose order-1 context ends up holding all 256 byte
// values (its end marker escapes there and skips order 0, and every step
// before it runs through a different row of secondary escapes); 4 KB of
// noise, which walks through most binary-context classes and secondary-escape
// rows up to a few dozen symbols; and 20 KB of text at orders 5 and 13, where
// the counts of frequent symbols in order 0 reach the limit of suffix updates.
TEST(Ppmd, VectorsMatchByteForByte)
{
    for (const char* input : {"a", "abracadabra", "quickfox", "zeros1000", "xpairs513", "lcg4096"})
        for (Vector v : {Vector{5, 25, input}, Vector{13, 50, input}, Vector{3, 10, input}})
            CheckVector(v);
    CheckVector(Vector{5, 25, "text20000"});
    CheckVector(Vector{13, 50, "text20000"});
}

// The fastest level's own blocks: text at order 3, where a binary context
// first takes a starting value that an estimate one off would get wrong
// (after 1,126 bytes), and one incompressible block of its full size, in
// which the model runs out of memory after 499,899 bytes and restarts.
TEST(Ppmd, LongVectorsMatchByteForByte)
{
    CheckVector(Vector{3, 10, "text20000"});
    CheckVector(Vector{3, 10, "lcg524288"});
}

// Binary contexts start from a fixed table of escape estimates, one per class
// of suffix size and previous success; each of these inputs meets a cell
// whose start an estimate one off (or, for the widest suffixes after a
// success, far off) would change.
TEST(Ppmd, BinaryContextsStartFromTheirTable)
{
    for (Vector v : {Vector{2, 1, "abc366"}, Vector{2, 1, "text20000"}, Vector{6, 1, "text20000"},
                     Vector{2, 1, "triples4096"}, Vector{16, 1, "triples4096"}})
        CheckVector(v);
}

// A secondary-escape cell that codes almost only escapes keeps growing its
// sum; the escape frequency it gives keeps only ten bits of the mean.
TEST(Ppmd, SecondaryEscapeMeanKeepsTenBits)
{
    for (Vector v : {Vector{2, 1, "base45seq4096"}, Vector{3, 1, "base45seq4096"}})
        CheckVector(v);
}

// The starting chain of zero-byte contexts reaches the top order, so after
// a run of zeros as long as the order, that context predicts the byte the
// model began with.
TEST(Ppmd, ZeroChainReachesTheTopOrder)
{
    for (int order : {2, 8, 16})
        CheckVector(Vector{order, 1, "zeroruns516"});
}

// With 1 or 2 MB the model runs out of memory and restarts one to three
// times; the restart must come at the same byte as in the other coder, for
// each kind of request that can fail (a growing array, a context's first
// array, the context standing for a position of the text, a context made
// from the text). The mixed input needs every rule above as well.
TEST(Ppmd, ModelRestartsWhereOtherCodersRunOutOfMemory)
{
    for (Vector v : {Vector{8, 1, "letters131072"}, Vector{16, 2, "letters131072"}, Vector{2, 1, "mix163840"},
                     Vector{3, 1, "mix163840"}, Vector{4, 1, "mix163840"}, Vector{6, 1, "mix163840"},
                     Vector{8, 2, "mix163840"}, Vector{16, 2, "mix163840"}})
        CheckVector(v);
}

// A block of the fastest level written by other software (the header word,
// then the coded stream) reads back through the codec layer, and the same
// input packs to the same block.
TEST(Ppmd, FastestLevelBlocksOfOtherSoftwareReadAndWriteExactly)
{
    const auto [input, coded] = ReadVector(Vector{3, 10, "lcg524288"});
    ASSERT_EQ(input.size(), size_t(SFSInternalGetBlockSize(ppmFastest)));
    Bytes block = {0x92, 0x60, 0x00, 0x00};
    block.insert(block.end(), coded.begin(), coded.end());

    Bytes out;
    int outSize = int(input.size());
    ASSERT_TRUE(SFSInternalDecompressBuffer(block.data(), int(block.size()), out, ppmFastest, outSize));
    out.resize(size_t(outSize));
    EXPECT_TRUE(out == input);

    ASSERT_TRUE(SFSInternalCompressBuffer(input.data(), int(input.size()), out, ppmFastest, outSize));
    out.resize(size_t(outSize));
    EXPECT_TRUE(out == block) << outSize << " bytes packed, " << block.size() << " expected";
}

// One coded interval as a trace line of the other coder gives it:
// "@POS 'c' oORDER KIND sym|ESC ... [low,high)/total".
struct TracedEvent {
    size_t position;
    ppmd::Event event;
};

std::vector<TracedEvent> ReadTrace(const std::string& path)
{
    static const std::regex line(R"(^@(\d+) '.+?' o(\d+) (bin|first|masked) (sym|ESC) .*\[(\d+),(\d+)\)/(\d+)$)");
    std::vector<TracedEvent> events;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line))
            continue;
        const auto number = [&](int i) { return uint32_t(std::stoul(m[i].str())); };
        events.push_back({number(1),
                          {int(number(2)), m[3] == "bin", m[3] == "masked", m[4] == "ESC", number(5), number(6),
                           number(7)}});
    }
    return events;
}

// Every coded interval of text at order 3 from byte 1,100 to 1,200, as the
// other coder traced them: the event at 1,126 uses a binary context's
// starting value for the first time, and a one-unit difference there need
// not show in the bytes of every stream.
TEST(Ppmd, Order3TextCodesTheTracedIntervals)
{
    const std::vector<TracedEvent> expected = ReadTrace(VectorFolder() + "trace-o3-m10-text20000-1100-1200.txt");
    ASSERT_FALSE(expected.empty());
    const Bytes input = ReadVector(Vector{3, 10, "text20000"}).input;
    ASSERT_FALSE(input.empty());

    TPpmdCoder coder;
    ASSERT_TRUE(coder.Reserve(10u * 1048576u));
    std::vector<TracedEvent> events;
    size_t position = 0;
    coder.SetEventSink([&](const ppmd::Event& e) {
        if (position >= expected.front().position && position <= expected.back().position)
            events.push_back({position, e});
        position += !e.escape;  // a byte's coding ends in the one event that is not an escape
    });
    Bytes out(input.size() * 2 + 64);
    size_t written = 0;
    ASSERT_TRUE(coder.Encode(input.data(), input.size(), 3, out.data(), out.size(), written));

    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const ppmd::Event& e = events[i].event;
        const ppmd::Event& r = expected[i].event;
        EXPECT_TRUE(events[i].position == expected[i].position && e.order == r.order && e.binary == r.binary &&
                    e.masked == r.masked && e.escape == r.escape && e.low == r.low && e.high == r.high &&
                    e.total == r.total)
            << "input " << events[i].position << ": order " << e.order << " [" << e.low << "," << e.high << ")/"
            << e.total << ", traced " << expected[i].position << ": order " << r.order << " [" << r.low << ","
            << r.high << ")/" << r.total;
    }
}

// Every coded interval of "abracadabra" at order 5, as the independent coder
// traced them: a first fault shows where it starts.
TEST(Ppmd, AbracadabraCodesTheTracedIntervals)
{
    const std::string text = "abracadabra";
    struct Row {
        int order;
        bool binary, masked, escape;
        uint32_t low, high, total;
    };
    const Row expected[] = {
        {4, true, false, true, 8594, 16384, 16384},   {0, false, true, false, 96, 97, 256},
        {0, false, false, false, 102, 103, 261},      {0, false, false, false, 122, 123, 265},
        {0, false, false, false, 97, 102, 269},       {1, true, false, true, 7186, 16384, 16384},
        {0, false, true, false, 106, 107, 268},       {0, false, false, false, 96, 105, 277},
        {1, false, false, true, 7, 12, 12},           {0, false, true, false, 110, 111, 271},
        {0, false, false, false, 95, 108, 285},       {1, false, false, false, 0, 4, 18},
        {2, true, false, false, 0, 8527, 16384},      {3, true, false, false, 0, 14385, 16384},
        {4, true, false, true, 12385, 16384, 16384},  {1, false, true, true, 11, 25, 25},
        {0, false, true, true, 273, 274, 274},
    };
    TPpmdCoder coder;
    ASSERT_TRUE(coder.Reserve(25u * 1048576u));
    std::vector<ppmd::Event> events;
    coder.SetEventSink([&](const ppmd::Event& e) { events.push_back(e); });
    Bytes out(64);
    size_t written = 0;
    ASSERT_TRUE(coder.Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 5, out.data(), out.size(),
                             written));
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        const ppmd::Event& e = events[i];
        const Row& r = expected[i];
        EXPECT_TRUE(e.order == r.order && e.binary == r.binary && e.masked == r.masked && e.escape == r.escape &&
                    e.low == r.low && e.high == r.high && e.total == r.total)
            << "event " << i << ": order " << e.order << " [" << e.low << "," << e.high << ")/" << e.total;
    }
    // Eight bytes of coding and the four-byte flush.
    EXPECT_EQ(written, 12u);
}

// Neither direction writes past the room it is given.
TEST(Ppmd, DamagedStreamsStayInBoundsAndFail)
{
    const std::string text = "It was a bright cold day in early spring, and the river had begun to rise.";
    TPpmdCoder coder;
    ASSERT_TRUE(coder.Reserve(10u * 1048576u));
    Bytes coded(text.size() * 2 + 64);
    size_t written = 0;
    ASSERT_TRUE(coder.Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 3, coded.data(),
                             coded.size(), written));
    coded.resize(written);

    for (size_t at = 0; at < coded.size(); ++at) {
        Bytes bad = coded;
        bad[at] ^= 0x5A;
        Bytes out(text.size() + 1);
        size_t produced = 0;
        const bool ok = coder.Decode(bad.data(), bad.size(), 3, out.data(), text.size(), produced);
        EXPECT_LE(produced, text.size());
        // Flips in the last bytes can leave the final interval alone; an
        // early flip sends the decoder down another path.
        if (ok && at < 2) {
            EXPECT_NE(std::string(out.begin(), out.begin() + long(produced)), text) << at;
        }
    }
    // Too little room for the coded stream or for the text.
    Bytes tight(8);
    EXPECT_FALSE(coder.Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 3, tight.data(),
                              tight.size(), written));
    EXPECT_LE(written, tight.size());
    Bytes small(10);
    size_t produced = 0;
    EXPECT_FALSE(coder.Decode(coded.data(), coded.size(), 3, small.data(), small.size(), produced));
    EXPECT_EQ(produced, small.size());
}

} // namespace
} // namespace kavro
