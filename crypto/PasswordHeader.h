// The 172-byte password header of a protected container or stored file, and
// the page cipher the container engine applies under its data key.
//
// The header holds a random 32-byte data key enciphered under the password,
// a copy of the password enciphered under the answer to a control question,
// a CRC-16 of each plain value to tell a right password or answer, and the
// question enciphered under a key built into the program (the question must
// be readable before the password is known). All zero: no password.
//
// Texts are 8-bit strings (Windows-1252); the caller converts and refuses
// what does not convert.
#pragma once

#include "crypto/SecureMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kavro {

// Byte layout of TPasswordHeader.
constexpr size_t kPasswordHeaderSize = 172;
constexpr size_t phDataKey = 0;         // 32: data key, enciphered under the password
constexpr size_t phPasswordCopy = 32;   // 32: password padded with zeros, enciphered under the answer
constexpr size_t phDataKeyCheck = 64;   // 4: CRC-16 of the plain data key, little-endian
constexpr size_t phPasswordCheck = 68;  // 4: CRC-16 of the plain padded password; 0 without a question
constexpr size_t phQuestion = 72;       // 100: question padded with zeros, enciphered under the built-in key

constexpr size_t kDataKeySize = 32;
// The data key text handed to the page cipher: the key bytes and one zero.
constexpr size_t kDataKeyTextSize = 33;
constexpr size_t kMaxPasswordLength = 32;
constexpr size_t kMaxQuestionLength = 100;

struct TPasswordHeader {
    uint8_t bytes[kPasswordHeaderSize] = {};

    // No password: every byte zero.
    bool IsEmpty() const;

    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    uint8_t* data() { return bytes; }
    const uint8_t* data() const { return bytes; }
    void fill(uint8_t value)
    {
        for (uint8_t& b : bytes)
            b = value;
    }
};
static_assert(sizeof(TPasswordHeader) == kPasswordHeaderSize);

// Fills `header` with a fresh data key under `password`. The question and
// its answer are kept only when both are given. An empty password gives the
// all-zero header (no password). A password over 32 or a question over 100
// bytes raises Exception ("Password length should be shorter then 32",
// "Question length should be shorter then 100") and leaves the header as it
// was.
void CreatePasswordHeader(TPasswordHeader& header, std::string_view password, std::string_view question,
                          std::string_view answer);

// True when `password` opens the header; `key` then receives the data key
// text (33 bytes) to key the page cipher with. A wrong password clears
// `key`; an empty one returns false and leaves it alone.
bool CheckPassword(const TPasswordHeader& header, std::string_view password, SecretString& key);

// True when `answer` is right; `password` then receives the password the
// header was made with. A header made without a question never restores a
// password; a wrong answer clears `password`; an empty one leaves it alone.
bool CheckAnswer(const TPasswordHeader& header, std::string_view answer, SecretString& password);

// The control question field deciphered: 100 bytes, the question followed
// by zero bytes.
std::string DecryptQuestion(const TPasswordHeader& header);

// Fills the buffer from the operating system's random source; raises
// Exception when it cannot.
void GenerateRandomBuffer(void* buffer, size_t length);

// Page encryption types as stored in a page header.
enum : uint8_t { encNone = 0, encRijndael = 1 };

// Rijndael in its default chaining over the page data, each page coded as a
// fresh cipher keyed by the data key text codes it. The key's hash, both key
// schedules and the chaining block every page starts from are worked out
// once, when the page cipher is made, and wiped when it goes: a page costs
// only its blocks. Encipher reads `source` and writes `destination`, which
// may be the same buffer or a copy the caller keeps apart from its plain
// page. False when there is nothing to code with (an empty key). One thread
// at a time.
class TCipher_Rijndael;
class TPageCipher {
public:
    explicit TPageCipher(std::string_view key);
    ~TPageCipher();
    TPageCipher(const TPageCipher&) = delete;
    TPageCipher& operator=(const TPageCipher&) = delete;

    bool Encipher(const void* source, void* destination, size_t size);
    bool Decipher(const void* source, void* destination, size_t size);

private:
    std::unique_ptr<TCipher_Rijndael> cipher_;
};

// One page with a page cipher made for it alone.
bool EncipherPage(std::string_view key, const void* source, void* destination, size_t size);
bool DecipherPage(std::string_view key, const void* source, void* destination, size_t size);

} // namespace kavro
