// Small bit, buffer, text and clock helpers shared by the cipher, hash and
// random classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kavro {

inline uint32_t ROL(uint32_t value, unsigned n) { n &= 31; return n ? (value << n) | (value >> (32 - n)) : value; }
inline uint32_t ROR(uint32_t value, unsigned n) { n &= 31; return n ? (value >> n) | (value << (32 - n)) : value; }
inline uint32_t ROLADD(uint32_t value, uint32_t other, unsigned n) { return ROL(value, n) + other; }
inline uint32_t ROLSUB(uint32_t value, uint32_t other, unsigned n) { return ROL(value, n) - other; }
inline uint32_t RORADD(uint32_t value, uint32_t other, unsigned n) { return ROR(value, n) + other; }
inline uint32_t RORSUB(uint32_t value, uint32_t other, unsigned n) { return ROR(value, n) - other; }

// The 32 bits in reverse order.
uint32_t SwapBits(uint32_t value);
// Index of the lowest / highest set bit; 0 for 0.
int LSBit(uint32_t value);
int MSBit(uint32_t value);
// Index of the set bit when exactly one is set, else 0.
int OneBit(uint32_t value);

// 0 when equal, else the first differing byte of `a` minus that of `b`.
int MemCompare(const void* a, const void* b, size_t size);
// destination = a xor b, byte by byte (any of the three may coincide).
void XORBuffers(const void* a, const void* b, size_t size, void* destination);

// Progress of the long coding operations (streams and files). The callback
// is process-wide; whoever sets it clears it before its target goes away.
using TProgressCallback = std::function<void(const void* sender, int64_t current, int64_t maximum)>;
void SetProgressCallback(TProgressCallback callback);
void DoProgress(const void* sender, int64_t current, int64_t maximum);

class TStream;
// Codes `size` bytes of `source` (all of it, from the start, when size < 0)
// in pieces of 4 KB: each piece is read, changed in place by `code` and, when
// `write`, written to `destination` (back over itself when that is `source`
// or null). Reports progress for `sender`; the pieces are wiped afterwards.
void CodeStreamInPieces(const void* sender, TStream* source, TStream* destination, int64_t size, bool write,
                        const std::function<void(uint8_t* piece, int64_t size)>& code);
// Runs `code` over the whole file `source`: in place when `destination` is
// empty or names the same file, else into a new `destination`, cut to what
// was written.
void CodeFileThrough(const std::string& source, const std::string& destination,
                     const std::function<void(TStream* source, TStream* destination)>& code);

// A CR LF after every `width` characters except at the end.
std::string InsertCR(std::string_view text, int width);
// Every CR and LF removed.
std::string DeleteCR(std::string_view text);
// Every piece of `width` characters wrapped in prefix and suffix.
std::string InsertBlocks(std::string_view text, std::string_view prefix, std::string_view suffix, int width);
// The text between each prefix and the following suffix.
std::string RemoveBlocks(std::string_view text, std::string_view prefix, std::string_view suffix);

// The class name without everything up to and including its first "_".
std::string GetShortClassName(std::string_view className);

// High-resolution counter and its ticks per second.
int64_t PerfCounter();
int64_t PerfFreq();
// Milliseconds of the UTC day mixed with both halves of the counter.
uint32_t RndTimeSeed();
// Linear congruential scrambling of a buffer (see the definition); returns
// the last seed so a caller can carry on from it.
uint32_t RndXORBuffer(uint32_t seed, void* buffer, size_t size);

// Table-driven CRC-32 update (reflected polynomial EDB88320) of `crc` over
// the bytes, without inversion before or after; no data returns `crc`.
uint32_t CRC32(uint32_t crc, const void* data, int64_t size);

// Processor family reported by the processor (4 where it cannot be asked).
int CPUType();

// The library's 32-byte test pattern, input of every SelfTest.
const uint8_t* GetTestVector();
// True when the constant tables (CRC-32 table and test pattern) are intact;
// the SelfTest operations require it.
bool LibraryTablesValid();

} // namespace kavro
