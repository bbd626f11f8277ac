// Block cipher framework: a password becomes a key through a hash, a mode
// chains the blocks, and buffers, strings, streams and files are enciphered
// and deciphered. Rijndael (Rijndael.h) is its one cipher.
#pragma once

#include "crypto/ClassRegistry.h"
#include "crypto/Hash.h"
#include "crypto/Protection.h"
#include "crypto/SecureMemory.h"
#include "crypto/StringFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

class TStream;

enum TCipherMode : uint8_t { cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

// Misuse of a cipher; the code tells which.
class ECipherException : public Exception {
public:
    ECipherException(int errorCode, const std::string& message) : Exception(message), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

enum : int { errCipherNotInitialized = 3, errInvalidMACMode = 4 };

// Sizes a cipher class works with, in bytes.
struct TCipherContext {
    int blockSize;
    int keySize;
    int userSize;  // key schedule
};

class TCipher;
using TCipherPtr = std::shared_ptr<TCipher>;

// What a cipher class answers without an object.
struct TCipherClassInfo {
    const char* className;
    TCipherContext context;
    const uint8_t* testVector;  // the test pattern enciphered under the class name
    TCipherPtr (*create)(std::string_view password, TProtectionPtr protection);

    const char* ClassName() const { return className; }
    TCipherContext GetContext() const { return context; }
    const uint8_t* TestVector() const { return testVector; }
    int MaxKeySize() const { return context.keySize; }
    TCipherPtr Create(std::string_view password = {}, TProtectionPtr protection = nullptr) const
    {
        return create(password, std::move(protection));
    }
    bool SelfTest() const;
};
using TCipherClass = const TCipherClassInfo*;

class TCipher : public TProtection {
public:
    ~TCipher() override;

    virtual TCipherClass Class() const = 0;
    const char* ClassName() const override { return Class()->className; }

    TCipherMode Mode() const { return mode_; }
    void SetMode(TCipherMode mode) { mode_ = mode; }
    THashClass HashClass() const { return hashClass_; }
    // The hash object of the key derivation, made on first need.
    const THashPtr& Hash();

    int BlockSize() const { return context_.blockSize; }
    int KeySize() const { return context_.keySize; }
    bool Initialized() const { return flags_ & kInitialized; }
    bool KeyFromPassword() const { return flags_ & kInitKey; }
    const uint8_t* Vector() const { return vector_.data(); }
    const uint8_t* Feedback() const { return feedback_.data(); }

    // Key from a password: the hash of its bytes, cut to the key size.
    void InitKey(std::string_view password, const void* initVector = nullptr);
    // Key schedule from raw bytes; without an initial vector the chaining
    // starts from the encipherment of a block of FF bytes.
    virtual void Init(const void* key, int size, const void* initVector = nullptr) = 0;
    // Ends a message: the next call starts again from the initial vector.
    void Done();

    // `source` and `destination` may be the same buffer. The chaining runs
    // on from call to call until Done.
    void EncodeBuffer(const void* source, void* destination, int64_t size);
    void DecodeBuffer(const void* source, void* destination, int64_t size);
    // Same length as the input; empty in the MAC modes.
    std::string EncodeString(std::string_view text);
    std::string DecodeString(std::string_view text);
    // A negative size codes the whole source from its start; no destination
    // codes in place. Nothing is written in the MAC modes.
    void EncodeStream(TStream* source, TStream* destination, int64_t size);
    void DecodeStream(TStream* source, TStream* destination, int64_t size);
    // The same file, or an empty destination name, codes in place.
    void EncodeFile(const std::string& source, const std::string& destination);
    void DecodeFile(const std::string& source, const std::string& destination);
    // The chaining value after one more block, as text in `format`.
    std::string CalcMAC(int format = fmtDEFAULT);

    void CodeInit(TPAction action) override;
    void CodeDone(TPAction action) override;
    void CodeBuf(void* buffer, int64_t size, TPAction action) override;

protected:
    enum : uint8_t { kInitKey = 1, kInitialized = 2 };

    TCipher(TCipherClass cls, TProtectionPtr protection);
    // Called last by the constructor of a concrete class.
    void Construct(std::string_view password);

    void SetFlag(uint8_t flag, bool on);
    // Sets the initial vector and the feedback, and marks the cipher ready.
    void InitEnd(const void* initVector);
    // Overwrites the whole state: AA, 55, then FF in Vector and Feedback and
    // 00 in Buffer and the key schedule.
    void Protect();

    // One block in place.
    virtual void Encode(uint8_t* block) = 0;
    virtual void Decode(uint8_t* block) = 0;
    // Many blocks at once; a cipher may do it faster than block by block.
    virtual void DecodeBlocks(const uint8_t* source, uint8_t* destination, size_t blocks);
    // Whole blocks of cmCTS or cmCBC enciphering, with the feedback carried
    // on; false leaves it to the generic path.
    virtual bool EncodeChain(TCipherMode mode, const uint8_t* source, uint8_t* destination, size_t blocks)
    {
        return false;
    }
    // The same for deciphering.
    virtual bool DecodeChain(TCipherMode mode, const uint8_t* source, uint8_t* destination, size_t blocks)
    {
        return false;
    }

    std::vector<uint8_t, WipingAllocator<uint8_t>> user_;  // key schedule
    std::vector<uint8_t, WipingAllocator<uint8_t>> vector_, feedback_, buffer_;

private:
    void checkInitialized() const;
    void encodeTail(const uint8_t* source, uint8_t* destination, size_t size);
    void macTail(const uint8_t* source, size_t size);
    void encodeChained(const uint8_t* source, uint8_t* destination, size_t blocks, bool cts);
    void decodeChained(const uint8_t* source, uint8_t* destination, size_t blocks, bool cts);
    void codeBuffer(const void* source, void* destination, int64_t size, bool decode);
    std::string codeString(std::string_view text, bool decode);
    void codeBoundary(TPAction action);
    void cfbByte(const uint8_t* source, uint8_t* destination, size_t size, bool decode, bool output);
    void ofbBytes(const uint8_t* source, uint8_t* destination, size_t size);
    void codeStream(TStream* source, TStream* destination, int64_t size, bool decode);
    void codeFile(const std::string& source, const std::string& destination, bool decode);

    TCipherContext context_;
    TCipherMode mode_ = cmCTS;
    THashClass hashClass_;
    THashPtr hash_;
    uint8_t flags_ = 0;
};

// Registry of cipher classes; Rijndael is registered and the default.
void RegisterCipher(TCipherClass cls, std::string_view name, std::string_view description);
void UnregisterCipher(TCipherClass cls);
std::vector<TClassRegistry<TCipherClass>::Entry> CipherList();
std::vector<std::string> CipherNames();
TCipherClass GetCipherClass(std::string_view name);
std::string GetCipherName(TCipherClass cls);
TCipherClass DefaultCipherClass();
void SetDefaultCipherClass(TCipherClass cls);

} // namespace kavro
