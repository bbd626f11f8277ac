// libFuzzer target: packed blocks handed straight to the block decoder of
// every compression level, with any promised length, and packed-then-unpacked
// round trips that must give back the very bytes. Built only by
// scripts/fuzz.sh (clang, with AddressSanitizer and
// UndefinedBehaviorSanitizer).
#include "store/Compression.h"
#include "tests/fuzz/BlockInput.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzzblock::Input in;
    if (!fuzzblock::Decode(Data, Size, in))
        return 0;
    std::vector<uint8_t> out;
    if (!in.RoundTrip) {
        int outSize = in.Promised;
        if (SFSInternalDecompressBuffer(in.Data, int(in.Size), out, in.Level, outSize) && outSize != in.Promised)
            std::abort(); // a block reported whole must give exactly the promised length
        return 0;
    }
    std::vector<uint8_t> packed;
    int packedSize = 0;
    if (in.Size == 0 || !SFSInternalCompressBuffer(in.Data, int(in.Size), packed, in.Level, packedSize))
        return 0;
    int outSize = int(in.Size);
    if (!SFSInternalDecompressBuffer(packed.data(), packedSize, out, in.Level, outSize) || outSize != int(in.Size) ||
        std::memcmp(out.data(), in.Data, in.Size) != 0)
        std::abort();
    return 0;
}
