// CRC-16/ARC and the page checksum pair built on it.
//
// Every page of a container carries a checksum of its data whose kind is
// named in the page header; the password header uses the same routines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro {

// CRC-16/ARC: reflected polynomial 0xA001, input and output reflected, no
// final XOR. `crc` is the running value (0 to start).
uint16_t CRC16(uint16_t crc, const void* data, size_t size);

// Page checksum kinds as stored in a page header.
enum : uint8_t {
    crcXor32 = 0,  // XOR of the complete little-endian 32-bit words
    crcCrc16 = 1,  // CRC16 with start value 0, upper 16 bits zero
};

// Checksum of `size` bytes by kind; any other kind yields 0.
uint32_t CountCRC(const void* data, size_t size, uint8_t kind);
// True when `value` is the checksum of the bytes; any other kind accepts all.
bool CheckCRC(const void* data, size_t size, uint8_t kind, uint32_t value);

} // namespace kavro
