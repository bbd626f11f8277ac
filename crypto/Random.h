// Random generators of the protection library: TRandom, a 32-bit linear
// congruential generator, and TRandom_LFSR, a byte-wise linear feedback
// shift register of up to 2032 bits. Their state can be saved as text and
// restored. Neither is a source of secret keys: those come from the
// operating system (GenerateRandomBuffer in PasswordHeader.h).
#pragma once

#include "crypto/Protection.h"
#include "crypto/SecureMemory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kavro {

class TStream;

class ERandom : public Exception {
public:
    using Exception::Exception;
};

class TRandom : public TProtection {
public:
    // A size above 0 seeds the generator: from the clock when `randomize`
    // is set, else from the password's bytes.
    TRandom(std::string_view password = {}, int size = 0, bool randomize = false, TProtectionPtr protection = nullptr);
    ~TRandom() override;
    const char* ClassName() const override { return "TRandom"; }

    virtual void SetSize(int bits);
    int Size() const { return size_; }
    uint32_t Count() const { return count_; }

    // The full state as Base64 text; SetState raises ERandom on text that
    // does not come from GetState of this class.
    virtual std::string GetState();
    virtual void SetState(std::string_view text);

    // length > 0 seeds from the data, < 0 from the clock, 0 resets to the
    // fixed start.
    virtual void Seed(const void* data, int length);
    virtual void Buffer(void* destination, int size);
    // 0 range returns the raw number; a positive range gives 0..range, a
    // negative one -|range|..|range|.
    virtual int32_t Int(int32_t range);

    // Short class name, four hexadecimal digits of the text length, CR LF,
    // then the state text in lines of 64 characters.
    virtual void SaveToStream(TStream& stream);
    // Stops silently when the stream holds another class's state.
    virtual void LoadFromStream(TStream& stream);
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);

    void CodeInit(TPAction action) override;
    void CodeDone(TPAction action) override;
    void CodeBuf(void* buffer, int64_t size, TPAction action) override;

protected:
    struct NoSeed {};
    // For derived classes, which finish with Construct.
    TRandom(NoSeed, std::string_view password, TProtectionPtr protection);
    void Construct(int size, bool randomize);

    // Raw state bytes between the filler and the checksum.
    virtual std::string stateFields();
    // Reads them back from `p` (already checked for length).
    virtual void setStateFields(const uint8_t* p, size_t size);
    virtual size_t stateFieldsSize() const { return 12; }

    void scramble(void* data, size_t size);
    std::string shortName() const;

    SecretString password_;
    uint32_t count_ = 0;
    int size_ = -1;
    uint32_t basicSeed_;
    uint32_t seed_ = 0;
};

class TRandom_LFSR : public TRandom {
public:
    // Register sizes below 1 count as 128; others are rounded down to a
    // size the generator has a feedback code for (32 to 2032 bits).
    TRandom_LFSR(std::string_view password = {}, int size = 0, bool randomize = false,
                 TProtectionPtr protection = nullptr);
    ~TRandom_LFSR() override;
    const char* ClassName() const override { return "TRandom_LFSR"; }

    void SetSize(int bits) override;
    void Seed(const void* data, int length) override;
    void Buffer(void* destination, int size) override;

protected:
    std::string stateFields() override;
    void setStateFields(const uint8_t* p, size_t size) override;
    size_t stateFieldsSize() const override { return 256 + 16; }

private:
    uint8_t register_[256] = {};
    uint32_t position_ = 0;
    uint32_t lastIndex_ = 0;
    uint16_t table_[256] = {};
};

// The shared generator (an LFSR of 128 bits), made on first use; one thread.
TRandom& RND();

} // namespace kavro
