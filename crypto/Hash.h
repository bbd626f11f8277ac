// Hash and checksum classes: MD4, RIPEMD-256 (the key derivation of every
// cipher), a rotating 16-bit XOR checksum, CRC-32, and the keyed hash TMAC
// that mixes a password into any of them.
#pragma once

#include "crypto/ClassRegistry.h"
#include "crypto/Protection.h"
#include "crypto/SecureMemory.h"
#include "crypto/StringFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kavro {

class TStream;
class THash;
using THashPtr = std::shared_ptr<THash>;

// What a hash class answers without an object, and the class-level
// operations that make one object, hash and hand out the digest as text.
struct THashClassInfo {
    const char* className;
    int digestKeySize;
    const uint8_t* testVector;  // digest of the library's test pattern; none for the bases
    THashPtr (*create)(TProtectionPtr protection);

    const char* ClassName() const { return className; }
    int DigestKeySize() const { return digestKeySize; }
    const uint8_t* TestVector() const { return testVector; }
    THashPtr Create(TProtectionPtr protection = nullptr) const { return create(std::move(protection)); }

    std::string CalcBuffer(const void* data, int64_t size, TProtectionPtr protection = nullptr,
                           int format = fmtDEFAULT) const;
    std::string CalcString(std::string_view text, TProtectionPtr protection = nullptr, int format = fmtDEFAULT) const;
    // A negative size hashes the whole stream from its start.
    std::string CalcStream(TStream& stream, int64_t size, TProtectionPtr protection = nullptr,
                           int format = fmtDEFAULT) const;
    // The digest of the test pattern matches the class's test vector.
    bool SelfTest() const;
};
using THashClass = const THashClassInfo*;

class THash : public TProtection {
public:
    explicit THash(TProtectionPtr protection = nullptr) : TProtection(std::move(protection)) {}

    static THashClass StaticClass();
    virtual THashClass Class() const { return StaticClass(); }
    const char* ClassName() const override { return Class()->className; }

    // Each ends by running the hooks of the protection object (a TMAC mixes
    // in its password; any other object scrambles the finished digest).
    void Init();
    void Done();
    virtual void Calc(const void* data, int64_t size) {}
    // The digest bytes (the running state until Done).
    virtual uint8_t* DigestKey() { return nullptr; }
    int DigestKeySize() const { return Class()->digestKeySize; }
    std::string DigestStr(int format = fmtDEFAULT);

    void CodeInit(TPAction action) override;
    void CodeDone(TPAction action) override;
    void CodeBuf(void* buffer, int64_t size, TPAction action) override;

protected:
    virtual void DoInit() {}
    virtual void DoDone() {}
};

// MD4 (RFC 1320) and the block handling RIPEMD-256 shares with it.
class THash_MD4 : public THash {
public:
    explicit THash_MD4(TProtectionPtr protection = nullptr);
    ~THash_MD4() override;
    static THashClass StaticClass();
    THashClass Class() const override { return StaticClass(); }

    void Calc(const void* data, int64_t size) override;
    uint8_t* DigestKey() override { return digest_; }

protected:
    void DoInit() override;
    void DoDone() override;
    // One 64-byte block into the chaining words held in the digest bytes.
    virtual void Transform(const uint8_t* block);

    uint8_t digest_[32] = {};  // chaining words, little-endian
    uint8_t block_[64] = {};
    uint64_t count_ = 0;       // bytes hashed; 64 bits so long inputs keep their length
};

class THash_RipeMD256 : public THash_MD4 {
public:
    using THash_MD4::THash_MD4;
    static THashClass StaticClass();
    THashClass Class() const override { return StaticClass(); }

protected:
    void DoInit() override;
    void Transform(const uint8_t* block) override;
};

// Common base of the checksums; it has no digest of its own.
class TChecksum : public THash {
public:
    using THash::THash;
    static THashClass StaticClass();
    THashClass Class() const override { return StaticClass(); }
};

// Rotating 16-bit XOR: each 16-bit little-endian word is XORed into the low
// half of the state after the state is rotated left by 5 bits; an odd byte
// count starts with the first word XORed in alone.
class THash_XOR32 : public TChecksum {
public:
    explicit THash_XOR32(TProtectionPtr protection = nullptr) : TChecksum(std::move(protection)) {}
    ~THash_XOR32() override { SecureWipe(digest_, sizeof digest_); }
    static THashClass StaticClass();
    THashClass Class() const override { return StaticClass(); }

    void Calc(const void* data, int64_t size) override;
    uint8_t* DigestKey() override { return digest_; }

protected:
    void DoInit() override;
    uint32_t state() const;
    void setState(uint32_t value);

    uint8_t digest_[4] = {};
};

// The standard CRC-32.
class THash_CRC32 : public THash_XOR32 {
public:
    using THash_XOR32::THash_XOR32;
    static THashClass StaticClass();
    THashClass Class() const override { return StaticClass(); }

    void Calc(const void* data, int64_t size) override;

protected:
    void DoInit() override;
    void DoDone() override;
};

// Keyed hash: chained behind a hash, it XORs the digest of its password into
// the hash's starting state.
class TMAC : public TProtection {
public:
    explicit TMAC(std::string_view password, TProtectionPtr protection = nullptr)
        : TProtection(std::move(protection)), password_(password) {}
    ~TMAC() override { SecureProtect(password_.data(), password_.size()); }
    const char* ClassName() const override { return "TMAC"; }

    void Init(THash& hash);
    void Done(THash& hash);

private:
    SecretString password_;
};

// Registry of hash classes; none is registered at start, the default class
// is RIPEMD-256.
void RegisterHash(THashClass cls, std::string_view name, std::string_view description);
void UnregisterHash(THashClass cls);
std::vector<TClassRegistry<THashClass>::Entry> HashList();
std::vector<std::string> HashNames();
THashClass GetHashClass(std::string_view name);
std::string GetHashName(THashClass cls);
THashClass DefaultHashClass();
void SetDefaultHashClass(THashClass cls);

} // namespace kavro
