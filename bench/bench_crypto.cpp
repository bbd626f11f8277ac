// Enciphering and deciphering container pages with the page cipher, next to
// OpenSSL's AES-256-CBC on the same pages. Both chain one block into the
// next when enciphering, so neither can overlap blocks there. Each side is
// keyed once, as the engine keys its page cipher once per data key, and
// starts every page from the same chaining block. The two sides run in
// turns, a round of one then a round of the other; the medians with their
// spread, in processor time and in wall time, the ratio to OpenSSL and the
// goal are printed at the end.
//
//   bench_crypto [rounds]   default 15 rounds
#include "bench/BenchReport.h"

#include "crypto/PasswordHeader.h"
#include "crypto/Rijndael.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kavro;
using namespace kavro::bench;

constexpr size_t kPageData = 4096 - 32;  // data bytes of a 4096-byte page
constexpr size_t kPages = 256;           // 1 MiB of pages
// The pages are coded this many times a round, about 40 ms of work.
constexpr int kPasses = 32;
// Whole blocks, as CBC needs.
static_assert(kPageData % 16 == 0);

std::vector<uint8_t> makeBuffer()
{
    std::vector<uint8_t> b(kPageData * kPages);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 131 + (i >> 9));
    return b;
}

SecretString dataKey()
{
    TPasswordHeader h;
    CreatePasswordHeader(h, "benchmark", "", "");
    SecretString key;
    CheckPassword(h, "benchmark", key);
    return key;
}

// One side of a comparison: codes every page of `in` into `out` once.
using Side = std::function<void(const uint8_t* in, uint8_t* out)>;

Side pageCipher(TPageCipher& cipher, bool encipher)
{
    return [&cipher, encipher](const uint8_t* in, uint8_t* out) {
        for (size_t p = 0; p < kPages; ++p) {
            const bool done = encipher ? cipher.Encipher(in + p * kPageData, out + p * kPageData, kPageData)
                                       : cipher.Decipher(in + p * kPageData, out + p * kPageData, kPageData);
            if (!done)
                std::exit(1);
        }
    };
}

// OpenSSL keyed once; each page starts again from the initial vector.
Side openssl(EVP_CIPHER_CTX* ctx, bool encrypt)
{
    static const uint8_t iv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = uint8_t(i * 7);
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        std::exit(1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    return [ctx](const uint8_t* in, uint8_t* out) {
        for (size_t p = 0; p < kPages; ++p) {
            int n = 0;
            if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) != 1 ||
                EVP_CipherUpdate(ctx, out + p * kPageData, &n, in + p * kPageData, int(kPageData)) != 1)
                std::exit(1);
        }
    };
}

// Seconds per MiB of pages, processor and wall, one a round.
struct Figures {
    std::vector<double> Processor, Wall;
};

void runRound(const Side& side, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, Figures& f)
{
    const Times t = TimesOf([&] {
        for (int i = 0; i < kPasses; ++i)
            side(in.data(), out.data());
    });
    f.Processor.push_back(t.Processor / kPasses);
    f.Wall.push_back(t.Wall / kPasses);
}

// MB/s from seconds per 1 MiB of pages.
Spread rate(const std::vector<double>& seconds)
{
    std::vector<double> v;
    for (double s : seconds)
        v.push_back(double(kPages * kPageData) / 1e6 / s);
    return SpreadOf(std::move(v));
}

} // namespace

int main(int argc, char** argv)
{
    Watchdog::Start(argv[0], 1800);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const SecretString key = dataKey();
    const std::vector<uint8_t> plain = makeBuffer();
    std::vector<uint8_t> enciphered(plain.size()), out(plain.size());
    EVP_CIPHER_CTX* encCtx = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* decCtx = EVP_CIPHER_CTX_new();

    // Page cipher with the AES instructions, with the portable tables (the
    // fallback where the processor has none), and OpenSSL.
    enum { kHardware, kPortable, kOpenSSL, kSides };
    const char* sideNames[kSides] = {"AES instructions", "portable tables", "OpenSSL"};
    Figures enc[kSides], dec[kSides];
    TPageCipher cipher(key);
    if (!cipher.Encipher(plain.data(), enciphered.data(), plain.size()))
        return 1;
    const Side ourEnc = pageCipher(cipher, true), ourDec = pageCipher(cipher, false);
    const Side sslEnc = openssl(encCtx, true), sslDec = openssl(decCtx, false);
    std::printf("page cipher against OpenSSL, %d rounds in turns, load %s\n", rounds, LoadAverage().c_str());
    std::fflush(stdout);
    for (int r = 0; r < rounds; ++r) {
        for (int side : {kHardware, kOpenSSL, kPortable}) {
            if (side != kOpenSSL)
                SetRijndaelHardwareEnabled(side == kHardware);
            if (side == kHardware && !RijndaelHardwareEnabled())
                continue;
            runRound(side == kOpenSSL ? sslEnc : ourEnc, plain, out, enc[side]);
            runRound(side == kOpenSSL ? sslDec : ourDec, enciphered, out, dec[side]);
        }
    }
    SetRijndaelHardwareEnabled(true);
    EVP_CIPHER_CTX_free(encCtx);
    EVP_CIPHER_CTX_free(decCtx);

    Table table("page cipher against OpenSSL AES-256-CBC, 1 MiB of 4064-byte pages, each side keyed once; load " +
                LoadAverage());
    for (const bool encipher : {true, false}) {
        const Figures* f = encipher ? enc : dec;
        const std::string way = encipher ? "encipher" : "decipher";
        const Spread sslCpu = rate(f[kOpenSSL].Processor), sslWall = rate(f[kOpenSSL].Wall);
        for (int side : {kHardware, kPortable}) {
            const std::string label = way + ", " + sideNames[side];
            if (side == kHardware) {
                table.Row(label + ", processor", rate(f[side].Processor), kMBps, sslCpu.Median, {RatioAtMost(1.1)});
                table.Row(label + ", wall", rate(f[side].Wall), kMBps, sslWall.Median);
            } else {
                table.Row(label + ", processor", rate(f[side].Processor), kMBps, sslCpu.Median);
            }
        }
        table.Reference(way + ", OpenSSL, processor", sslCpu, kMBps);
        table.Reference(way + ", OpenSSL, wall", sslWall, kMBps);
    }
    return 0;
}
