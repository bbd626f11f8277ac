/*
 * Tests the byte generators TRandom and TRandom_LFSR. The LFSR register sizes are rounded to a
 * fixed table, and equal seeds repeat their bytes. The tests also cover Int ranges, byte counting,
 * and state text that restores a generator and refuses damage or a foreign class. Saving to a
 * stream adds a class-name header, and CodeBuffer serves as an encode and decode pair. The state
 * text is the MIME Base64 form of a byte record ending in a CRC16.
 */
#include "crypto/Random.h"
#include "crypto/Crc16.h"
#include "crypto/StringFormat.h"
#include "crypto/Hash.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <set>

namespace kavro {
namespace {

// Draws n bytes through Buffer into a new vector.
std::vector<uint8_t> draw(TRandom& r, int n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n));
    r.Buffer(b.data(), n);
    return b;
}

TEST(Random, LfsrSizesRoundDownToTheTable)
{
    struct Case {
        int request;
        int size;
    } cases[] = {{2032, 2032}, {5000, 2032}, {129, 128}, {0, 128}, {-5, 128}, {31, 128}, {32, 32}, {700, 672}};
    for (const auto& c : cases) {
        TRandom_LFSR r("", c.request);
        EXPECT_EQ(r.Size(), c.size) << c.request;
    }
    // A plain TRandom reports 32 whatever size was asked for.
    EXPECT_EQ(TRandom("", 100).Size(), 32);
}

TEST(Random, SameSeedSameBytesClockSeedDiffers)
{
    // The seeds differ only in the case of one letter.
    TRandom_LFSR a("seed", 2032), b("seed", 2032), other("Seed", 2032);
    std::vector<uint8_t> first = draw(a, 64);
    EXPECT_EQ(draw(b, 64), first);
    EXPECT_NE(draw(other, 64), first);
    // The output is not stuck: a long run holds many different bytes.
    std::vector<uint8_t> run = draw(a, 4096);
    EXPECT_GT(std::set<uint8_t>(run.begin(), run.end()).size(), 200u);
    // Count is the total of bytes drawn, so 64 + 4096.
    EXPECT_EQ(a.Count(), 64u + 4096u);

    TRandom_LFSR c("seed", 2032);
    // A null seed of length -1 reseeds from the clock, so the output no longer matches the "seed"
    // run.
    c.Seed(nullptr, -1);
    EXPECT_NE(draw(c, 64), first);

    TRandom x("seed", 32), y("seed", 32);
    EXPECT_EQ(draw(x, 16), draw(y, 16));
}

TEST(Random, IntStaysInRange)
{
    TRandom_LFSR r("range", 128);
    for (int i = 0; i < 500; ++i) {
        int32_t v = r.Int(9);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 9);
        int32_t w = r.Int(-5);
        EXPECT_GE(w, -5);
        EXPECT_LE(w, 5);
    }
    uint32_t before = r.Count();
    r.Int(0);
    EXPECT_EQ(r.Count(), before + 8);  // four drawn and four more counted
}

template <class R>
void checkStateRoundTrip()
{
    R a("state", 2032);
    draw(a, 37);
    std::string state = a.GetState();
    // The default-constructed generator takes its size, count and register from the state text
    // alone.
    R b;
    b.SetState(state);
    EXPECT_EQ(b.Size(), a.Size());
    EXPECT_EQ(b.Count(), a.Count());
    EXPECT_EQ(draw(b, 100), draw(a, 100));
}

TEST(Random, StateTextRestoresTheGenerator)
{
    checkStateRoundTrip<TRandom>();
    checkStateRoundTrip<TRandom_LFSR>();
}

TEST(Random, DamagedOrForeignStateIsRefused)
{
    TRandom_LFSR a("state", 256);
    std::string state = a.GetState();
    // Every single changed character is caught (by the flags or the CRC).
    for (size_t i : {size_t(0), size_t(5), state.size() / 2, state.size() - 6}) {
        std::string bad = state;
        // Each case changes one character to 'A', or to 'B' where it already was 'A'.
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        TRandom_LFSR b;
        try {
            b.SetState(bad);
            ADD_FAILURE() << i;
        } catch (const ERandom& e) {
            EXPECT_STREQ(e.what(), "Invalid Random Data detected.") << i;
        }
    }
    // A TRandom state does not fit an LFSR.
    TRandom_LFSR lfsr;
    EXPECT_THROW(lfsr.SetState(TRandom("x", 32).GetState()), ERandom);

    // A protected state needs its protection object.
    auto key = std::make_shared<THash_RipeMD256>();
    // A generator built with a hash object writes state text that only a generator given such an
    // object may read.
    TRandom_LFSR p("p", 128, false, key);
    std::string protectedState = p.GetState();
    TRandom_LFSR without;
    try {
        without.SetState(protectedState);
        FAIL();
    } catch (const ERandom& e) {
        EXPECT_STREQ(e.what(), "Random Data are protected.");
    }
}

TEST(Random, StateWithAPositionOutsideTheRegisterIsRefused)
{
    // A consistent state whose position points past the register in use.
    TRandom_LFSR a("x", 32);
    std::string bytes = FormatToStr(a.GetState(), fmtMIME64);
    const size_t position = 2 + 4 + 256 + 8;
    bytes[position] = char(200);
    // The CRC16 over all but the last four bytes, seeded 0xFFFF and complemented, is written low
    // byte first. This keeps the record consistent, so only the position check can refuse it.
    uint16_t crc = uint16_t(~CRC16(0xFFFF, bytes.data(), bytes.size() - 4));
    bytes[bytes.size() - 4] = char(crc);
    bytes[bytes.size() - 3] = char(crc >> 8);
    TRandom_LFSR b;
    EXPECT_THROW(b.SetState(StrToFormat(bytes, fmtMIME64)), ERandom);
}

TEST(Random, StreamsCarryTheClassName)
{
    TRandom_LFSR a("stream", 2032);
    TMemoryStream s;
    a.SaveToStream(s);
    // The stream holds four class-name characters, four hex digits giving the length of the rest,
    // a CRLF, and then the state text.
    std::string text(reinterpret_cast<const char*>(s.Memory()), size_t(s.GetSize()));
    EXPECT_EQ(text.substr(0, 4), "LFSR");
    EXPECT_EQ(text.substr(8, 2), "\r\n");
    EXPECT_EQ(std::stoul(text.substr(4, 4), nullptr, 16), text.size() - 10);
    EXPECT_NE(text.find("\r\n", 10), std::string::npos);  // wrapped in lines of 64

    s.SetPosition(0);
    TRandom_LFSR b;
    b.LoadFromStream(s);
    EXPECT_EQ(draw(b, 32), draw(a, 32));

    // Another class's state is passed over silently.
    s.SetPosition(0);
    TRandom plain("p", 32);
    // The expected bytes come from a fresh TRandom with the same seed, which shows that loading
    // the LFSR record changed nothing in plain.
    std::vector<uint8_t> expected = draw(*std::make_unique<TRandom>("p", 32), 8);
    plain.LoadFromStream(s);
    EXPECT_EQ(draw(plain, 8), expected);
}

TEST(Random, AsProtectionXorsAKeystream)
{
    std::string data = "plain text to hide";
    TRandom_LFSR r("key", 128);
    r.CodeBuffer(data.data(), int64_t(data.size()), paEncode);
    EXPECT_NE(data, "plain text to hide");
    r.CodeBuffer(data.data(), int64_t(data.size()), paDecode);
    EXPECT_EQ(data, "plain text to hide");
}

} // namespace
} // namespace kavro
