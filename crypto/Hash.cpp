/*
 * Implements the hash classes MD4, RIPEMD-256, XOR32 and CRC32, their class descriptions and the
 * registry that holds them. THash::Init and Done wrap each class's DoInit, Calc and DoDone: a TMAC
 * protection keys the starting state and scrambles the result, and any other protection scrambles
 * the finished digest. CodeBuf lets a hash act as a protection layer that hashes, overwrites or
 * XOR-codes a buffer. The class-level helpers make a fresh object for each call, so they share no
 * state between calls.
 */
#include "crypto/Hash.h"

#include "crypto/CryptoUtil.h"
#include "base/Stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kavro {

namespace {

constexpr int64_t kPieceSize = 4096;

// Reads and writes 32-bit words little-endian, whatever the machine's byte order, so digests are
// the same on every platform.
uint32_t load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Digests of the library's test pattern, as built.
constexpr uint8_t kMD4Vector[16] = {
    0x25, 0xEA, 0xBF, 0xCC, 0x8C, 0xC9, 0x6F, 0xD9, 0x2D, 0xCF, 0x7E, 0xBD, 0x7F, 0x87, 0x7C, 0x7C};
constexpr uint8_t kRipeMD256Vector[32] = {
    0xC3, 0xB1, 0xD7, 0xAC, 0xA8, 0x9A, 0x47, 0x7A, 0x38, 0xD3, 0x6D, 0x39, 0xEF, 0x00, 0xFB, 0x45,
    0xFC, 0x4E, 0xC3, 0x1A, 0x71, 0x21, 0xDB, 0x9E, 0x1C, 0x76, 0xC5, 0xDE, 0x99, 0x88, 0x18, 0xC2};
constexpr uint8_t kXOR32Vector[4] = {0x8D, 0xAD, 0x89, 0x7F};
constexpr uint8_t kCRC32Vector[4] = {0x58, 0xEE, 0x1F, 0x31};

// One factory per class, stored in its description so that Create needs no object.
template <class H>
THashPtr make(TProtectionPtr protection)
{
    return std::make_shared<H>(std::move(protection));
}

const THashClassInfo kHashInfo{"THash", 0, nullptr, make<THash>};
const THashClassInfo kMD4Info{"THash_MD4", 16, kMD4Vector, make<THash_MD4>};
const THashClassInfo kRipeMD256Info{"THash_RipeMD256", 32, kRipeMD256Vector, make<THash_RipeMD256>};
const THashClassInfo kChecksumInfo{"TChecksum", 0, nullptr, make<TChecksum>};
const THashClassInfo kXOR32Info{"THash_XOR32", 4, kXOR32Vector, make<THash_XOR32>};
const THashClassInfo kCRC32Info{"THash_CRC32", 4, kCRC32Vector, make<THash_CRC32>};

TClassRegistry<THashClass>& hashRegistry()
{
    // RIPEMD-256 is the fallback: it is the default until another is set, and again after a null
    // one is set.
    static TClassRegistry<THashClass> r(&kRipeMD256Info);
    return r;
}

} // namespace

// ---- class-level operations ----

std::string THashClassInfo::CalcBuffer(const void* data, int64_t size, TProtectionPtr protection, int format) const
{
    // Each call builds its own object, so a protection passed in is applied once, in Init and
    // Done, to this one digest.
    THashPtr h = Create(std::move(protection));
    h->Init();
    h->Calc(data, size);
    h->Done();
    return h->DigestStr(format);
}

std::string THashClassInfo::CalcString(std::string_view text, TProtectionPtr protection, int format) const
{
    return CalcBuffer(text.data(), int64_t(text.size()), std::move(protection), format);
}

std::string THashClassInfo::CalcStream(TStream& stream, int64_t size, TProtectionPtr protection, int format) const
{
    THashPtr h = Create(std::move(protection));
    // A negative size rewinds the stream and hashes all of it; otherwise hashing starts at the
    // current position. A stream shorter than the size is handled by ReadBuffer.
    if (size < 0) {
        stream.SetPosition(0);
        size = stream.GetSize();
    }
    h->Init();
    uint8_t piece[kPieceSize];
    int64_t done = 0;
    DoProgress(h.get(), 0, size);
    while (done < size) {
        int64_t n = std::min(kPieceSize, size - done);
        stream.ReadBuffer(piece, n);
        h->Calc(piece, n);
        done += n;
        DoProgress(h.get(), done, size);
    }
    DoProgress(h.get(), 0, 0);
    // The piece sits on the stack, so it is wiped by hand before the function returns.
    SecureWipe(piece, sizeof piece);
    h->Done();
    return h->DigestStr(format);
}

bool THashClassInfo::SelfTest() const
{
    if (!testVector || !LibraryTablesValid())
        return false;
    // The digest is compared byte for byte with the class's vector, so only the digest's raw bytes
    // can match. A class without a vector, such as THash or TChecksum, never passes.
    std::string digest = CalcBuffer(GetTestVector(), 32, nullptr, fmtCOPY);
    return digest.size() == size_t(digestKeySize) && std::memcmp(digest.data(), testVector, digest.size()) == 0;
}

// ---- THash ----

THashClass THash::StaticClass() { return &kHashInfo; }

void THash::Init()
{
    DoInit();
    // A TMAC protection keys the starting state right after DoInit, before any data is hashed.
    if (auto mac = dynamic_cast<TMAC*>(Protection().get()))
        mac->Init(*this);
}

void THash::Done()
{
    // With a TMAC the MAC does the finishing step; with any other protection the finished digest
    // is scrambled through it in place.
    DoDone();
    if (auto mac = dynamic_cast<TMAC*>(Protection().get()))
        mac->Done(*this);
    else if (Protection() && DigestKey())
        Protection()->CodeBuffer(DigestKey(), DigestKeySize(), paScramble);
}

std::string THash::DigestStr(int format)
{
    if (!DigestKey())
        return {};
    return StrToFormat(DigestKey(), DigestKeySize(), format);
}

void THash::CodeInit(TPAction action)
{
    if (HasAction(action)) {
        Init();
        // paWipe fills the freshly reset digest with time-seeded scrambled bytes, so no earlier
        // value is left in it.
        if (action == paWipe && DigestKey())
            RndXORBuffer(RndTimeSeed(), DigestKey(), size_t(DigestKeySize()));
    }
    TProtection::CodeInit(action);
}

void THash::CodeDone(TPAction action)
{
    if (HasAction(action)) {
        // Only paCalc finishes the digest; every other action resets the state for the next
        // buffer.
        if (action == paCalc)
            Done();
        else
            Init();
    }
    TProtection::CodeDone(action);
}

void THash::CodeBuf(void* buffer, int64_t size, TPAction action)
{
    // With paDecode the inherited CodeBuf runs before this hash's own step, and with every other
    // action after it, so decoding undoes the two steps in the reverse order of encoding.
    if (action == paDecode)
        TProtection::CodeBuf(buffer, size, action);
    const int64_t ds = DigestKeySize();
    if (HasAction(action) && DigestKey() && ds > 0) {
        auto p = static_cast<uint8_t*>(buffer);
        if (action == paCalc) {
            Calc(p, size);
        } else if (action == paScramble || action == paWipe) {
            // Each piece becomes the digest after hashing it.
            for (int64_t i = 0; i < size; i += ds) {
                int64_t n = std::min(ds, size - i);
                Calc(p + i, n);
                std::memcpy(p + i, DigestKey(), size_t(n));
            }
        } else {
            // Keystream: the digest after hashing the digest itself.
            uint8_t copy[64];
            // Rehashing the digest moves the state on one step per piece, and the new digest is
            // XORed into the data. Applying the same XOR again from the same state restores the
            // data, which is why encode and decode share this path.
            for (int64_t i = 0; i < size; i += ds) {
                int64_t n = std::min(ds, size - i);
                std::memcpy(copy, DigestKey(), size_t(ds));
                Calc(copy, ds);
                XORBuffers(p + i, DigestKey(), size_t(n), p + i);
            }
            SecureWipe(copy, sizeof copy);
        }
    }
    if (action != paDecode)
        TProtection::CodeBuf(buffer, size, action);
}

// ---- MD4 ----

THashClass THash_MD4::StaticClass() { return &kMD4Info; }

THash_MD4::THash_MD4(TProtectionPtr protection) : THash(std::move(protection)) {}

THash_MD4::~THash_MD4()
{
    SecureWipe(digest_, sizeof digest_);
    SecureWipe(block_, sizeof block_);
    count_ = 0;
}

void THash_MD4::DoInit()
{
    SecureWipe(digest_, sizeof digest_);
    SecureWipe(block_, sizeof block_);
    store32(digest_ + 0, 0x67452301);
    store32(digest_ + 4, 0xEFCDAB89);
    store32(digest_ + 8, 0x98BADCFE);
    store32(digest_ + 12, 0x10325476);
    count_ = 0;
}

void THash_MD4::Calc(const void* data, int64_t size)
{
    if (!data || size <= 0)
        return;
    auto p = static_cast<const uint8_t*>(data);
    // The count modulo 64 is the number of bytes already waiting in the block buffer from earlier
    // calls.
    size_t used = size_t(count_ % 64);
    count_ += uint64_t(size);
    size_t n = size_t(size);
    if (used) {
        size_t take = std::min(n, 64 - used);
        std::memcpy(block_ + used, p, take);
        p += take;
        n -= take;
        // If the buffer is still not full, all input has gone into it and no block is ready.
        if (used + take < 64)
            return;
        Transform(block_);
    }
    for (; n >= 64; n -= 64, p += 64)
        Transform(p);
    // The 0 to 63 bytes left over wait in the block buffer for the next call or for DoDone.
    std::memcpy(block_, p, n);
}

void THash_MD4::DoDone()
{
    size_t used = size_t(count_ % 64);
    uint64_t bits = count_ * 8;
    // The 0x80 byte goes after the data. If more than 56 bytes are then in use, the 8-byte length
    // no longer fits: 60 data bytes make 61, so a block of zeros follows, while 55 make exactly 56
    // and one block is enough.
    block_[used++] = 0x80;
    if (used > 56) {
        std::memset(block_ + used, 0, 64 - used);
        Transform(block_);
        used = 0;
    }
    std::memset(block_ + used, 0, 56 - used);
    // The bit length goes into the last 8 bytes of the block, low word first.
    store32(block_ + 56, uint32_t(bits));
    store32(block_ + 60, uint32_t(bits >> 32));
    Transform(block_);
    SecureWipe(block_, sizeof block_);
}

void THash_MD4::Transform(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load32(block + 4 * i);
    uint32_t a = load32(digest_), b = load32(digest_ + 4), c = load32(digest_ + 8), d = load32(digest_ + 12);

    auto F = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto G = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto H = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };

    static constexpr int s1[4] = {3, 7, 11, 19};
    // Each step rotates the roles of a, b, c and d, so after 16 steps every word has had four
    // updates.
    for (int i = 0; i < 16; ++i) {
        uint32_t t = ROL(a + F(b, c, d) + x[i], s1[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static constexpr int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int s2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = ROL(a + G(b, c, d) + x[k2[i]] + 0x5A827999, s2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static constexpr int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    static constexpr int s3[4] = {3, 9, 11, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = ROL(a + H(b, c, d) + x[k3[i]] + 0x6ED9EBA1, s3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    store32(digest_, load32(digest_) + a);
    store32(digest_ + 4, load32(digest_ + 4) + b);
    store32(digest_ + 8, load32(digest_ + 8) + c);
    store32(digest_ + 12, load32(digest_ + 12) + d);
    SecureWipe(x, sizeof x);
}

// ---- RIPEMD-256 ----

THashClass THash_RipeMD256::StaticClass() { return &kRipeMD256Info; }

void THash_RipeMD256::DoInit()
{
    // The first four words start as in MD4; the right line's four words come after them, at bytes
    // 16 to 31.
    THash_MD4::DoInit();
    store32(digest_ + 16, 0x76543210);
    store32(digest_ + 20, 0xFEDCBA98);
    store32(digest_ + 24, 0x89ABCDEF);
    store32(digest_ + 28, 0x01234567);
}

void THash_RipeMD256::Transform(const uint8_t* block)
{
    // Message word order and rotations of the left and right lines.
    static constexpr uint8_t rl[64] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
        3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
        1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2};
    static constexpr uint8_t rr[64] = {
        5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
        6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
        15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
        8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14};
    static constexpr uint8_t sl[64] = {
        11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
        7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
        11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
        11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12};
    static constexpr uint8_t sr[64] = {
        8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
        9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
        9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
        15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8};
    static constexpr uint32_t kl[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
    static constexpr uint32_t kr[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

    // The left line uses the round functions in order 0 to 3 and the right line in reverse order,
    // through f(3 - round).
    auto f = [](int round, uint32_t x, uint32_t y, uint32_t z) -> uint32_t {
        switch (round) {
        case 0: return x ^ y ^ z;
        case 1: return (x & y) | (~x & z);
        case 2: return (x | ~y) ^ z;
        default: return (x & z) | (y & ~z);
        }
    };

    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load32(block + 4 * i);
    uint32_t h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = load32(digest_ + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    uint32_t aa = h[4], bb = h[5], cc = h[6], dd = h[7];

    for (int round = 0; round < 4; ++round) {
        for (int j = round * 16; j < round * 16 + 16; ++j) {
            uint32_t t = ROL(a + f(round, b, c, d) + x[rl[j]] + kl[round], sl[j]);
            a = d; d = c; c = b; b = t;
            t = ROL(aa + f(3 - round, bb, cc, dd) + x[rr[j]] + kr[round], sr[j]);
            aa = dd; dd = cc; cc = bb; bb = t;
        }
        // The two lines trade one word after every round.
        switch (round) {
        case 0: std::swap(a, aa); break;
        case 1: std::swap(b, bb); break;
        case 2: std::swap(c, cc); break;
        default: std::swap(d, dd); break;
        }
    }
    // Each line is added into its own half of the state, with no cross-over between the halves.
    h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    h[4] += aa; h[5] += bb; h[6] += cc; h[7] += dd;
    for (int i = 0; i < 8; ++i)
        store32(digest_ + 4 * i, h[i]);
    SecureWipe(x, sizeof x);
    SecureWipe(h, sizeof h);
}

// ---- checksums ----

THashClass TChecksum::StaticClass() { return &kChecksumInfo; }
THashClass THash_XOR32::StaticClass() { return &kXOR32Info; }
THashClass THash_CRC32::StaticClass() { return &kCRC32Info; }

uint32_t THash_XOR32::state() const { return load32(digest_); }
void THash_XOR32::setState(uint32_t value) { store32(digest_, value); }

void THash_XOR32::DoInit() { setState(0); }

void THash_XOR32::Calc(const void* data, int64_t size)
{
    if (!data || size <= 0)
        return;
    auto p = static_cast<const uint8_t*>(data);
    uint32_t s = state();
    // With an odd size the first step takes bytes 0 and 1, but p moves forward by one byte only,
    // so the pairs that follow start at byte 1. For 3 bytes the words are (0,1) and then (1,2).
    if (size & 1) {
        // A one-byte input is its own word: nothing past it is read.
        s ^= size == 1 ? uint32_t(p[0]) : uint32_t(p[0]) | uint32_t(p[1]) << 8;
        ++p;
        --size;
    }
    for (int64_t i = 0; i < size; i += 2)
        s = ROL(s, 5) ^ (uint32_t(p[i]) | uint32_t(p[i + 1]) << 8);
    setState(s);
}

// The CRC starts at FFFFFFFF and DoDone inverts the result, the usual CRC-32 form of the raw CRC32
// helper.
void THash_CRC32::DoInit() { setState(0xFFFFFFFFu); }
void THash_CRC32::Calc(const void* data, int64_t size) { setState(CRC32(state(), data, size)); }
void THash_CRC32::DoDone() { setState(~state()); }

// ---- TMAC ----

void TMAC::Init(THash& hash)
{
    // Without a password, or without digest storage, the hash runs unkeyed.
    if (password_.empty() || !hash.DigestKey())
        return;
    THashPtr keyHash = hash.Class()->Create();
    keyHash->Init();
    keyHash->Calc(password_.data(), int64_t(password_.size()));
    keyHash->Done();
    // The password's digest, made with the same hash class, is XORed into the starting state
    // DoInit set up. The temporary digest is then overwritten.
    XORBuffers(hash.DigestKey(), keyHash->DigestKey(), size_t(hash.DigestKeySize()), hash.DigestKey());
    SecureProtect(keyHash->DigestKey(), size_t(keyHash->DigestKeySize()));
}

void TMAC::Done(THash& hash)
{
    // The MAC's own protection, if any, scrambles the finished digest in place.
    if (Protection() && hash.DigestKey())
        Protection()->CodeBuffer(hash.DigestKey(), hash.DigestKeySize(), paScramble);
}

// ---- registry ----

void RegisterHash(THashClass cls, std::string_view name, std::string_view description)
{
    hashRegistry().Register(cls, name, description);
}

void UnregisterHash(THashClass cls)
{
    hashRegistry().Unregister(cls);
}

std::vector<TClassRegistry<THashClass>::Entry> HashList()
{
    return hashRegistry().List();
}

std::vector<std::string> HashNames()
{
    return hashRegistry().Names();
}

THashClass GetHashClass(std::string_view name)
{
    // Looks first at short class names, then at registered names, and returns null when neither
    // matches.
    return hashRegistry().Find(name);
}

std::string GetHashName(THashClass cls)
{
    return hashRegistry().NameOf(cls);
}

THashClass DefaultHashClass()
{
    return hashRegistry().Default();
}

void SetDefaultHashClass(THashClass cls)
{
    hashRegistry().SetDefault(cls);
}

} // namespace kavro
