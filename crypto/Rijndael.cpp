/*
 * Implements the Rijndael block cipher on 16-byte blocks, with keys of up to 32 bytes, for the
 * TCipher framework. Init expands the key into encryption round keys and equivalent-inverse
 * decryption round keys in user_. A portable path built on compile-time lookup tables and an
 * AES-instruction path both read those same schedules. The path is chosen at each call, from a CPU
 * check made at start-up and a switch that callers can turn off. On the instruction path,
 * EncodeChain and DecodeChain also run whole cmCTS and cmCBC chains, updating feedback_ in place.
 */
#include "crypto/Rijndael.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Only x86 builds compile the instruction path; elsewhere stubs take its place and detection
// reports false.
#define KAVRO_AESNI 1
#include <immintrin.h>
#endif

namespace kavro {

namespace {

// ---- tables, built at compile time from the field arithmetic ----

constexpr uint8_t gfMul(uint8_t a, uint8_t b)
{
    // Shift-and-add multiplication in GF(2^8): a doubles at each step and is reduced by 0x1B when
    // its top bit falls out. For gfMul(0x80, 2), a becomes 0x1B, which b's second bit adds into r,
    // giving 0x1B.
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return r;
}

constexpr uint8_t rotl8(uint8_t v, int n) { return uint8_t((v << n) | (v >> (8 - n))); }

constexpr std::array<uint8_t, 256> makeSBox()
{
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse as x^254.
        uint8_t inv = 0;
        if (x) {
            uint8_t r = 1, base = uint8_t(x);
            // Square-and-multiply over the bits of 254; every nonzero x has x^255 = 1, so x^254 is
            // its inverse. Zero has no inverse and goes on as 0.
            for (int e = 254; e; e >>= 1) {
                if (e & 1)
                    r = gfMul(r, base);
                base = gfMul(base, base);
            }
            inv = r;
        }
        // Affine step: the inverse XORed with four left rotations of itself and with 0x63, so x =
        // 0 yields 0x63.
        s[size_t(x)] = uint8_t(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr auto kS = makeSBox();

constexpr std::array<uint8_t, 256> makeInvSBox()
{
    std::array<uint8_t, 256> inv{};
    // Every slot is written exactly once because kS is a permutation.
    for (int x = 0; x < 256; ++x)
        inv[kS[size_t(x)]] = uint8_t(x);
    return inv;
}

constexpr auto kSi = makeInvSBox();

constexpr uint32_t rotl32(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Column words are little-endian: byte r of a column is row r of the state.
// T[k][x] is the contribution of byte x in row k to its output column.
struct Tables {
    // te merges SubBytes with the MixColumns column (2, 1, 1, 3); td merges the inverse S-box with
    // the inverse column (14, 9, 13, 11).
    uint32_t te[4][256];
    uint32_t td[4][256];
};

constexpr Tables makeTables()
{
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kS[size_t(x)];
        // Row 0 of the output column gets 2·S(x), rows 1 and 2 get S(x), and row 3 gets 3·S(x).
        uint32_t e = uint32_t(gfMul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(gfMul(s, 3)) << 24;
        uint8_t si = kSi[size_t(x)];
        uint32_t d = uint32_t(gfMul(si, 14)) | uint32_t(gfMul(si, 9)) << 8 | uint32_t(gfMul(si, 13)) << 16 |
                     uint32_t(gfMul(si, 11)) << 24;
        for (int k = 0; k < 4; ++k) {
            // Rotating by 8k shifts the same column so that it lines up with an input byte taken
            // from row k.
            t.te[k][x] = k ? rotl32(e, 8 * k) : e;
            t.td[k][x] = k ? rotl32(d, 8 * k) : d;
        }
    }
    return t;
}

constexpr Tables kT = makeTables();

inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t subWord(uint32_t w)
{
    return uint32_t(kS[w & 0xFF]) | uint32_t(kS[(w >> 8) & 0xFF]) << 8 | uint32_t(kS[(w >> 16) & 0xFF]) << 16 |
           uint32_t(kS[w >> 24]) << 24;
}

// td[k][kS[b]] cancels td's built-in inverse S-box, because kSi[kS[b]] = b, which leaves only
// InvMixColumns on the word; Init uses this for the inner decryption keys.
inline uint32_t invMixColumn(uint32_t w)
{
    return kT.td[0][kS[w & 0xFF]] ^ kT.td[1][kS[(w >> 8) & 0xFF]] ^ kT.td[2][kS[(w >> 16) & 0xFF]] ^
           kT.td[3][kS[w >> 24]];
}

// ---- portable block function ----

void encryptPortable(const uint8_t* rk, int rounds, uint8_t* block)
{
    // Round 0 is only the key XOR. Each of rounds 1 to rounds - 1 takes row r of output column c
    // from input column c + r (ShiftRows), then XORs in that round's key.
    uint32_t s0 = load32(block) ^ load32(rk), s1 = load32(block + 4) ^ load32(rk + 4);
    uint32_t s2 = load32(block + 8) ^ load32(rk + 8), s3 = load32(block + 12) ^ load32(rk + 12);
    for (int r = 1; r < rounds; ++r) {
        const uint8_t* k = rk + 16 * r;
        uint32_t t0 = kT.te[0][s0 & 0xFF] ^ kT.te[1][(s1 >> 8) & 0xFF] ^ kT.te[2][(s2 >> 16) & 0xFF] ^ kT.te[3][s3 >> 24] ^ load32(k);
        uint32_t t1 = kT.te[0][s1 & 0xFF] ^ kT.te[1][(s2 >> 8) & 0xFF] ^ kT.te[2][(s3 >> 16) & 0xFF] ^ kT.te[3][s0 >> 24] ^ load32(k + 4);
        uint32_t t2 = kT.te[0][s2 & 0xFF] ^ kT.te[1][(s3 >> 8) & 0xFF] ^ kT.te[2][(s0 >> 16) & 0xFF] ^ kT.te[3][s1 >> 24] ^ load32(k + 8);
        uint32_t t3 = kT.te[0][s3 & 0xFF] ^ kT.te[1][(s0 >> 8) & 0xFF] ^ kT.te[2][(s1 >> 16) & 0xFF] ^ kT.te[3][s2 >> 24] ^ load32(k + 12);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    // The last round has no MixColumns, so it uses the bare S-box with the same row shifts.
    const uint8_t* k = rk + 16 * rounds;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(kS[a & 0xFF]) | uint32_t(kS[(b >> 8) & 0xFF]) << 8 | uint32_t(kS[(c >> 16) & 0xFF]) << 16 |
               uint32_t(kS[d >> 24]) << 24;
    };
    store32(block, last(s0, s1, s2, s3) ^ load32(k));
    store32(block + 4, last(s1, s2, s3, s0) ^ load32(k + 4));
    store32(block + 8, last(s2, s3, s0, s1) ^ load32(k + 8));
    store32(block + 12, last(s3, s0, s1, s2) ^ load32(k + 12));
}

void decryptPortable(const uint8_t* dk, int rounds, uint8_t* block)
{
    // Same shape with the inverse shift: row r of column c comes from column c - r. dk holds the
    // equivalent-inverse keys, so the key XOR can follow the mixed lookup.
    uint32_t s0 = load32(block) ^ load32(dk), s1 = load32(block + 4) ^ load32(dk + 4);
    uint32_t s2 = load32(block + 8) ^ load32(dk + 8), s3 = load32(block + 12) ^ load32(dk + 12);
    for (int r = 1; r < rounds; ++r) {
        const uint8_t* k = dk + 16 * r;
        uint32_t t0 = kT.td[0][s0 & 0xFF] ^ kT.td[1][(s3 >> 8) & 0xFF] ^ kT.td[2][(s2 >> 16) & 0xFF] ^ kT.td[3][s1 >> 24] ^ load32(k);
        uint32_t t1 = kT.td[0][s1 & 0xFF] ^ kT.td[1][(s0 >> 8) & 0xFF] ^ kT.td[2][(s3 >> 16) & 0xFF] ^ kT.td[3][s2 >> 24] ^ load32(k + 4);
        uint32_t t2 = kT.td[0][s2 & 0xFF] ^ kT.td[1][(s1 >> 8) & 0xFF] ^ kT.td[2][(s0 >> 16) & 0xFF] ^ kT.td[3][s3 >> 24] ^ load32(k + 8);
        uint32_t t3 = kT.td[0][s3 & 0xFF] ^ kT.td[1][(s2 >> 8) & 0xFF] ^ kT.td[2][(s1 >> 16) & 0xFF] ^ kT.td[3][s0 >> 24] ^ load32(k + 12);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    const uint8_t* k = dk + 16 * rounds;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(kSi[a & 0xFF]) | uint32_t(kSi[(b >> 8) & 0xFF]) << 8 | uint32_t(kSi[(c >> 16) & 0xFF]) << 16 |
               uint32_t(kSi[d >> 24]) << 24;
    };
    store32(block, last(s0, s3, s2, s1) ^ load32(k));
    store32(block + 4, last(s1, s0, s3, s2) ^ load32(k + 4));
    store32(block + 8, last(s2, s1, s0, s3) ^ load32(k + 8));
    store32(block + 12, last(s3, s2, s1, s0) ^ load32(k + 12));
}

// ---- AES instructions ----

#ifdef KAVRO_AESNI
bool detectHardware()
{
    // Both features are required because every function on this path is compiled for that pair.
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

#define KAVRO_AES_TARGET __attribute__((target("aes,sse4.1")))

// The round keys of a run of blocks, loaded once and wiped after the run.
struct HwRoundKeys {
    // Room for 14 rounds plus the initial key; only keys 0 to rounds are loaded, but the
    // destructor clears all 15.
    __m128i k[15];
    KAVRO_AES_TARGET HwRoundKeys(const uint8_t* keys, int rounds)
    {
        // Round 0 always, so that no key is read unset whatever the rounds.
        k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
        for (int i = 1; i <= rounds; ++i)
            k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * i));
    }
    KAVRO_AES_TARGET ~HwRoundKeys()
    {
        for (auto& key : k)
            key = _mm_setzero_si128();
    }
    HwRoundKeys(const HwRoundKeys&) = delete;
    HwRoundKeys& operator=(const HwRoundKeys&) = delete;
};

// Single block: keys are read straight from memory on each call, so there is no register copy to
// wipe.
KAVRO_AES_TARGET void encryptHw(const uint8_t* rk, int rounds, uint8_t* block)
{
    auto key = [rk](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 16 * i)); };
    __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), key(0));
    for (int r = 1; r < rounds; ++r)
        s = _mm_aesenc_si128(s, key(r));
    s = _mm_aesenclast_si128(s, key(rounds));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), s);
}

// source and destination may be the same buffer, since every block is loaded before its own result
// is stored.
KAVRO_AES_TARGET void decryptHw(const uint8_t* dk, const uint8_t* source, uint8_t* destination, size_t blocks, int rounds)
{
    const HwRoundKeys keys(dk, rounds);
    const __m128i* k = keys.k;
    auto in = reinterpret_cast<const __m128i*>(source);
    auto out = reinterpret_cast<__m128i*>(destination);
    size_t i = 0;
    // Four independent blocks keep the instruction pipeline full.
    for (; i + 4 <= blocks; i += 4) {
        __m128i a = _mm_xor_si128(_mm_loadu_si128(in + i), k[0]);
        __m128i b = _mm_xor_si128(_mm_loadu_si128(in + i + 1), k[0]);
        __m128i c = _mm_xor_si128(_mm_loadu_si128(in + i + 2), k[0]);
        __m128i d = _mm_xor_si128(_mm_loadu_si128(in + i + 3), k[0]);
        for (int r = 1; r < rounds; ++r) {
            a = _mm_aesdec_si128(a, k[r]);
            b = _mm_aesdec_si128(b, k[r]);
            c = _mm_aesdec_si128(c, k[r]);
            d = _mm_aesdec_si128(d, k[r]);
        }
        _mm_storeu_si128(out + i, _mm_aesdeclast_si128(a, k[rounds]));
        _mm_storeu_si128(out + i + 1, _mm_aesdeclast_si128(b, k[rounds]));
        _mm_storeu_si128(out + i + 2, _mm_aesdeclast_si128(c, k[rounds]));
        _mm_storeu_si128(out + i + 3, _mm_aesdeclast_si128(d, k[rounds]));
    }
    // Leftover blocks run one at a time; 10 blocks give two groups of four and then two singles.
    for (; i < blocks; ++i) {
        __m128i a = _mm_xor_si128(_mm_loadu_si128(in + i), k[0]);
        for (int r = 1; r < rounds; ++r)
            a = _mm_aesdec_si128(a, k[r]);
        _mm_storeu_si128(out + i, _mm_aesdeclast_si128(a, k[rounds]));
    }
}

// cmCTS: C = E(P xor F), F = C xor F; cmCBC: C = E(P xor F), F = C.
// Each block waits for the one before, so the time is the chain of rounds.
// What the next block adds to this block's cipher text (its plain text, the
// first round key and, in cmCTS, the feedback this block started from) is
// known before this block is done: it is folded into the last round key, so
// the last round hands the next block's first state straight on, and this
// block's cipher text is taken back out beside the chain.
template <bool Cts>
KAVRO_AES_TARGET void encodeChainHw(const uint8_t* rk, int rounds, const uint8_t* source, uint8_t* destination,
                                    size_t blocks, uint8_t* feedback)
{
    // An empty run returns before loading in[0] and leaves the feedback untouched.
    if (blocks == 0)
        return;
    const HwRoundKeys keys(rk, rounds);
    const __m128i* k = keys.k;
    __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feedback));
    auto in = reinterpret_cast<const __m128i*>(source);
    auto out = reinterpret_cast<__m128i*>(destination);
    // Only the first block's state is built here; every later state comes out of the previous
    // block's last round.
    __m128i s = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(in), f), k[0]);
    for (size_t i = 0; i < blocks; ++i) {
        for (int r = 1; r < rounds; ++r)
            s = _mm_aesenc_si128(s, k[r]);
        __m128i c;
        if (i + 1 < blocks) {
            // Read before this block's cipher text is stored: the buffers may be one.
            __m128i next = _mm_xor_si128(_mm_loadu_si128(in + i + 1), k[0]);
            if (Cts)
                next = _mm_xor_si128(next, f);
            // In cmCBC, next is P(i+1) ^ k0, so the last round yields C(i) ^ P(i+1) ^ k0, the next
            // block's first state, and XORing next back gives C(i). In cmCTS, next also carries
            // the old f, and old f ^ C(i) is the new feedback, so the state again matches.
            s = _mm_aesenclast_si128(s, _mm_xor_si128(k[rounds], next));
            c = _mm_xor_si128(s, next);
        } else {
            // The final block has no successor, so it ends with the plain last round key.
            c = _mm_aesenclast_si128(s, k[rounds]);
        }
        _mm_storeu_si128(out + i, c);
        f = Cts ? _mm_xor_si128(f, c) : c;
    }
    // Writing the feedback back lets the next call continue the same chain.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(feedback), f);
}
// cmCTS: P = D(C) xor F, F = C xor F; cmCBC: P = D(C) xor F, F = C. The
// feedback follows from the cipher text alone, so four blocks run at once.
KAVRO_AES_TARGET void decodeChainHw(const uint8_t* dk, int rounds, bool cts, const uint8_t* source,
                                    uint8_t* destination, size_t blocks, uint8_t* feedback)
{
    const HwRoundKeys keys(dk, rounds);
    const __m128i* k = keys.k;
    __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feedback));
    auto in = reinterpret_cast<const __m128i*>(source);
    auto out = reinterpret_cast<__m128i*>(destination);
    auto next = [cts](__m128i fb, __m128i c) { return cts ? _mm_xor_si128(fb, c) : c; };
    size_t i = 0;
    for (; i + 4 <= blocks; i += 4) {
        // All four cipher blocks are read before anything is written, so the
        // buffers may be one.
        __m128i c0 = _mm_loadu_si128(in + i), c1 = _mm_loadu_si128(in + i + 1);
        __m128i c2 = _mm_loadu_si128(in + i + 2), c3 = _mm_loadu_si128(in + i + 3);
        // Each block's feedback depends only on earlier cipher blocks, so all four are derived up
        // front, and f leaves the group ready for the block after d.
        __m128i f0 = f, f1 = next(f0, c0), f2 = next(f1, c1), f3 = next(f2, c2);
        f = next(f3, c3);
        __m128i a = _mm_xor_si128(c0, k[0]), b = _mm_xor_si128(c1, k[0]);
        __m128i c = _mm_xor_si128(c2, k[0]), d = _mm_xor_si128(c3, k[0]);
        for (int r = 1; r < rounds; ++r) {
            a = _mm_aesdec_si128(a, k[r]);
            b = _mm_aesdec_si128(b, k[r]);
            c = _mm_aesdec_si128(c, k[r]);
            d = _mm_aesdec_si128(d, k[r]);
        }
        _mm_storeu_si128(out + i, _mm_xor_si128(_mm_aesdeclast_si128(a, k[rounds]), f0));
        _mm_storeu_si128(out + i + 1, _mm_xor_si128(_mm_aesdeclast_si128(b, k[rounds]), f1));
        _mm_storeu_si128(out + i + 2, _mm_xor_si128(_mm_aesdeclast_si128(c, k[rounds]), f2));
        _mm_storeu_si128(out + i + 3, _mm_xor_si128(_mm_aesdeclast_si128(d, k[rounds]), f3));
    }
    for (; i < blocks; ++i) {
        __m128i c0 = _mm_loadu_si128(in + i);
        __m128i a = _mm_xor_si128(c0, k[0]);
        for (int r = 1; r < rounds; ++r)
            a = _mm_aesdec_si128(a, k[r]);
        _mm_storeu_si128(out + i, _mm_xor_si128(_mm_aesdeclast_si128(a, k[rounds]), f));
        f = next(f, c0);
    }
    // Written back even for zero blocks, in which case it is unchanged.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(feedback), f);
}
#else
// Stubs for other targets; they are never reached, because kHardwareAvailable is then false and
// useHardware returns false.
bool detectHardware() { return false; }
void decodeChainHw(const uint8_t*, int, bool, const uint8_t*, uint8_t*, size_t, uint8_t*) {}
void encryptHw(const uint8_t*, int, uint8_t*) {}
void decryptHw(const uint8_t*, const uint8_t*, uint8_t*, size_t, int) {}
template <bool Cts>
void encodeChainHw(const uint8_t*, int, const uint8_t*, uint8_t*, size_t, uint8_t*) {}
#endif

// Detected once, during static initialisation.
const bool kHardwareAvailable = detectHardware();
// Relaxed loads are enough here: the flag only selects which of two paths reads the same round
// keys in user_.
std::atomic<bool> gHardwareEnabled{true};

bool useHardware() { return kHardwareAvailable && gHardwareEnabled.load(std::memory_order_relaxed); }

// Class test vector: the library's test pattern enciphered in cmCTS under
// the bytes of the class name, as built.
constexpr uint8_t kRijndaelVector[32] = {
    0x94, 0x6D, 0x2B, 0x5E, 0xE0, 0xAD, 0x1B, 0x5C, 0xA5, 0x23, 0xA5, 0x13, 0x95, 0x8B, 0x3D, 0x2D,
    0x93, 0x87, 0xF3, 0x37, 0x45, 0x51, 0xF6, 0x58, 0x9B, 0xE7, 0x90, 0x1B, 0x36, 0x87, 0xF9, 0xA9};

// Factory stored in the class entry below, so a cipher can be made from that entry alone.
TCipherPtr makeRijndael(std::string_view password, TProtectionPtr protection)
{
    return std::make_shared<TCipher_Rijndael>(password, std::move(protection));
}

const TCipherClassInfo kRijndaelInfo{"TCipher_Rijndael", {16, 32, 480}, kRijndaelVector, makeRijndael};

} // namespace

bool RijndaelHardwareAvailable() { return kHardwareAvailable; }
bool RijndaelHardwareEnabled() { return useHardware(); }
// Takes effect at the next Encode, Decode or chain call; it cannot enable hardware where detection
// failed.
void SetRijndaelHardwareEnabled(bool enabled) { gHardwareEnabled = enabled; }

TCipherClass TCipher_Rijndael::StaticClass() { return &kRijndaelInfo; }

TCipher_Rijndael::TCipher_Rijndael(std::string_view password, TProtectionPtr protection)
    : TCipher(StaticClass(), std::move(protection))
{
    Construct(password);
}

void TCipher_Rijndael::Init(const void* key, int size, const void* initVector)
{
    // Both flags are cleared before the schedule is rebuilt, and InitEnd receives the init vector
    // only once the keys are in place.
    SetFlag(kInitKey | kInitialized, false);
    Protect();
    // The size is clamped to 0 to KeySize(). Up to 16 bytes gives 10 rounds, up to 24 gives 12,
    // and longer keys give 14; a 20-byte key runs 12 rounds as 24 zero-padded bytes.
    if (size < 0)
        size = 0;
    if (size > KeySize())
        size = KeySize();
    rounds_ = size <= 16 ? 10 : size <= 24 ? 12 : 14;

    uint8_t padded[32] = {};
    if (size)
        std::memcpy(padded, key, size_t(size));
    // nk is 4, 6 or 8 words, and total is 44, 52 or 60 words, which w has room for.
    const int nk = rounds_ - 6;  // key words
    const int total = 4 * (rounds_ + 1);
    uint32_t w[60];
    for (int i = 0; i < nk; ++i)
        w[i] = load32(padded + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            // On a little-endian word, (t >> 8) | (t << 24) moves byte 1 to byte 0, the RotWord
            // step. rcon enters the low byte and doubles in GF(2^8) each time: 1, 2, 4, and so on
            // up to 0x80, then 0x1B.
            t = subWord((t >> 8) | (t << 24)) ^ rcon;
            rcon = gfMul(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    // user_ holds the encryption schedule at offset 0 and the decryption schedule at 240, room for
    // 15 round keys each.
    uint8_t* ek = user_.data();
    uint8_t* dk = user_.data() + 240;
    for (int i = 0; i < total; ++i)
        store32(ek + 4 * i, w[i]);
    // Decryption keys of the equivalent inverse cipher: reversed, the inner
    // ones through InvMixColumns.
    for (int r = 0; r <= rounds_; ++r)
        for (int j = 0; j < 4; ++j) {
            // Decryption round r uses encryption round rounds - r; at 10 rounds, dk round 1 is
            // InvMixColumns of ek round 9.
            uint32_t v = w[4 * (rounds_ - r) + j];
            store32(dk + 16 * r + 4 * j, (r == 0 || r == rounds_) ? v : invMixColumn(v));
        }
    SecureWipe(w, sizeof w);
    SecureWipe(padded, sizeof padded);
    InitEnd(initVector);
}

void TCipher_Rijndael::Encode(uint8_t* block)
{
    if (useHardware())
        encryptHw(encKeys(), rounds_, block);
    else
        encryptPortable(encKeys(), rounds_, block);
}

void TCipher_Rijndael::Decode(uint8_t* block)
{
    // The hardware path reuses the multi-block routine with a count of 1 and the same buffer as
    // source and destination.
    if (useHardware())
        decryptHw(decKeys(), block, block, 1, rounds_);
    else
        decryptPortable(decKeys(), rounds_, block);
}

void TCipher_Rijndael::DecodeBlocks(const uint8_t* source, uint8_t* destination, size_t blocks)
{
    if (useHardware()) {
        decryptHw(decKeys(), source, destination, blocks, rounds_);
        return;
    }
    for (size_t i = 0; i < blocks; ++i) {
        // Portable decryption works in place, so each cipher block is copied to the destination
        // first unless the two buffers coincide.
        if (destination != source)
            std::memcpy(destination + 16 * i, source + 16 * i, 16);
        decryptPortable(decKeys(), rounds_, destination + 16 * i);
    }
}

bool TCipher_Rijndael::EncodeChain(TCipherMode mode, const uint8_t* source, uint8_t* destination, size_t blocks)
{
    // Returns false without touching any buffer when hardware is off or the mode is neither cmCTS
    // nor cmCBC; otherwise feedback_ is read as the chain's start and overwritten with its end.
    if (!useHardware() || (mode != cmCTS && mode != cmCBC))
        return false;
    if (mode == cmCTS)
        encodeChainHw<true>(encKeys(), rounds_, source, destination, blocks, feedback_.data());
    else
        encodeChainHw<false>(encKeys(), rounds_, source, destination, blocks, feedback_.data());
    return true;
}

bool TCipher_Rijndael::DecodeChain(TCipherMode mode, const uint8_t* source, uint8_t* destination, size_t blocks)
{
    if (!useHardware() || (mode != cmCTS && mode != cmCBC))
        return false;
    decodeChainHw(decKeys(), rounds_, mode == cmCTS, source, destination, blocks, feedback_.data());
    return true;
}

} // namespace kavro
