/*
 * Tests TCipher_Rijndael against published AES vectors and against ReferenceChain, which rebuilds
 * the cipher's default chaining from OpenSSL's single-block AES-256. The parameterised tests run
 * once on the AES instructions and once on the portable tables. Further tests cover password keys,
 * key lengths and misuse, MAC modes, stream and file coding, use as a protection object, and the
 * cipher registry. A cipher's chaining state carries over from one coding call to the next until
 * Done, so tests that compare outputs use fresh instances or keep the encoder and decoder apart.
 */
#include "crypto/CryptoUtil.h"
#include "crypto/Hash.h"
#include "crypto/Rijndael.h"
#include "base/Stream.h"

#include "tests/crypto/CryptoTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

namespace kavro {
namespace {

using test::fromHex;
using test::toHex;
using Bytes = std::vector<uint8_t>;

// Runs each test on the processor's AES instructions (where present) and on
// the portable tables.
class Rijndael : public ::testing::TestWithParam<bool> {
protected:
    // Runs before each parameterised test and selects the path. When the processor lacks AES
    // instructions, the hardware run is skipped rather than silently testing the portable path
    // twice.
    void SetUp() override
    {
        if (GetParam() && !RijndaelHardwareAvailable())
            GTEST_SKIP() << "no AES instructions";
        SetRijndaelHardwareEnabled(GetParam());
    }
    // Turns the hardware path back on after every run, including the portable one, so tests
    // outside this fixture see it enabled.
    void TearDown() override { SetRijndaelHardwareEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Rijndael, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Hardware" : "Portable"; });

// Codes the whole buffer out of place into a result of the same size. The cipher's chaining state
// advances, so a second call on the same cipher continues the stream rather than repeating it.
Bytes code(TCipher& c, const Bytes& in, bool decode)
{
    Bytes out(in.size());
    if (decode)
        c.DecodeBuffer(in.data(), out.data(), int64_t(in.size()));
    else
        c.EncodeBuffer(in.data(), out.data(), int64_t(in.size()));
    return out;
}

// The FIPS-197 appendix examples use key prefixes of 16, 24 and 32 bytes taken from one 32-byte
// key. The round count must follow the key length.
TEST_P(Rijndael, Fips197ExampleVectors)
{
    struct Case {
        int keySize;
        int rounds;
        const char* cipher;
    } cases[] = {
        {16, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {24, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {32, 14, "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        TCipher_Rijndael cipher;
        cipher.SetMode(cmECB);
        // Only the first keySize bytes of the shared key are used.
        cipher.Init(key.data(), c.keySize);
        EXPECT_EQ(cipher.Rounds(), c.rounds);
        EXPECT_EQ(toHex(code(cipher, plain, false)), c.cipher) << c.keySize;
        // In ECB no state carries between blocks, so the same instance that encoded can also
        // decode.
        EXPECT_EQ(toHex(code(cipher, fromHex(c.cipher), true)), toHex(plain)) << c.keySize;
    }
}

// The SP 800-38A AES-256 examples in ECB, CBC and CFB. The CFB row is 18 bytes, one block and a
// 2-byte tail, so it also checks a final part shorter than a block.
TEST_P(Rijndael, Sp800_38aAes256Modes)
{
    const Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain4 =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    struct Case {
        TCipherMode mode;
        std::string plain;
        const char* cipher;
    } cases[] = {
        {cmECB, plain4,
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
        {cmCBC, plain4,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {cmCFB, "6bc1bee22e409f96e93d7e117393172aae2d", "dc1f1a8520a64db55fcc8ac554844e889700"},
    };
    for (const auto& c : cases) {
        // Encoder and decoder are separate instances because CBC and CFB advance their feedback on
        // each block. Decoding with the encoder would start from the wrong state.
        TCipher_Rijndael enc, dec;
        for (auto* cipher : {&enc, &dec}) {
            cipher->SetMode(c.mode);
            cipher->Init(key.data(), 32, iv.data());
        }
        EXPECT_EQ(toHex(code(enc, fromHex(c.plain), false)), c.cipher) << int(c.mode);
        EXPECT_EQ(toHex(code(dec, fromHex(c.cipher), true)), c.plain) << int(c.mode);
    }
}

// The own chaining built from OpenSSL's AES-256-ECB block function.
class ReferenceChain {
public:
    // Both contexts run raw AES-256-ECB on one 16-byte block at a time. The feedback f_ starts as
    // the encryption of an all-0xFF block, which matches a cipher initialised without an IV.
    explicit ReferenceChain(const Bytes& key) : ctx_(EVP_CIPHER_CTX_new()), dctx_(EVP_CIPHER_CTX_new())
    {
        EVP_EncryptInit_ex(ctx_, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
        EVP_DecryptInit_ex(dctx_, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
        // Padding is off so every 16-byte update returns its block at once. Otherwise the decrypt
        // side would hold back the last block and D would leave b unchanged.
        EVP_CIPHER_CTX_set_padding(ctx_, 0);
        EVP_CIPHER_CTX_set_padding(dctx_, 0);
        std::memset(f_, 0xFF, 16);
        E(f_);
    }
    ~ReferenceChain()
    {
        EVP_CIPHER_CTX_free(ctx_);
        EVP_CIPHER_CTX_free(dctx_);
    }

    // cmCTS: C = E(P ^ F), F ^= C; the tail is XORed with E(F), which F absorbs.
    Bytes ctsEncode(const Bytes& in)
    {
        // Whole blocks go through the chain and any remainder goes to tail. For 100 bytes that is
        // six blocks, or 96 bytes, and a tail of 4.
        Bytes out(in.size());
        size_t i = 0;
        for (; i + 16 <= in.size(); i += 16) {
            uint8_t b[16];
            for (int k = 0; k < 16; ++k)
                b[k] = in[i + k] ^ f_[k];
            E(b);
            std::memcpy(&out[i], b, 16);
            for (int k = 0; k < 16; ++k)
                f_[k] ^= b[k];
        }
        tail(in, out, i);
        return out;
    }
    // Inverse of ctsEncode: P = D(C) ^ F, then F ^= C. The feedback absorbs the ciphertext on both
    // sides, so encoder and decoder stay in step.
    Bytes ctsDecode(const Bytes& in)
    {
        Bytes out(in.size());
        size_t i = 0;
        for (; i + 16 <= in.size(); i += 16) {
            uint8_t b[16];
            std::memcpy(b, &in[i], 16);
            D(b);
            for (int k = 0; k < 16; ++k) {
                out[i + k] = b[k] ^ f_[k];
                // Uses the incoming ciphertext, not the recovered plaintext, to match the
                // encoder's F ^= C.
                f_[k] ^= in[i + k];
            }
        }
        tail(in, out, i);
        return out;
    }

private:
    // Shared by encode and decode because the tail is a plain XOR with E(F), which is its own
    // inverse. Returns early when there is no tail, so f_ changes only when a partial block is
    // coded.
    void tail(const Bytes& in, Bytes& out, size_t i)
    {
        if (i == in.size())
            return;
        uint8_t b[16];
        std::memcpy(b, f_, 16);
        E(b);
        for (size_t k = 0; i + k < in.size(); ++k)
            out[i + k] = in[i + k] ^ b[k];
        // Folding E(F) into the feedback lets a later message in the same run see that a tail was
        // coded.
        for (int k = 0; k < 16; ++k)
            f_[k] ^= b[k];
    }
    void E(uint8_t* b)
    {
        int n = 0;
        EVP_EncryptUpdate(ctx_, b, &n, b, 16);
    }
    void D(uint8_t* b)
    {
        int n = 0;
        EVP_DecryptUpdate(dctx_, b, &n, b, 16);
    }

    EVP_CIPHER_CTX* ctx_;
    EVP_CIPHER_CTX* dctx_;
    // Feedback kept across calls, so one ReferenceChain models a cipher coding several messages in
    // a row.
    uint8_t f_[16];
};

// Deterministic test bytes. The seed shifts every byte by 7 per unit, and the i >> 5 term adds 1
// every 32 bytes so the sequence does not repeat every 256 bytes.
Bytes pattern(size_t size, unsigned seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 131 + seed * 7 + (i >> 5));
    return b;
}

// No SetMode call is made, so this relies on the default mode coding exactly as ReferenceChain's
// cmCTS. Sizes cover an empty buffer, a lone tail (4), one exact block (16), and long runs with
// and without a tail.
TEST_P(Rijndael, OwnChainingMatchesCompositionOfAesBlocks)
{
    const Bytes key = pattern(32, 1);
    // Two messages in a row: the chaining runs on from call to call.
    for (size_t size : {0, 4, 16, 100, 1000, 4096, 4096 + 5}) {
        TCipher_Rijndael enc, dec;
        enc.Init(key.data(), 32);
        dec.Init(key.data(), 32);
        // Separate reference objects for encoding and decoding, since each holds its own feedback
        // that must track only its own direction.
        ReferenceChain refEnc(key), refDec(key);
        for (unsigned msg = 0; msg < 2; ++msg) {
            Bytes plain = pattern(size, msg);
            Bytes cipher = code(enc, plain, false);
            EXPECT_EQ(toHex(cipher), toHex(refEnc.ctsEncode(plain))) << size;
            EXPECT_EQ(toHex(refDec.ctsDecode(cipher)), toHex(plain)) << size;
            EXPECT_EQ(toHex(code(dec, cipher, true)), toHex(plain)) << size;
        }
    }
}

// Input and output share one buffer in every mode. 100 bytes gives six blocks and a 4-byte tail,
// so the tail handling is also checked in place.
TEST_P(Rijndael, InPlaceCodingOfEveryMode)
{
    const Bytes plain = pattern(100, 3);
    for (TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
        // Three instances keyed alike: enc codes in place, copy codes the same plaintext out of
        // place for comparison, and dec undoes enc in place.
        TCipher_Rijndael enc("password"), dec("password"), copy("password");
        for (auto* c : {&enc, &dec, &copy})
            c->SetMode(mode);
        Bytes buf = plain;
        enc.EncodeBuffer(buf.data(), buf.data(), int64_t(buf.size()));
        EXPECT_NE(buf, plain) << int(mode);
        EXPECT_EQ(code(copy, plain, false), buf) << int(mode);  // same bytes as out of place
        dec.DecodeBuffer(buf.data(), buf.data(), int64_t(buf.size()));
        EXPECT_EQ(buf, plain) << int(mode);
    }
}

// A password key is the raw 32-byte RipeMD-256 digest of the password. The reference chain keyed
// with that digest, starting from the enciphered all-0xFF block, reproduces the cipher's output.
TEST(Cipher, PasswordKeyIsRipeMD256AndChainingStartsFromEncipheredOnes)
{
    const std::string password = "secret";
    // fmtCOPY returns the digest bytes unformatted, so they can serve directly as a key.
    std::string digest = THash_RipeMD256::StaticClass()->CalcString(password, nullptr, fmtCOPY);
    TCipher_Rijndael fromPassword(password);
    EXPECT_TRUE(fromPassword.Initialized());
    EXPECT_TRUE(fromPassword.KeyFromPassword());
    TCipher_Rijndael fromKey;
    fromKey.Init(digest.data(), 32);
    // Both feedbacks are compared over their 16 bytes; equal values show the password path ends in
    // the same state as Init with the digest.
    EXPECT_EQ(toHex(fromPassword.Feedback(), 16), toHex(fromKey.Feedback(), 16));

    ReferenceChain ref(Bytes(digest.begin(), digest.end()));
    Bytes plain = pattern(100, 9);  // six whole blocks and a tail of 4
    EXPECT_EQ(toHex(code(fromPassword, plain, false)), toHex(ref.ctsEncode(plain)));
}

// The same cipher gives different output for the same plaintext until Done, after which it matches
// a fresh cipher again.
TEST(Cipher, ChainingRunsOnUntilDone)
{
    const Bytes plain = pattern(48, 5);
    TCipher_Rijndael a("pw"), b("pw");
    Bytes first = code(a, plain, false);
    EXPECT_EQ(code(b, plain, false), first);  // fresh ciphers agree
    EXPECT_NE(code(a, plain, false), first);  // the same cipher runs on
    a.Done();
    EXPECT_EQ(code(a, plain, false), first);  // Done starts a new message
}

// Round counts by key length: lengths up to 16, including 0 and negative, give 10 rounds; 17 to 24
// give 12; 25 and above give 14.
TEST(Cipher, KeyLengthsAndMisuse)
{
    const Bytes key = pattern(40, 2);
    struct Case {
        int size;
        int rounds;
    } cases[] = {{-3, 10}, {0, 10}, {16, 10}, {17, 12}, {20, 12}, {24, 12}, {25, 14}, {40, 14}};
    for (const auto& c : cases) {
        TCipher_Rijndael cipher;
        cipher.Init(key.data(), c.size);
        EXPECT_EQ(cipher.Rounds(), c.rounds) << c.size;
    }
    // A key over 32 bytes is cut.
    TCipher_Rijndael cut, full;
    // 40 bytes are cut to the first 32, so the output equals that of a 32-byte key.
    cut.Init(key.data(), 40);
    full.Init(key.data(), 32);
    EXPECT_EQ(code(cut, pattern(32, 0), false), code(full, pattern(32, 0), false));

    TCipher_Rijndael unkeyed;
    EXPECT_FALSE(unkeyed.Initialized());
    uint8_t block[16] = {};
    try {
        // Coding without a key must throw ECipherException with code 3 before touching the buffer;
        // reaching FAIL means nothing was thrown.
        unkeyed.EncodeBuffer(block, block, 16);
        FAIL();
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
    }
    EXPECT_THROW(unkeyed.DecodeBuffer(block, block, 16), ECipherException);

    // OFB and ECB cannot produce a MAC, so CalcMAC throws code 4.
    for (TCipherMode mode : {cmOFB, cmECB}) {
        TCipher_Rijndael c("pw");
        c.SetMode(mode);
        try {
            c.CalcMAC(fmtHEX);
            FAIL();
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.ErrorCode(), 4);
            // Only the first 45 characters, the whole first sentence, are compared; anything after
            // it is not checked.
            EXPECT_EQ(std::string(e.what()).substr(0, 45), "Invalid Ciphermode selected to produce a MAC.");
        }
    }
}

// The input is 43 bytes, two blocks and 11 bytes. The check on empty output relies on every MAC
// mode sorting at or after cmCTSMAC in TCipherMode.
TEST(Cipher, MacModesProduceNoOutputButAMac)
{
    const std::string data = "The quick brown fox jumps over the lazy dog";  // two blocks and 11 bytes
    auto macOf = [](TCipherMode mode, const std::string& text) {
        TCipher_Rijndael c("key");
        c.SetMode(mode);
        std::string out = c.EncodeString(text);
        EXPECT_EQ(out.empty(), mode >= cmCTSMAC) << int(mode);
        return c.CalcMAC(fmtHEX);
    };
    for (TCipherMode mode : {cmCTSMAC, cmCBCMAC, cmCFBMAC, cmCTS, cmCBC, cmCFB}) {
        std::string mac = macOf(mode, data);
        // A 16-byte MAC shown as 32 hex digits.
        EXPECT_EQ(mac.size(), 32u);
        // A fresh cipher is built on each call, so equal MACs show the result is deterministic.
        EXPECT_EQ(macOf(mode, data), mac) << int(mode);
        std::string first = data, last = data;
        first.front() ^= 1;
        last.back() ^= 1;
        EXPECT_NE(macOf(mode, first), mac) << int(mode);
        // The MAC modes also cover a final part shorter than a block.
        if (mode >= cmCTSMAC) {
            // The last-byte flip falls in the 11-byte tail and is checked only for the MAC modes.
            EXPECT_NE(macOf(mode, last), mac) << int(mode);
        }
    }
}

// Stream and file coding work in place and match buffer coding.
TEST(Cipher, StreamsAndFilesCodeInPlace)
{
    test::TempDir dir;
    const Bytes plain = pattern(10000, 4);
    TMemoryStream stream(plain);
    // A size of -1 codes the whole stream: the result equals coding all 10000 bytes at once, and
    // the later DecodeStream with -1 undoes all of it.
    TCipher_Rijndael("pw").EncodeStream(&stream, nullptr, -1);
    EXPECT_NE(stream.Bytes(), plain);
    TCipher_Rijndael reference("pw");
    EXPECT_EQ(stream.Bytes(), code(reference, plain, false));
    TCipher_Rijndael("pw").DecodeStream(&stream, nullptr, -1);
    EXPECT_EQ(stream.Bytes(), plain);

    const std::string file = dir.path() + "/data.bin";
    const std::string other = dir.path() + "/data.enc";
    TMemoryStream(plain).SaveToFile(file);
    // An empty target name codes the file in place; DecodeFile then writes the plaintext to a
    // second file.
    TCipher_Rijndael("pw").EncodeFile(file, "");
    TCipher_Rijndael("pw").DecodeFile(file, other);
    TMemoryStream back;
    back.LoadFromFile(other);
    EXPECT_EQ(back.Bytes(), plain);
}

// With a cipher as protection, CalcString returns the digest enciphered under that cipher's key. A
// fresh cipher keyed alike restores the plain digest.
TEST(Cipher, AsProtectionObjectEnciphersItsOwner)
{
    // A hash whose digest is scrambled by a cipher, and a cipher coding a
    // buffer through CodeBuffer: both undone by the matching calls.
    auto rmd = THash_RipeMD256::StaticClass();
    std::string plain = rmd->CalcString("x", nullptr, fmtCOPY);
    std::string scrambled = rmd->CalcString("x", std::make_shared<TCipher_Rijndael>("k"), fmtCOPY);
    EXPECT_NE(scrambled, plain);
    TCipher_Rijndael undo("k");
    EXPECT_EQ(undo.DecodeString(scrambled), plain);

    std::string buf = "some bytes";
    TCipher_Rijndael c("k");
    // Encoding and then decoding on one instance gives the original bytes back, because each
    // CodeBuffer run starts the chain afresh.
    c.CodeBuffer(buf.data(), int64_t(buf.size()), paEncode);
    c.CodeBuffer(buf.data(), int64_t(buf.size()), paDecode);
    EXPECT_EQ(buf, "some bytes");
    // A round trip through hex text: encode to fmtHEX, then decode that hex back to the original
    // string.
    EXPECT_EQ(c.CodeString(c.CodeString("abc", paEncode, fmtHEX), paDecode, fmtHEX), "abc");
}

TEST(Cipher, ProtectionCodingOfStreamsAndFiles)
{
    // The generic coding runs CodeInit, the pieces and CodeDone: a cipher
    // starts each run afresh, so a run is undone by a run the other way.
    test::TempDir dir;
    const Bytes plain = pattern(9000, 6);
    const std::string file = dir.file("plain.bin"), coded = dir.file("coded.bin");
    test::writeFileBytes(file, plain);
    TCipher_Rijndael c("k");
    // Same instance for both runs, which works only because each CodeFile run starts afresh. The
    // second run passes an empty target, so it decodes coded in place.
    c.CodeFile(file, coded, paEncode);
    TCipher_Rijndael reference("k");
    EXPECT_EQ(test::readFileBytes(coded), code(reference, plain, false));
    c.CodeFile(coded, "", paDecode);
    EXPECT_EQ(test::readFileBytes(coded), plain);

    // paCalc reads only.
    THash_MD4 h;
    TMemoryStream s(plain);
    // A hash coding a stream with paCalc updates its digest but writes nothing back.
    h.CodeStream(&s, nullptr, -1, paCalc);
    EXPECT_EQ(s.Bytes(), plain);
    EXPECT_EQ(h.DigestStr(fmtHEX),
              THash_MD4::StaticClass()->CalcBuffer(plain.data(), int64_t(plain.size()), nullptr, fmtHEX));
}

TEST(Cipher, SelfTestAndRegistry)
{
    // The registry is expected to hold exactly one cipher.
    EXPECT_TRUE(TCipher_Rijndael::StaticClass()->SelfTest());
    EXPECT_EQ(TCipher_Rijndael::StaticClass()->MaxKeySize(), 32);
    EXPECT_EQ(DefaultCipherClass(), TCipher_Rijndael::StaticClass());
    // Lookups ignore case and accept the class name or a name with a prefix ending in an
    // underscore.
    for (const char* name : {"Rijndael", "rijndael", "TCipher_Rijndael", "x_RIJNDAEL"})
        EXPECT_EQ(GetCipherClass(name), TCipher_Rijndael::StaticClass()) << name;
    EXPECT_EQ(GetCipherClass("Blowfish"), nullptr);
    EXPECT_EQ(GetCipherName(TCipher_Rijndael::StaticClass()), "Rijndael");
    ASSERT_EQ(CipherList().size(), 1u);
    EXPECT_EQ(CipherList()[0].line.substr(0, 9), "Rijndael=");
    // Registering the class again under "AES" replaces its entry instead of adding one, so the
    // list still has a single name.
    RegisterCipher(TCipher_Rijndael::StaticClass(), "AES", "again");
    EXPECT_EQ(CipherNames(), std::vector<std::string>{"AES"});
    EXPECT_EQ(GetCipherClass("aes"), TCipher_Rijndael::StaticClass());
    // Registers once more with an empty name and "Rijndael" as the last argument, leaving the
    // registry as it is for the following tests.
    RegisterCipher(TCipher_Rijndael::StaticClass(), "", "Rijndael");
}

} // namespace
} // namespace kavro
