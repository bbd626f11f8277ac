/*
 * Builds and opens the password header. CreatePasswordHeader draws a random data key, stores its
 * CRC-16, and enciphers the key under the password; when a question and answer are given, it also
 * stores the question under the built-in key and the padded password under the answer.
 * CheckPassword and CheckAnswer each decipher one field and accept the result only when its CRC-16
 * equals the stored check. Every field is coded by a fresh Rijndael cipher keyed by a text, so the
 * same text always gives back the same bytes. TPageCipher keeps one keyed cipher and resets its
 * chaining after each page, while EncipherPage and DecipherPage make a one-page cipher and turn
 * its exceptions into false.
 */
#include "crypto/PasswordHeader.h"

#include "crypto/Crc16.h"
#include "base/Exception.h"
#include "crypto/Rijndael.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace kavro {

namespace {

// Key of the control question: every copy of the program must use the same
// value to read the questions of each other's files.
constexpr std::string_view kQuestionKey = "q7#Lk9!vR2$mZx4&p";
static_assert(kQuestionKey.size() == 17);

// Writes the 16-bit check little-endian into a 4-byte slot with the top two bytes zero, so
// loadCheck reads back exactly the CRC; for example, 0xA1B2 is stored as B2 A1 00 00.
void storeCheck(uint8_t* p, uint16_t crc)
{
    p[0] = uint8_t(crc);
    p[1] = uint8_t(crc >> 8);
    p[2] = 0;
    p[3] = 0;
}

// Reads the slot as a little-endian 32-bit value; a slot whose top two bytes are not zero can
// never equal a 16-bit CRC.
uint32_t loadCheck(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Each field is coded by itself with a fresh cipher, so every call starts
// from the same chaining state.
void encipherUnder(std::string_view text, uint8_t* data, size_t size)
{
    TCipher_Rijndael cipher(text);
    cipher.EncodeBuffer(data, data, int64_t(size));
}

void decipherUnder(std::string_view text, uint8_t* data, size_t size)
{
    TCipher_Rijndael cipher(text);
    cipher.DecodeBuffer(data, data, int64_t(size));
}

// Used by IsEmpty and to tell a header made without a question.
bool allZero(const uint8_t* p, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (p[i])
            return false;
    return true;
}

} // namespace

bool TPasswordHeader::IsEmpty() const { return allZero(bytes, sizeof bytes); }

void GenerateRandomBuffer(void* buffer, size_t length)
{
    auto p = static_cast<uint8_t*>(buffer);
    while (length) {
        // getrandom may return fewer bytes than asked, so the loop advances by n and asks again
        // for the rest; an interrupted call (EINTR) is retried.
        ssize_t n = getrandom(p, length, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(std::string("GenerateRandomBuffer - no random source: ") + std::strerror(errno));
        }
        p += n;
        length -= size_t(n);
    }
}

void CreatePasswordHeader(TPasswordHeader& header, std::string_view password, std::string_view question,
                          std::string_view answer)
{
    // Both limits are inclusive: a 32-byte password or a 100-byte question is accepted and fills
    // its field with no trailing zero.
    if (password.size() > kMaxPasswordLength)
        throw Exception("Password length should be shorter then " + std::to_string(kMaxPasswordLength));
    if (question.size() > kMaxQuestionLength)
        throw Exception("Question length should be shorter then " + std::to_string(kMaxQuestionLength));

    // Built in a local copy and assigned only at the end, so an exception from
    // GenerateRandomBuffer also leaves the caller's header unchanged; an empty password skips
    // everything and assigns all zeros.
    TPasswordHeader h;
    if (!password.empty()) {
        uint8_t key[kDataKeySize];
        GenerateRandomBuffer(key, sizeof key);
        // The check is taken over the plain key, before encipherment, so CheckPassword can test
        // its deciphered result against it.
        storeCheck(h.bytes + phDataKeyCheck, CRC16(0, key, sizeof key));
        std::memcpy(h.bytes + phDataKey, key, sizeof key);
        SecureWipe(key, sizeof key);
        encipherUnder(password, h.bytes + phDataKey, kDataKeySize);

        if (!question.empty() && !answer.empty()) {
            // The local header starts zeroed, so a shorter question and password are padded with
            // zeros up to 100 and 32 bytes.
            std::memcpy(h.bytes + phQuestion, question.data(), question.size());
            std::memcpy(h.bytes + phPasswordCopy, password.data(), password.size());
            encipherUnder(kQuestionKey, h.bytes + phQuestion, kMaxQuestionLength);
            // The check covers the whole 32-byte padded password, zeros included, and is taken
            // before the copy is enciphered under the answer.
            storeCheck(h.bytes + phPasswordCheck, CRC16(0, h.bytes + phPasswordCopy, kMaxPasswordLength));
            encipherUnder(answer, h.bytes + phPasswordCopy, kMaxPasswordLength);
        }
    }
    header = h;
    // The local copy still holds every field, so it is wiped once assigned.
    SecureWipe(h.bytes, sizeof h.bytes);
}

bool CheckPassword(const TPasswordHeader& header, std::string_view password, SecretString& key)
{
    if (password.empty())
        return false;
    // One byte longer than the key, to hold the trailing zero of the key text.
    uint8_t text[kDataKeyTextSize];
    std::memcpy(text, header.bytes + phDataKey, kDataKeySize);
    decipherUnder(password, text, kDataKeySize);
    // The CRC covers only the 32 key bytes, but `key` receives all 33, zero included, as the page
    // cipher's key text.
    text[kDataKeySize] = 0;
    // A wrong password deciphers to other bytes, which pass only when their CRC-16 happens to
    // equal the stored check.
    bool right = CRC16(0, text, kDataKeySize) == loadCheck(header.bytes + phDataKeyCheck);
    if (right)
        key.assign(text, sizeof text);
    else
        key.clear();
    SecureWipe(text, sizeof text);
    return right;
}

bool CheckAnswer(const TPasswordHeader& header, std::string_view answer, SecretString& password)
{
    if (answer.empty())
        return false;
    // Without a question the copy and its check are zero; the CRC-16 of
    // deciphered zeros may come out 0 and would hand out garbage.
    if (allZero(header.bytes + phPasswordCopy, kMaxPasswordLength) && allZero(header.bytes + phPasswordCheck, 4)) {
        password.clear();
        return false;
    }
    uint8_t copy[kMaxPasswordLength];
    std::memcpy(copy, header.bytes + phPasswordCopy, sizeof copy);
    decipherUnder(answer, copy, sizeof copy);
    bool right = CRC16(0, copy, sizeof copy) == loadCheck(header.bytes + phPasswordCheck);
    if (right)
        password.assign(copy, strnlen(reinterpret_cast<const char*>(copy), sizeof copy));
    else
        password.clear();
    SecureWipe(copy, sizeof copy);
    return right;
}

std::string DecryptQuestion(const TPasswordHeader& header)
{
    // Works on a copy of the 100-byte field, so the header is left unchanged.
    std::string question(reinterpret_cast<const char*>(header.bytes + phQuestion), kMaxQuestionLength);
    decipherUnder(kQuestionKey, reinterpret_cast<uint8_t*>(question.data()), question.size());
    return question;
}

TPageCipher::TPageCipher(std::string_view key)
{
    // An empty key leaves cipher_ null, so Encipher and Decipher return false without touching the
    // destination.
    if (!key.empty())
        cipher_ = std::make_unique<TCipher_Rijndael>(key);
}

// The cipher's state is wiped by its own destructor.
TPageCipher::~TPageCipher() = default;

bool TPageCipher::Encipher(const void* source, void* destination, size_t size)
{
    if (!cipher_)
        return false;
    cipher_->EncodeBuffer(source, destination, int64_t(size));
    // The next page starts again from the initial chaining block.
    cipher_->Done();
    return true;
}

bool TPageCipher::Decipher(const void* source, void* destination, size_t size)
{
    if (!cipher_)
        return false;
    // Reset as in Encipher, so each page deciphers on its own, whatever order the pages are read
    // in.
    cipher_->DecodeBuffer(source, destination, int64_t(size));
    cipher_->Done();
    return true;
}

bool EncipherPage(std::string_view key, const void* source, void* destination, size_t size)
{
    // Making the cipher can throw; both Exception and bad_alloc become false, which the caller
    // cannot tell apart from an empty key.
    try {
        return TPageCipher(key).Encipher(source, destination, size);
    } catch (const Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DecipherPage(std::string_view key, const void* source, void* destination, size_t size)
{
    try {
        return TPageCipher(key).Decipher(source, destination, size);
    } catch (const Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kavro
