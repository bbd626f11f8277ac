/*
 * Tests the hash classes, MD4, RipeMD-256, XOR32 and CRC32, against published digests and against
 * OpenSSL's MD4 over more than 512 MiB. It also checks that splitting the input across Calc calls
 * does not change the result. Further tests cover the password MAC and a hash used as another's
 * protection object, the paCalc coding path, CalcStream, self tests, the hash registry, and the
 * refusal of protection chains that loop. A hash is driven as Init, one or more Calc calls, then
 * Done before its digest is read.
 */
#include "crypto/CryptoUtil.h"
#include "crypto/Hash.h"
#include "base/Stream.h"

#include "tests/crypto/CryptoTestUtil.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>

namespace kavro {
namespace {

using test::toHex;

// One row of published digests. A null md4 means no MD4 value is given, and only RipeMD-256 is
// checked for that input.
struct DigestCase {
    std::string input;
    const char* md4;
    const char* ripemd256;
};

// RFC 1320 appendix A.5 and the RIPEMD-256 reference table.
const DigestCase kDigests[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"message digest", "d9130a8164549fe818874806e1c7014b",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9",
     "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
     "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536", "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {std::string(1000000, 'a'), nullptr, "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
};

TEST(Hash, PublishedDigests)
{
    for (const auto& c : kDigests) {
        if (c.md4) {
            // fmtHEXL gives lower-case hex, matching the tables; fmtHEX below gives upper case.
            EXPECT_EQ(THash_MD4::StaticClass()->CalcString(c.input, nullptr, fmtHEXL), c.md4) << c.input;
        }
        EXPECT_EQ(THash_RipeMD256::StaticClass()->CalcString(c.input, nullptr, fmtHEXL), c.ripemd256)
            << c.input.substr(0, 20);
    }
    // CRC-32 check value; the digest is the number in little-endian order.
    EXPECT_EQ(~CRC32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    // "2639F4CB" is 0xCBF43926 written byte by byte from the lowest byte.
    EXPECT_EQ(THash_CRC32::StaticClass()->CalcString("123456789", nullptr, fmtHEX), "2639F4CB");
    // A zero length or a null buffer returns the start value unchanged.
    EXPECT_EQ(CRC32(7, nullptr, 5), 7u);
    EXPECT_EQ(CRC32(7, "x", 0), 7u);
}

TEST(Hash, PiecewiseCalcEqualsOneCall)
{
    std::string data(300, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 3);
    // Every class must give the same digest whether the data arrives in one call or two.
    for (THashClass cls : {THash_MD4::StaticClass(), THash_RipeMD256::StaticClass(), THash_XOR32::StaticClass(),
                           THash_CRC32::StaticClass()}) {
        std::string whole = cls->CalcString(data, nullptr, fmtHEX);
        // Splits that straddle the 64-byte blocks and the odd-byte rule.
        for (size_t cut : {1, 2, 63, 64, 65, 129}) {
            // XOR32 forms its 16-bit words fresh on each call, so an odd cut would pair different
            // bytes.
            if (cls == THash_XOR32::StaticClass() && cut % 2)
                continue;  // the checksum aligns its words on each call
            // A new instance for each cut, taken through Init, Calc, Calc, Done before the digest
            // is read.
            THashPtr h = cls->Create();
            h->Init();
            h->Calc(data.data(), int64_t(cut));
            h->Calc(data.data() + cut, int64_t(data.size() - cut));
            h->Done();
            EXPECT_EQ(h->DigestStr(fmtHEX), whole) << cls->ClassName() << " cut " << cut;
        }
    }
}

// The length passed in decides what is hashed, so a trailing zero byte changes the digest instead
// of ending the input.
TEST(Hash, KeyTextHashesEveryByteIncludingTheTrailingZero)
{
    std::string key(32, 'k');
    std::string keyText = key + std::string(1, '\0');
    auto rmd = THash_RipeMD256::StaticClass();
    EXPECT_NE(rmd->CalcString(keyText, nullptr, fmtHEX), rmd->CalcString(key, nullptr, fmtHEX));
}

// XOR32 reads 16-bit little-endian words, rotating the running value left by 5 before each new
// word. A 3-byte input contributes the word at offset 0 and then the word at offset 1, so 0x12 is
// used twice.
TEST(Hash, Xor32Words)
{
    struct Case {
        std::vector<uint8_t> data;
        size_t size;
        uint32_t expected;
    } cases[] = {
        {{0x34, 0x12}, 2, 0x1234},
        {{0x34, 0x12, 0x78, 0x56}, 4, ROL(0x1234, 5) ^ 0x5678},
        // Odd length: the first word goes in alone, then the data starts a byte later.
        {{0x34, 0x12, 0x78}, 3, ROL(0x1234, 5) ^ 0x7812},
        // A single byte: the byte after it in memory takes no part.
        {{0x5A, 0xFF}, 1, 0x5A},
    };
    for (const auto& c : cases) {
        THash_XOR32 h;
        h.Init();
        h.Calc(c.data.data(), int64_t(c.size));
        h.Done();
        uint8_t* d = h.DigestKey();
        // The digest is read as a 32-bit little-endian value.
        EXPECT_EQ(uint32_t(d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24), c.expected);
    }
}

// Inputs of 512 MiB and more carry a bit length above 32 bits.
TEST(Hash, LengthCounterHoldsInputsOver512MiB)
{
    // MD4 lives in OpenSSL 3's legacy provider. The default provider is loaded as well, since
    // loading one provider explicitly stops the default one from loading by itself.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    EVP_MD* md4 = EVP_MD_fetch(nullptr, "MD4", nullptr);
    if (!md4)
        GTEST_SKIP() << "OpenSSL has no MD4";
    std::vector<uint8_t> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = uint8_t(i * 31 + (i >> 8));
    // 513 MiB is 513 × 2^23 bits, past 2^32, which equals 512 MiB in bits.
    const int chunks = 513;  // just over 2^32 bits

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md4, nullptr);
    THash_MD4 ours;
    ours.Init();
    for (int i = 0; i < chunks; ++i) {
        EVP_DigestUpdate(ctx, chunk.data(), chunk.size());
        ours.Calc(chunk.data(), int64_t(chunk.size()));
    }
    // Three extra bytes make the final block partial, so the padding and the length field are
    // written through the tail.
    ours.Calc("xyz", 3);
    EVP_DigestUpdate(ctx, "xyz", 3);
    uint8_t ref[16];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, ref, &len);
    ours.Done();
    EXPECT_EQ(toHex(ours.DigestKey(), 16), toHex(ref, len));
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md4);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(deflt);
}

// A TMAC protection keyed by a password changes the digest deterministically, and a different
// password gives a different digest.
TEST(Hash, MacMixesThePasswordIntoTheStart)
{
    auto rmd = THash_RipeMD256::StaticClass();
    auto mac = [](const char* password) { return std::make_shared<TMAC>(password); };
    std::string plain = rmd->CalcString("data", nullptr, fmtHEX);
    std::string keyed = rmd->CalcString("data", mac("secret"), fmtHEX);
    EXPECT_NE(keyed, plain);
    EXPECT_EQ(rmd->CalcString("data", mac("secret"), fmtHEX), keyed);
    EXPECT_NE(rmd->CalcString("data", mac("other"), fmtHEX), keyed);
    // An empty password leaves the hash as it is.
    EXPECT_EQ(rmd->CalcString("data", mac(""), fmtHEX), plain);
}

TEST(Hash, AsProtectionScramblesTheDigestOfAnother)
{
    auto rmd = THash_RipeMD256::StaticClass();
    std::string plain = rmd->CalcString("data", nullptr, fmtHEX);
    // With MD4 as protection, the RipeMD-256 digest changes, and it changes the same way on every
    // run.
    std::string scrambled = rmd->CalcString("data", std::make_shared<THash_MD4>(), fmtHEX);
    EXPECT_NE(scrambled, plain);
    EXPECT_EQ(rmd->CalcString("data", std::make_shared<THash_MD4>(), fmtHEX), scrambled);

    // paCalc through CodeBuffer hashes and leaves the data alone.
    THash_MD4 h;
    std::string data = "abc";
    // paCalc only feeds the bytes to the hash; the buffer is left as it is.
    h.CodeBuffer(data.data(), 3, paCalc);
    EXPECT_EQ(data, "abc");
    EXPECT_EQ(h.DigestStr(fmtHEXL), "a448017aaf21d8525fc10ae87aa6729d");
}

TEST(Hash, StreamsSelfTestAndRegistry)
{
    TMemoryStream s(std::vector<uint8_t>{'a', 'b', 'c'});
    // Although the position is 2, a size of -1 hashes all of "abc", as the published MD4 of "abc"
    // shows.
    s.SetPosition(2);
    EXPECT_EQ(THash_MD4::StaticClass()->CalcStream(s, -1, nullptr, fmtHEXL), "a448017aaf21d8525fc10ae87aa6729d");

    for (THashClass cls : {THash_MD4::StaticClass(), THash_RipeMD256::StaticClass(), THash_XOR32::StaticClass(),
                           THash_CRC32::StaticClass()})
        EXPECT_TRUE(cls->SelfTest()) << cls->ClassName();
    // The base class has no algorithm, so its self test fails.
    EXPECT_FALSE(THash::StaticClass()->SelfTest());

    EXPECT_EQ(DefaultHashClass(), THash_RipeMD256::StaticClass());
    // The hash registry starts empty. An empty name registers the class under its class name
    // without the THash_ prefix, so both "md4" and "THash_MD4" find it.
    EXPECT_EQ(GetHashClass("MD4"), nullptr);  // nothing registered at start
    RegisterHash(THash_MD4::StaticClass(), "", "Message Digest 4");
    EXPECT_EQ(GetHashClass("md4"), THash_MD4::StaticClass());
    EXPECT_EQ(GetHashClass("THash_MD4"), THash_MD4::StaticClass());
    EXPECT_EQ(GetHashName(THash_MD4::StaticClass()), "MD4");
    // Unregistering removes the entry, so later lookups return null again.
    UnregisterHash(THash_MD4::StaticClass());
    EXPECT_EQ(GetHashClass("MD4"), nullptr);
}

TEST(Protection, ChainThatLeadsBackIsRefused)
{
    auto a = std::make_shared<THash_MD4>();
    auto b = std::make_shared<THash_MD4>();
    a->SetProtection(b);
    try {
        // b protecting a would close the loop a → b → a, so it is refused with EProtection. The
        // same holds for an object protecting itself.
        b->SetProtection(a);
        FAIL();
    } catch (const EProtection& e) {
        EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
    }
    EXPECT_THROW(a->SetProtection(a), EProtection);
    // After the refused call, b still has no protection set.
    EXPECT_EQ(b->Protection(), nullptr);
    EXPECT_NE(a->Identity(), TMAC("x").Identity());
}

} // namespace
} // namespace kavro
