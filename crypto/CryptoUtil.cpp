/*
 * Holds the shared helpers of the crypto code: bit operations, buffer compare and XOR, text
 * wrapping and unwrapping, a clock and seed source, byte scrambling and CRC-32. A process-wide
 * progress callback sits behind a mutex, and the two coding drivers report through it.
 * CodeFileThrough opens the files and hands the streams to a caller's function, which usually
 * drives CodeStreamInPieces in 4 KB pieces. LibraryTablesValid checks the built CRC table and the
 * test pattern against one stored CRC, once for the whole process.
 */
#include "crypto/CryptoUtil.h"

#include "crypto/SecureMemory.h"
#include "base/Stream.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kavro {

namespace {

// Odd multiplier of the scrambling step; any odd value gives a full-period
// generator modulo 2^32.
constexpr uint32_t kRndMultiplier = 0x0019660D;

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrc32Table = makeCrc32Table();

constexpr uint8_t kTestVector[32] = {
    0x30, 0x44, 0xED, 0x6E, 0x45, 0xA4, 0x96, 0xF5, 0xF6, 0x35, 0xA2, 0xEB, 0x3D, 0x1A, 0x5D, 0xD6,
    0xCB, 0x1D, 0x09, 0x82, 0x2D, 0xBD, 0xF5, 0x60, 0xC2, 0xB8, 0x58, 0xA1, 0x91, 0xF9, 0x81, 0xB1,
};

// CRC-32 of the CRC table followed by the test pattern, as built.
constexpr uint32_t kTablesCheck = 0x1C850395u;

// The mutex and the callback are function-local statics, so they are created on first use whatever
// order the other globals are built in.
std::mutex& progressMutex()
{
    static std::mutex m;
    return m;
}

TProgressCallback& progressCallback()
{
    static TProgressCallback callback;
    return callback;
}

} // namespace

uint32_t SwapBits(uint32_t value)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) {
        r = (r << 1) | (value & 1);
        value >>= 1;
    }
    return r;
}

int LSBit(uint32_t value) { return value ? __builtin_ctz(value) : 0; }
int MSBit(uint32_t value) { return value ? 31 - __builtin_clz(value) : 0; }
// Both 0 and 1 give 0, so a caller cannot tell "bit 0" from "no single bit" by the result alone.
int OneBit(uint32_t value) { return (value && !(value & (value - 1))) ? LSBit(value) : 0; }

int MemCompare(const void* a, const void* b, size_t size)
{
    auto pa = static_cast<const uint8_t*>(a);
    auto pb = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < size; ++i)
        if (pa[i] != pb[i])
            return int(pa[i]) - int(pb[i]);
    return 0;
}

void XORBuffers(const void* a, const void* b, size_t size, void* destination)
{
    auto pa = static_cast<const uint8_t*>(a);
    auto pb = static_cast<const uint8_t*>(b);
    auto pd = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < size; ++i)
        pd[i] = pa[i] ^ pb[i];
}

void SetProgressCallback(TProgressCallback callback)
{
    std::lock_guard lock(progressMutex());
    progressCallback() = std::move(callback);
}

// The callback is copied under the lock and called after the lock is released, so a callback may
// call SetProgressCallback without locking the mutex a second time.
void DoProgress(const void* sender, int64_t current, int64_t maximum)
{
    TProgressCallback callback;
    {
        std::lock_guard lock(progressMutex());
        callback = progressCallback();
    }
    if (callback)
        callback(sender, current, maximum);
}

namespace {

// The error_code overload returns false instead of throwing, for example when the destination does
// not exist yet.
bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

void CodeFileThrough(const std::string& source, const std::string& destination,
                     const std::function<void(TStream* source, TStream* destination)>& code)
{
    // In place means a single read-write stream that is passed as both source and destination.
    if (destination.empty() || sameFile(source, destination)) {
        TFileStream s(source, fmOpenReadWrite);
        code(&s, &s);
        return;
    }
    TFileStream s(source, fmOpenRead | fmShareDenyNone);
    TFileStream d(destination, fmCreate);
    code(&s, &d);
    // Cuts the destination at the point where writing stopped, so nothing lies past the coded
    // data.
    d.SetSize(d.GetPosition());
}

void CodeStreamInPieces(const void* sender, TStream* source, TStream* destination, int64_t size, bool write,
                        const std::function<void(uint8_t* piece, int64_t size)>& code)
{
    if (!source)
        return;
    if (!destination)
        destination = source;
    // A negative size rewinds the source and takes all of it; any other size starts at the current
    // position.
    if (size < 0) {
        source->SetPosition(0);
        size = source->GetSize();
    }
    constexpr int64_t kPieceSize = 4096;
    std::vector<uint8_t, WipingAllocator<uint8_t>> piece(kPieceSize);
    int64_t done = 0;
    DoProgress(sender, 0, size);
    while (done < size) {
        const int64_t n = std::min(kPieceSize, size - done);
        source->ReadBuffer(piece.data(), n);
        code(piece.data(), n);
        if (write) {
            // For in-place coding the position is moved back over the piece just read, so the
            // coded bytes overwrite the plain ones.
            if (destination == source)
                source->Seek(-n, soFromCurrent);
            destination->WriteBuffer(piece.data(), n);
        }
        done += n;
        DoProgress(sender, done, size);
    }
    // The report (0, 0) marks the end of the operation for the callback.
    DoProgress(sender, 0, 0);
}

std::string InsertCR(std::string_view text, int width)
{
    // A width that does not shorten the text returns it unchanged. For example, width 4 turns
    // "abcdefghij" into "abcd\r\nefgh\r\nij".
    if (width <= 0 || size_t(width) >= text.size())
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / size_t(width) * 2);
    for (size_t i = 0; i < text.size(); i += size_t(width)) {
        if (i)
            out += "\r\n";
        out += text.substr(i, size_t(width));
    }
    return out;
}

std::string DeleteCR(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::string InsertBlocks(std::string_view text, std::string_view prefix, std::string_view suffix, int width)
{
    // A width of zero or less makes the whole text one block; empty text gives an empty result.
    if (width <= 0)
        width = int(text.size());
    std::string out;
    for (size_t i = 0; i < text.size(); i += size_t(width)) {
        out += prefix;
        out += text.substr(i, size_t(width));
        out += suffix;
    }
    return out;
}

std::string RemoveBlocks(std::string_view text, std::string_view prefix, std::string_view suffix)
{
    std::string out;
    size_t pos = 0;
    while (true) {
        // An empty prefix makes each block start where the last suffix ended, and an empty suffix
        // takes the rest of the text. A prefix with no closing suffix after it yields all the
        // remaining text. Example: prefix "<", suffix ">" over "<ab><cd>" gives "abcd".
        size_t start = prefix.empty() ? pos : text.find(prefix, pos);
        if (start == std::string_view::npos)
            break;
        start += prefix.size();
        size_t end = suffix.empty() ? std::string_view::npos : text.find(suffix, start);
        if (end == std::string_view::npos) {
            out += text.substr(start);
            break;
        }
        out += text.substr(start, end - start);
        pos = end + suffix.size();
        if (pos >= text.size())
            break;
    }
    return out;
}

std::string GetShortClassName(std::string_view className)
{
    size_t p = className.find('_');
    return std::string(p == std::string_view::npos ? className : className.substr(p + 1));
}

int64_t PerfCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerfFreq() { return 1000000000; }

uint32_t RndTimeSeed()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    // The epoch time taken modulo 86400000 is the millisecond of the current UTC day.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 86400000;
    uint64_t counter = uint64_t(PerfCounter());
    return uint32_t(ms) ^ uint32_t(counter) ^ uint32_t(counter >> 32);
}

uint32_t RndXORBuffer(uint32_t seed, void* buffer, size_t size)
{
    auto p = static_cast<uint8_t*>(buffer);
    // Each byte is first mixed into the seed and then replaced by the top byte of the updated
    // seed, so the output depends on both the seed and all earlier input bytes.
    for (size_t i = 0; i < size; ++i) {
        seed ^= p[i];
        seed = seed * kRndMultiplier + 1;
        p[i] = uint8_t(seed >> 24);
    }
    return seed;
}

uint32_t CRC32(uint32_t crc, const void* data, int64_t size)
{
    if (!data || size <= 0)
        return crc;
    auto p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
    return crc;
}

int CPUType()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return int((eax >> 8) & 0x0F);
#endif
    return 4;
}

const uint8_t* GetTestVector() { return kTestVector; }

bool LibraryTablesValid()
{
    // Computed once and cached. The run starts at FFFFFFFF and is inverted at the end, in the
    // usual CRC-32 manner, and the result must equal kTablesCheck.
    static const bool valid = [] {
        uint32_t crc = CRC32(0xFFFFFFFFu, kCrc32Table.data(), sizeof kCrc32Table);
        crc = ~CRC32(crc, kTestVector, sizeof kTestVector);
        return crc == kTablesCheck;
    }();
    return valid;
}

} // namespace kavro
