// Rijndael as published in the Advanced Encryption Standard: 128-bit
// blocks, keys of 128, 192 or 256 bits. The block function uses the
// processor's AES instructions where present and portable tables otherwise;
// both give the same bytes.
#pragma once

#include "crypto/Cipher.h"

namespace kavro {

class TCipher_Rijndael final : public TCipher {
public:
    explicit TCipher_Rijndael(std::string_view password = {}, TProtectionPtr protection = nullptr);

    static TCipherClass StaticClass();
    TCipherClass Class() const override { return StaticClass(); }

    // Keys of at most 16 bytes give 10 rounds, at most 24 give 12, else 14;
    // a longer key is cut to 32 bytes, a shorter one padded with zeros.
    void Init(const void* key, int size, const void* initVector = nullptr) override;
    int Rounds() const { return rounds_; }

protected:
    void Encode(uint8_t* block) override;
    void Decode(uint8_t* block) override;
    void DecodeBlocks(const uint8_t* source, uint8_t* destination, size_t blocks) override;
    bool EncodeChain(TCipherMode mode, const uint8_t* source, uint8_t* destination, size_t blocks) override;
    bool DecodeChain(TCipherMode mode, const uint8_t* source, uint8_t* destination, size_t blocks) override;

private:
    const uint8_t* encKeys() const { return user_.data(); }
    const uint8_t* decKeys() const { return user_.data() + 240; }

    int rounds_ = 0;
};

// Whether the processor's AES instructions are in use. Switching them off
// (for a test of the portable tables) affects ciphers keyed afterwards and
// every block coded afterwards; it is meant for one thread.
bool RijndaelHardwareAvailable();
bool RijndaelHardwareEnabled();
void SetRijndaelHardwareEnabled(bool enabled);

} // namespace kavro
