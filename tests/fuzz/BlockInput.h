// The input of the block decoding fuzz target: byte 0 chooses the
// compression level (low four bits; values above 9 must be refused) and,
// with bit 7 set, a round trip instead of a decode; bytes 1 to 3 are the
// unpacked length a block header would promise (little-endian); the rest is
// the packed block, or for a round trip the bytes to pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro::fuzzblock {

constexpr size_t kPrefix = 4;
constexpr uint8_t kRoundTrip = 0x80;

struct Input {
    uint8_t Level = 0;
    bool RoundTrip = false;
    int Promised = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};

inline bool Decode(const uint8_t* Bytes, size_t Size, Input& In)
{
    if (Size < kPrefix)
        return false;
    In.Level = Bytes[0] & 0x0F;
    In.RoundTrip = (Bytes[0] & kRoundTrip) != 0;
    In.Promised = int(Bytes[1] | (Bytes[2] << 8) | (Bytes[3] << 16));
    In.Data = Bytes + kPrefix;
    In.Size = Size - kPrefix;
    return true;
}

inline std::vector<uint8_t> Encode(uint8_t Level, uint32_t Promised, const std::vector<uint8_t>& Packed)
{
    std::vector<uint8_t> bytes = {Level, uint8_t(Promised), uint8_t(Promised >> 8), uint8_t(Promised >> 16)};
    bytes.insert(bytes.end(), Packed.begin(), Packed.end());
    return bytes;
}

} // namespace kavro::fuzzblock
