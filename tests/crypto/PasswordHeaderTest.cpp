/*
 * Tests the password header, which CreatePasswordHeader fills with a random data key enciphered
 * under the password and a CRC16 check of that key. When both a question and an answer are given,
 * it also stores the question and a copy of the password enciphered under the answer, with its own
 * check. CheckPassword and CheckAnswer give back the key text or the password. On a mismatch they
 * clear their output, and for an empty input they return false and leave it as it was. The page
 * functions and TPageCipher are checked byte for byte against a fresh TCipher_Rijndael of the key
 * text.
 */
#include "crypto/PasswordHeader.h"

#include "crypto/Crc16.h"
#include "crypto/Rijndael.h"

#include "tests/crypto/CryptoTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kavro {
namespace {

// Question and answer default to empty, which, as the third test shows, leaves the password copy
// and its check all zero.
TPasswordHeader make(std::string_view password, std::string_view question = {}, std::string_view answer = {})
{
    TPasswordHeader h;
    CreatePasswordHeader(h, password, question, answer);
    return h;
}

// Reads four bytes at the offset as a little-endian number, so bytes 0x34, 0x12, 0, 0 give 0x1234.
uint32_t field32(const TPasswordHeader& h, size_t offset)
{
    return uint32_t(h.bytes[offset]) | uint32_t(h.bytes[offset + 1]) << 8 | uint32_t(h.bytes[offset + 2]) << 16 |
           uint32_t(h.bytes[offset + 3]) << 24;
}

TEST(PasswordHeader, RightPasswordYieldsTheDataKeyTextWrongOneNothing)
{
    TPasswordHeader h = make("open sesame", "Pet's name?", "Rex");
    SecretString key;
    ASSERT_TRUE(CheckPassword(h, "open sesame", key));
    ASSERT_EQ(key.size(), kDataKeyTextSize);
    EXPECT_EQ(key.data()[32], '\0');
    // The check field holds the CRC16, seeded with 0, of the first 32 bytes of the key text.
    EXPECT_EQ(field32(h, phDataKeyCheck), CRC16(0, key.data(), 32));

    // The same key again, every time.
    SecretString again;
    ASSERT_TRUE(CheckPassword(h, "open sesame", again));
    EXPECT_EQ(again, key);

    // A wrong password empties the output, while the empty password below returns false without
    // touching it.
    SecretString wrong = "left over";
    EXPECT_FALSE(CheckPassword(h, "open sesame!", wrong));
    EXPECT_TRUE(wrong.empty());
    SecretString untouched = "kept";
    EXPECT_FALSE(CheckPassword(h, "", untouched));
    EXPECT_EQ(untouched, "kept");
}

TEST(PasswordHeader, ControlAnswerRestoresThePassword)
{
    TPasswordHeader h = make("exactly-the-password", "Where were you born?", "Lyon");
    // The question comes back padded to 100 bytes: "Where were you born?" has 20 characters, so 80
    // zero bytes follow.
    EXPECT_EQ(DecryptQuestion(h), std::string("Where were you born?") + std::string(80, '\0'));
    SecretString password;
    ASSERT_TRUE(CheckAnswer(h, "Lyon", password));
    EXPECT_EQ(password, "exactly-the-password");

    SecretString wrong = "stale";
    EXPECT_FALSE(CheckAnswer(h, "Paris", wrong));
    EXPECT_TRUE(wrong.empty());
    SecretString untouched = "kept";
    EXPECT_FALSE(CheckAnswer(h, "", untouched));
    EXPECT_EQ(untouched, "kept");

    // The full 32 characters come back without padding.
    std::string longest(32, 'p');
    SecretString restored;
    // A 32-character password fills the copy field with no zero after it, yet exactly those 32
    // characters are restored.
    ASSERT_TRUE(CheckAnswer(make(longest, "q", "a"), "a", restored));
    EXPECT_EQ(restored, longest);
}

TEST(PasswordHeader, WithoutQuestionAndAnswerNothingIsRestored)
{
    for (auto [question, answer] : {std::pair{"", ""}, std::pair{"Question?", ""}, std::pair{"", "Answer"}}) {
        // The loop below proves that the bytes from phPasswordCopy to the end are zero everywhere
        // outside the range from phDataKeyCheck up to phPasswordCheck.
        TPasswordHeader h = make("pw", question, answer);
        // Only the data key and its check are filled in.
        for (size_t i = phPasswordCopy; i < kPasswordHeaderSize; ++i)
            if (i < phDataKeyCheck || i >= phPasswordCheck) {
                ASSERT_EQ(h.bytes[i], 0) << i;
            }
        // Whatever the answer, even "answer63801", whose decipherment of the
        // zero copy happens to carry the zero checksum, no password comes out.
        for (const char* tryAnswer : {"Answer", "x", "answer63801"}) {
            SecretString password = "stale";
            EXPECT_FALSE(CheckAnswer(h, tryAnswer, password)) << tryAnswer;
            EXPECT_TRUE(password.empty());
        }
        SecretString key;
        // Without the answer part, the password still opens the data key.
        EXPECT_TRUE(CheckPassword(h, "pw", key));
    }
}

TEST(PasswordHeader, LengthLimits)
{
    struct Case {
        size_t password;
        size_t question;
        const char* message;  // null: accepted
    } cases[] = {
        {32, 100, nullptr},
        {33, 10, "Password length should be shorter then 32"},
        {10, 101, "Question length should be shorter then 100"},
    };
    for (const auto& c : cases) {
        // The header is made and copied first, so a refused call can be shown to leave every byte
        // as it was.
        TPasswordHeader h = make("before");
        TPasswordHeader before = h;
        try {
            // The largest accepted case is a 32-character password with a 100-character question;
            // one character more in either throws the message of its row.
            CreatePasswordHeader(h, std::string(c.password, 'p'), std::string(c.question, 'q'), "a");
            EXPECT_EQ(c.message, nullptr);
            SecretString key;
            EXPECT_TRUE(CheckPassword(h, std::string(c.password, 'p'), key));
            // A question of exactly 100 characters fills its field and comes back with no padding.
            EXPECT_EQ(DecryptQuestion(h), std::string(c.question, 'q'));
        } catch (const Exception& e) {
            ASSERT_NE(c.message, nullptr);
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(std::memcmp(h.bytes, before.bytes, kPasswordHeaderSize), 0);
        }
    }
}

TEST(PasswordHeader, EachHeaderHasItsOwnRandomDataKey)
{
    // Two headers made with the same password must still differ, because each draws its own random
    // data key.
    TPasswordHeader a = make("same"), b = make("same");
    SecretString ka, kb;
    ASSERT_TRUE(CheckPassword(a, "same", ka));
    ASSERT_TRUE(CheckPassword(b, "same", kb));
    EXPECT_NE(ka, kb);
    EXPECT_NE(std::memcmp(a.bytes, b.bytes, 32), 0);
    // The check fields keep their upper 16 bits zero.
    EXPECT_EQ(field32(a, phDataKeyCheck) >> 16, 0u);

    // A header made from the empty password counts as empty.
    EXPECT_TRUE(make("").IsEmpty());
    EXPECT_FALSE(a.IsEmpty());

    // Two separate 32-byte draws from the random source must not be equal.
    uint8_t r1[32] = {}, r2[32] = {};
    GenerateRandomBuffer(r1, 32);
    GenerateRandomBuffer(r2, 32);
    EXPECT_NE(std::memcmp(r1, r2, 32), 0);
}

TEST(PasswordHeader, FieldsAreCodedUnderTheirTexts)
{
    // The data key field is the key enciphered under the password by a fresh
    // cipher, so a fresh cipher of the same password deciphers it.
    TPasswordHeader h = make("pw", "q?", "ans");
    SecretString key;
    ASSERT_TRUE(CheckPassword(h, "pw", key));
    uint8_t field[32];
    std::memcpy(field, h.bytes + phDataKey, 32);
    // Deciphering in place on a copy of the field leaves the header itself unchanged for the
    // checks after it.
    TCipher_Rijndael("pw").DecodeBuffer(field, field, 32);
    EXPECT_EQ(std::memcmp(field, key.data(), 32), 0);
    uint8_t copy[32];
    std::memcpy(copy, h.bytes + phPasswordCopy, 32);
    TCipher_Rijndael("ans").DecodeBuffer(copy, copy, 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 3), std::string("pw\0", 3));
    // The password check is the CRC16 of all 32 deciphered bytes, including the zero padding after
    // "pw".
    EXPECT_EQ(field32(h, phPasswordCheck), CRC16(0, copy, 32));
}

TEST(PageCipher, DataKeyEnciphersPagesOnACopy)
{
    TPasswordHeader h = make("pw");
    SecretString key;
    ASSERT_TRUE(CheckPassword(h, "pw", key));

    // 4064 bytes is 254 blocks of 16; the content is the byte index modulo 256.
    std::vector<uint8_t> page(4096 - 32);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i);
    const std::vector<uint8_t> plain = page;
    std::vector<uint8_t> onDisk(page.size());
    // Input and output are separate buffers here, so the plain page must survive as it was.
    ASSERT_TRUE(EncipherPage(key, page.data(), onDisk.data(), page.size()));
    EXPECT_EQ(page, plain);  // the caller's buffer keeps its plain text
    EXPECT_NE(onDisk, plain);
    // Same bytes as enciphering in place with a fresh cipher of the key text.
    std::vector<uint8_t> inPlace = plain;
    TCipher_Rijndael(key).EncodeBuffer(inPlace.data(), inPlace.data(), int64_t(inPlace.size()));
    EXPECT_EQ(inPlace, onDisk);

    std::vector<uint8_t> back = onDisk;
    ASSERT_TRUE(DecipherPage(key, back.data(), back.data(), back.size()));
    EXPECT_EQ(back, plain);

    // A wrong key deciphers to something else; no key fails outright.
    SecretString other;
    // The key of a second header made with the same password is a different random key; it still
    // deciphers, but to other bytes.
    ASSERT_TRUE(CheckPassword(make("pw"), "pw", other));
    std::vector<uint8_t> garbled = onDisk;
    ASSERT_TRUE(DecipherPage(other, garbled.data(), garbled.data(), garbled.size()));
    EXPECT_NE(garbled, plain);
    // An empty key text is refused rather than used.
    EXPECT_FALSE(EncipherPage("", page.data(), onDisk.data(), page.size()));
    EXPECT_FALSE(DecipherPage("", onDisk.data(), onDisk.data(), onDisk.size()));
}

// One page cipher for many pages codes each of them as a fresh cipher of
// the key text does, whole blocks or not, on either block function.
TEST(PageCipher, EveryPageIsCodedAsByAFreshCipher)
{
    SecretString key;
    ASSERT_TRUE(CheckPassword(make("pw"), "pw", key));
    for (const bool hardware : {true, false}) {
        SetRijndaelHardwareEnabled(hardware);
        // One cipher serves every page. Mixing 4064 with 100 (six blocks and 4 bytes) and 5 shows
        // that no state from one page reaches the next.
        TPageCipher cipher(key);
        for (size_t size : {size_t(4064), size_t(100), size_t(4064), size_t(5)}) {
            std::vector<uint8_t> page(size);
            for (size_t i = 0; i < size; ++i)
                page[i] = uint8_t(i * 7 + size);
            std::vector<uint8_t> fresh = page;
            TCipher_Rijndael(key).EncodeBuffer(fresh.data(), fresh.data(), int64_t(fresh.size()));
            std::vector<uint8_t> coded = page;
            ASSERT_TRUE(cipher.Encipher(coded.data(), coded.data(), coded.size()));
            EXPECT_EQ(coded, fresh) << size << (hardware ? " hardware" : " portable");
            ASSERT_TRUE(cipher.Decipher(coded.data(), coded.data(), coded.size()));
            EXPECT_EQ(coded, page) << size << (hardware ? " hardware" : " portable");
        }
    }
    // The hardware switch is set back on after the loop, so the portable choice made in the last
    // pass does not outlast this test.
    SetRijndaelHardwareEnabled(true);
    TPageCipher none("");
    uint8_t block[16] = {};
    EXPECT_FALSE(none.Encipher(block, block, sizeof block));
    EXPECT_FALSE(none.Decipher(block, block, sizeof block));
}

} // namespace
} // namespace kavro
