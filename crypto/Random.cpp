/*
 * Implements two seedable byte generators that share one save format and one coding hook. TRandom
 * keeps a 32-bit seed that RndXORBuffer advances on each draw. TRandom_LFSR keeps up to 256
 * register bytes, stepped through a feedback table that SetSize builds. Both pass every drawn
 * block and every new seed through the optional protection chain via scramble. GetState and
 * SetState pack the size and the fields from the virtual stateFields pair into checksummed,
 * optionally encoded Base64 text, which the stream and file methods frame with the short class
 * name.
 */
#include "crypto/Random.h"

#include "crypto/Crc16.h"
#include "crypto/CryptoUtil.h"
#include "base/Stream.h"
#include "crypto/StringFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kavro {

namespace {

// Start value of basicSeed_; TRandom's zero-length seed uses it directly, and every LFSR seed
// mixes in its stream.
constexpr uint32_t kBasicSeed = 0x5A3C96E1;
// CodeBuf draws and applies random bytes in pieces of at most this many, which bounds the size of
// its wiped work buffer.
constexpr int kPieceSize = 4096;
// Flags word written last by GetState; SetState accepts only 256 to 511, so option bits such as
// kStateProtected live in the low byte.
constexpr uint16_t kStateFlags = 256;
// Set when the bytes before the flags were encoded by the protection chain, which SetState then
// needs in order to decode them.
constexpr uint16_t kStateProtected = 1;

// Register sizes in bits with the 8-bit feedback code of each.
struct LfsrSize {
    int bits;
    uint8_t code;
};
// Sorted by ascending bits, which SetSize relies on: its scan keeps the last entry not above the
// request. Every size is a multiple of 8 and at most 2032 bits, so lastIndex_ never passes 253 and
// stays inside register_.
constexpr LfsrSize kLfsrSizes[] = {
    {32, 0xC5},   {40, 0x8D},   {48, 0xB1},   {56, 0x9F},   {64, 0xE7},   {72, 0xA3},   {80, 0xD9},
    {96, 0x87},   {120, 0xF3},  {128, 0xAB},  {144, 0xCF},  {152, 0x95},  {160, 0xBD},  {176, 0xE1},
    {200, 0x8B},  {216, 0xD3},  {304, 0xA9},  {320, 0xF5},  {336, 0x99},  {352, 0xC3},  {400, 0xB7},
    {408, 0x8F},  {440, 0xDB},  {480, 0xAD},  {488, 0xE9},  {504, 0x93},  {536, 0xCB},  {672, 0xB5},
    {712, 0xF9},  {728, 0x9B},  {824, 0xC9},  {1128, 0xA5}, {1232, 0xED}, {2032, 0x97},
};

// Little-endian writers and readers; the state layout is fixed to this byte order rather than the
// host's.
void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char(v >> (8 * i));
}
void put16(std::string& s, uint16_t v)
{
    s += char(v);
    s += char(v >> 8);
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Complemented CRC16 started at 0xFFFF; GetState stores it after the bytes it covers and SetState
// recomputes it.
uint16_t stateCrc(const void* data, size_t size) { return uint16_t(~CRC16(0xFFFF, data, size)); }

[[noreturn]] void invalidState() { throw ERandom("Invalid Random Data detected."); }

} // namespace

// ---- TRandom ----

TRandom::TRandom(std::string_view password, int size, bool randomize, TProtectionPtr protection)
    : TRandom(NoSeed{}, password, std::move(protection))
{
    // Runs in the constructor body, after the NoSeed delegate, so that the virtual SetSize and
    // Seed calls inside Construct reach the most-derived overrides.
    Construct(size, randomize);
}

TRandom::TRandom(NoSeed, std::string_view password, TProtectionPtr protection)
    : TProtection(std::move(protection)), password_(password), basicSeed_(kBasicSeed)
{
}

void TRandom::Construct(int size, bool randomize)
{
    // SetSize runs before seeding because an LFSR seed folds the password only into the register
    // bytes that the size puts in use.
    SetSize(size);
    // With size 0 no seeding follows: TRandom keeps seed 0, and an LFSR keeps the fixed start that
    // SetSize gave it.
    if (size > 0) {
        if (randomize)
            Seed(nullptr, -1);
        else
            Seed(password_.data(), int(password_.size()));
    }
}

TRandom::~TRandom()
{
    SecureWipe(&seed_, sizeof seed_);
    count_ = 0;
}

// The base generator has one 32-bit seed, so any requested size reads back as 32.
void TRandom::SetSize(int) { size_ = 32; }

// Without protection the bytes pass unchanged; otherwise each draw and each seed goes through the
// chain with paScramble.
void TRandom::scramble(void* data, size_t size)
{
    if (Protection())
        Protection()->CodeBuffer(data, int64_t(size), paScramble);
}

void TRandom::Seed(const void* data, int length)
{
    // Password bytes are summed into four lanes by position modulo 4: for "abcde", lane 0 gets 'a'
    // + 'e' (mod 256) and lanes 1 to 3 get 'b', 'c' and 'd'; the lanes are then read as a
    // little-endian word.
    if (length > 0 && data) {
        uint8_t s[4] = {};
        auto p = static_cast<const uint8_t*>(data);
        for (int i = 0; i < length; ++i)
            s[i % 4] = uint8_t(s[i % 4] + p[i]);
        seed_ = get32(s);
    } else if (length < 0) {
        // Adding count_ + 1 makes two clock reseeds at the same clock value differ whenever draws
        // were taken between them.
        seed_ = RndTimeSeed() + count_ + 1;
    } else {
        seed_ = basicSeed_;
    }
    // With protection, the seed is scrambled as four little-endian bytes and the temporary is
    // wiped.
    if (Protection()) {
        uint8_t s[4] = {uint8_t(seed_), uint8_t(seed_ >> 8), uint8_t(seed_ >> 16), uint8_t(seed_ >> 24)};
        scramble(s, 4);
        seed_ = get32(s);
        SecureWipe(s, 4);
    }
}

void TRandom::Buffer(void* destination, int size)
{
    if (!destination || size <= 0)
        return;
    // Cleared first so the result depends only on the seed and not on what the caller's buffer
    // held; RndXORBuffer's return value becomes the next seed.
    std::memset(destination, 0, size_t(size));
    seed_ = RndXORBuffer(seed_, destination, size_t(size));
    count_ += uint32_t(size);
    scramble(destination, size_t(size));
}

int32_t TRandom::Int(int32_t range)
{
    uint8_t b[4];
    // The four bytes come through Buffer, so any scrambling is applied before they are read as a
    // little-endian signed number.
    Buffer(b, 4);
    count_ += 4;
    int32_t r = int32_t(get32(b));
    // A raw 0 is returned as it is, and it lies inside both bounded ranges.
    if (range == 0 || r == 0)
        return r;
    // Widening to 64 bits keeps llabs of INT32_MIN and range + 1 at INT32_MAX from overflowing;
    // with range 6 and r = -20, the result is 20 % 7 = 6.
    if (range > 0)
        return int32_t(std::llabs(int64_t(r)) % (int64_t(range) + 1));
    // The remainder keeps r's sign: with range -6, r = -20 gives -20 % 7 = -6 and r = 20 gives 6.
    return int32_t(int64_t(r) % (std::llabs(int64_t(range)) + 1));
}

// Twelve bytes, matching stateFieldsSize: basicSeed_, count_ and seed_, each little-endian.
std::string TRandom::stateFields()
{
    std::string s;
    put32(s, basicSeed_);
    put32(s, count_);
    put32(s, seed_);
    return s;
}

// Reads stateFieldsSize bytes from p; SetState has already checked the record's length before
// calling.
void TRandom::setStateFields(const uint8_t* p, size_t)
{
    basicSeed_ = get32(p);
    count_ = get32(p + 4);
    seed_ = get32(p + 8);
}

std::string TRandom::GetState()
{
    std::string s;
    // Two clock-derived filler bytes lead the record, and SetState skips them, so saves of one
    // state need not give the same text.
    uint32_t filler = RndTimeSeed();
    put16(s, uint16_t(filler ^ (filler >> 16)));
    put32(s, uint32_t(size_));
    std::string fields = stateFields();
    s += fields;
    SecureWipe(fields.data(), fields.size());
    // The checksum covers filler, size and fields and is taken before encoding, so SetState can
    // verify it only after decoding.
    put16(s, stateCrc(s.data(), s.size()));
    uint16_t flags = kStateFlags;
    if (Protection()) {
        flags |= kStateProtected;
        Protection()->CodeBuffer(s.data(), int64_t(s.size()), paEncode);
    }
    // The flags stay outside the encoded part so that SetState can read them before it knows
    // whether to decode.
    put16(s, flags);
    std::string text = StrToFormat(s, fmtMIME64);
    SecureWipe(s.data(), s.size());
    return text;
}

void TRandom::SetState(std::string_view text)
{
    std::string s = FormatToStr(text, fmtMIME64);
    // Only records of one fixed length are valid: 22 bytes for TRandom (2 filler, 4 size, 12
    // fields, 2 checksum, 2 flags) and 282 bytes for TRandom_LFSR, which has 272 field bytes.
    const size_t expected = 2 + 4 + stateFieldsSize() + 2 + 2;
    if (s.size() < 2)
        invalidState();
    uint16_t flags = get16(reinterpret_cast<const uint8_t*>(s.data() + s.size() - 2));
    if (flags < 256 || flags > 511)
        invalidState();
    if (flags & kStateProtected) {
        if (!Protection())
            throw ERandom("Random Data are protected.");
        // Decodes everything but the trailing flags, mirroring GetState.
        Protection()->CodeBuffer(s.data(), int64_t(s.size() - 2), paDecode);
    }
    auto p = reinterpret_cast<const uint8_t*>(s.data());
    // The length test comes first in the condition, so text of the wrong size is rejected before
    // the checksum is read at expected - 4.
    if (s.size() != expected || get16(p + expected - 4) != stateCrc(p, expected - 4)) {
        SecureWipe(s.data(), s.size());
        invalidState();
    }
    // The size is applied before the fields: for an LFSR this rebuilds the table and the
    // lastIndex_ that setStateFields then checks the stored last index against.
    SetSize(int(get32(p + 2)));
    setStateFields(p + 6, stateFieldsSize());
    SecureWipe(s.data(), s.size());
}

// "TRandom_LFSR" gives "LFSR"; "TRandom" has no underscore, so its leading T is dropped to give
// "Random".
std::string TRandom::shortName() const
{
    std::string name = ClassName();
    size_t u = name.find('_');
    if (u != std::string::npos)
        return name.substr(u + 1);
    return name.substr(name[0] == 'T' ? 1 : 0);
}

void TRandom::SaveToStream(TStream& stream)
{
    // The length written afterwards counts the text after InsertCR, so LoadFromStream reads the
    // line breaks too and removes them with DeleteCR.
    std::string text = InsertCR(GetState(), 64);
    char digits[8];
    // Four upper-case hex digits; a 380-byte text becomes "017C", and lengths above 0xFFFF are cut
    // to their low 16 bits.
    std::snprintf(digits, sizeof digits, "%04X", unsigned(text.size()) & 0xFFFF);
    std::string out = shortName() + digits + "\r\n" + text;
    stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TRandom::LoadFromStream(TStream& stream)
{
    std::string name = shortName();
    std::string got(name.size(), '\0');
    // The name bytes are consumed from the stream even when they do not match.
    if (stream.Read(got.data(), int64_t(got.size())) != int64_t(got.size()) || got != name)
        return;
    char head[6];
    stream.ReadBuffer(head, 6);  // four digits, CR LF
    unsigned length = 0;
    for (int i = 0; i < 4; ++i) {
        char c = head[i];
        // Accepts hex digits in either case; any other character rejects the record.
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0)
            invalidState();
        length = length * 16 + unsigned(d);
    }
    std::string text(length, '\0');
    stream.ReadBuffer(text.data(), int64_t(length));
    SetState(DeleteCR(text));
}

void TRandom::SaveToFile(const std::string& fileName)
{
    TFileStream s(fileName, fmCreate);
    SaveToStream(s);
}

void TRandom::LoadFromFile(const std::string& fileName)
{
    TFileStream s(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(s);
}

void TRandom::CodeInit(TPAction action)
{
    // When this generator takes part in the action, paWipe reseeds from the clock and every other
    // action restarts from the password, so an encode run and its decode run draw the same bytes.
    if (HasAction(action)) {
        if (action == paWipe)
            Seed(nullptr, -1);
        else
            Seed(password_.data(), int(password_.size()));
    }
    TProtection::CodeInit(action);
}

// Reseeds at the end of a run just as at its start.
void TRandom::CodeDone(TPAction action) { CodeInit(action); }

void TRandom::CodeBuf(void* buffer, int64_t size, TPAction action)
{
    // Decoding undoes the rest of the chain first and the random layer after it, which is the
    // reverse of encoding, where the random layer runs first.
    if (action == paDecode)
        TProtection::CodeBuf(buffer, size, action);
    if (HasAction(action) && buffer && size > 0) {
        // paCalc only draws: the data stays as it is.
        std::vector<uint8_t, WipingAllocator<uint8_t>> work(size_t(std::min<int64_t>(size, kPieceSize)));
        auto p = static_cast<uint8_t*>(buffer);
        // Each piece draws fresh bytes, so the stream continues across pieces; a size of 10000
        // gives pieces of 4096, 4096 and 1808 bytes.
        for (int64_t i = 0; i < size; i += kPieceSize) {
            int n = int(std::min<int64_t>(kPieceSize, size - i));
            Buffer(work.data(), n);
            if (action == paCalc)
                XORBuffers(work.data(), p + i, size_t(n), work.data());
            else
                XORBuffers(p + i, work.data(), size_t(n), p + i);
        }
    }
    if (action != paDecode)
        TProtection::CodeBuf(buffer, size, action);
}

// ---- TRandom_LFSR ----

TRandom_LFSR::TRandom_LFSR(std::string_view password, int size, bool randomize, TProtectionPtr protection)
    : TRandom(NoSeed{}, password, std::move(protection))
{
    // For an LFSR, size 0 becomes 128 bits through SetSize, which also resets the register before
    // Construct seeds it.
    Construct(size, randomize);
}

TRandom_LFSR::~TRandom_LFSR()
{
    SecureWipe(register_, sizeof register_);
    position_ = 0;
}

void TRandom_LFSR::SetSize(int bits)
{
    // Sizes below 1 mean 128. The scan then picks the largest listed size not above the request,
    // so 100 gives 96 and 5000 gives 2032; a request of 1 to 31 matches nothing and falls back to
    // 128.
    if (bits < 1)
        bits = 128;
    const LfsrSize* chosen = nullptr;
    for (const auto& s : kLfsrSizes)
        if (s.bits <= bits)
            chosen = &s;
    if (!chosen)
        for (const auto& s : kLfsrSizes)
            if (s.bits == 128)
                chosen = &s;
    // For an unchanged size, the table and register are kept as they are and no reseed happens.
    if (chosen->bits == size_)
        return;
    size_ = chosen->bits;
    // Index of the last register byte in use, such as 15 for 128 bits; positions cycle through 0
    // to lastIndex_.
    lastIndex_ = uint32_t(size_ / 8 - 1);
    uint8_t c = 0;
    // Reverses the code's bit order: bit i of the code becomes bit 7 - i of c.
    for (int i = 0; i < 8; ++i)
        if (chosen->code & (1 << i))
            c |= uint8_t(0x80 >> i);
    // table_[a] is the carry-less product of a and c, up to 15 bits. Buffer writes its low byte
    // back into the stepped byte and XORs its high byte into the byte before.
    for (int a = 0; a < 256; ++a) {
        uint16_t v = 0;
        for (int bit = 7; bit >= 0; --bit) {
            v = uint16_t(v << 1);
            if (a & (1 << bit))
                v ^= c;
        }
        table_[a] = v;
    }
    // A new size resets the register to the fixed start, so no bytes from the old size survive.
    Seed(nullptr, 0);
}

void TRandom_LFSR::Seed(const void* data, int length)
{
    // Every seed restarts stepping at byte 0.
    position_ = 0;
    if (length > 0 && data) {
        SecureWipe(register_, sizeof register_);
        auto p = static_cast<const uint8_t*>(data);
        // Password bytes are added only into the bytes in use: at 128 bits, the 17th byte adds
        // onto register_[0].
        const int used = size_ / 8;
        for (int i = 0; i < length; ++i)
            register_[i % used] = uint8_t(register_[i % used] + p[i]);
    } else if (length < 0) {
        // Clock seeding keeps the current register bytes and XORs the clock stream into all 256 of
        // them.
        RndXORBuffer(RndTimeSeed() + count_ + 1, register_, sizeof register_);
    } else {
        SecureWipe(register_, sizeof register_);
    }
    // Every branch ends with basicSeed_'s stream and the protection scramble, so equal inputs
    // always give equal registers.
    RndXORBuffer(basicSeed_, register_, sizeof register_);
    scramble(register_, sizeof register_);
}

void TRandom_LFSR::Buffer(void* destination, int size)
{
    if (!destination || size <= 0)
        return;
    auto out = static_cast<uint8_t*>(destination);
    // Output bytes are written from the end of the destination backwards.
    for (int i = size - 1; i >= 0; --i) {
        uint8_t a = register_[position_];
        out[i] = a;
        uint16_t w = table_[a];
        register_[position_] = uint8_t(w);
        // The high byte feeds the previous register byte, wrapping from position 0 to lastIndex_;
        // the position then advances cyclically.
        uint32_t before = position_ ? position_ - 1 : lastIndex_;
        register_[before] ^= uint8_t(w >> 8);
        position_ = position_ == lastIndex_ ? 0 : position_ + 1;
    }
    count_ += uint32_t(size);
    scramble(destination, size_t(size));
}

std::string TRandom_LFSR::stateFields()
{
    // 272 bytes, matching stateFieldsSize: all 256 register bytes whatever the size, then four
    // little-endian words.
    std::string s(reinterpret_cast<const char*>(register_), sizeof register_);
    put32(s, basicSeed_);
    put32(s, count_);
    put32(s, position_);
    put32(s, lastIndex_);
    return s;
}

void TRandom_LFSR::setStateFields(const uint8_t* p, size_t)
{
    std::memcpy(register_, p, sizeof register_);
    p += sizeof register_;
    basicSeed_ = get32(p);
    count_ = get32(p + 4);
    uint32_t position = get32(p + 8);
    uint32_t last = get32(p + 12);
    // A last index that disagrees with the size would let the register step
    // outside the bytes in use.
    if (last != lastIndex_ || position > lastIndex_)
        invalidState();
    position_ = position;
}

TRandom& RND()
{
    // Built on the first call with default arguments: 128 bits, seeded only by SetSize from
    // basicSeed_, so it draws the same sequence in every run until it is reseeded.
    static TRandom_LFSR shared;
    return shared;
}

} // namespace kavro
