// Enciphering and deciphering container pages with the page cipher, next to
// OpenSSL's AES-256-CBC on the same buffer. Both chain one block into the
// next when enciphering, so neither can overlap blocks there. Each is
// repeated; the medians with their spread, the ratio to OpenSSL and the
// goal are printed at the end.
#include "bench/BenchReport.h"

#include "crypto/PasswordHeader.h"
#include "crypto/Rijndael.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

using namespace kavro;

constexpr size_t kPageData = 4096 - 32;  // data bytes of a 4096-byte page
constexpr size_t kPages = 256;           // 1 MiB of pages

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

void setPath(benchmark::State& state)
{
    SetRijndaelHardwareEnabled(state.range(0) != 0);
    state.SetLabel(RijndaelHardwareEnabled() ? "AES instructions" : "portable tables");
}

// What the engine does per page: a fresh cipher from the data key text.
void BM_PageEncipher(benchmark::State& state)
{
    setPath(state);
    SecretString key = dataKey();
    std::vector<uint8_t> buf = makeBuffer(), out(buf.size());
    for (auto _ : state) {
        for (size_t p = 0; p < kPages; ++p)
            EncipherPage(key, buf.data() + p * kPageData, out.data() + p * kPageData, kPageData);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

void BM_PageDecipher(benchmark::State& state)
{
    setPath(state);
    SecretString key = dataKey();
    std::vector<uint8_t> buf = makeBuffer(), out(buf.size());
    for (auto _ : state) {
        for (size_t p = 0; p < kPages; ++p)
            DecipherPage(key, buf.data() + p * kPageData, out.data() + p * kPageData, kPageData);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

// OpenSSL AES-256-CBC over the same pages, a fresh context per page as well.
void opensslPages(benchmark::State& state, bool encrypt)
{
    std::vector<uint8_t> buf = makeBuffer(), out(buf.size() + 16);
    uint8_t key[32], iv[16];
    for (int i = 0; i < 32; ++i)
        key[i] = uint8_t(i * 7);
    for (int i = 0; i < 16; ++i)
        iv[i] = uint8_t(i);
    // Whole blocks only, as CBC needs; the last 0 bytes of a page stay out.
    const size_t whole = kPageData / 16 * 16;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        for (size_t p = 0; p < kPages; ++p) {
            int n = 0;
            EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            EVP_CipherUpdate(ctx, out.data() + p * kPageData, &n, buf.data() + p * kPageData, int(whole));
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetLabel("OpenSSL AES-256-CBC");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPages * whole));
}

void BM_OpenSSLEncrypt(benchmark::State& state) { opensslPages(state, true); }
void BM_OpenSSLDecrypt(benchmark::State& state) { opensslPages(state, false); }

constexpr int kRepetitions = 5;
BENCHMARK(BM_PageEncipher)->Arg(1)->Arg(0)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSSLEncrypt)->Repetitions(kRepetitions);
BENCHMARK(BM_PageDecipher)->Arg(1)->Arg(0)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSSLDecrypt)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    if (RunBenchmarks(argc, argv, reporter) != 0)
        return 1;
    // MB/s of each repetition, from its seconds per 1 MiB of pages.
    auto rate = [&](const std::string& name) {
        std::vector<double> v;
        const auto it = reporter.Seconds.find(name);
        if (it != reporter.Seconds.end())
            for (double s : it->second)
                v.push_back(double(kPageData * kPages) / 1e6 / s);
        return SpreadOf(std::move(v));
    };
    Table table("page cipher against OpenSSL AES-256-CBC, 1 MiB of 4064-byte pages, a fresh cipher per page");
    for (const char* way : {"Encipher", "Decipher"}) {
        const bool enc = way[0] == 'E';
        const Spread openssl = rate(enc ? "BM_OpenSSLEncrypt" : "BM_OpenSSLDecrypt");
        const std::string bm = std::string("BM_Page") + way;
        table.Row(std::string(enc ? "encipher" : "decipher") + ", AES instructions", rate(bm + "/1"), kMBps,
                  openssl.Median, {RatioAtMost(2.0)});
        // The fallback where the processor has no AES instructions.
        table.Row(std::string(enc ? "encipher" : "decipher") + ", portable tables", rate(bm + "/0"), kMBps,
                  openssl.Median);
        table.Reference(enc ? "OpenSSL encrypt" : "OpenSSL decrypt", openssl, kMBps);
    }
    return 0;
}
