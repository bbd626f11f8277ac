/*
 * Block-cipher engine behind the registered ciphers: key setup from a password hash; the cmECB,
 * cmCBC, cmCTS, cmCFB and cmOFB modes and the three MAC modes; coding of buffers, strings, streams
 * and files; MAC output; and a class registry. Every coding call passes through codeBuffer, which
 * checks that the cipher is initialized, chains the whole blocks and finishes a final partial
 * block with a keystream. The chaining state lives in feedback_, which starts equal to vector_ and
 * runs on across calls until Done rewinds it, so consecutive calls code one message. After Done,
 * buffer_ holds the last chaining state, which CalcMAC enciphers.
 */
#include "crypto/Cipher.h"

#include "crypto/CryptoUtil.h"
#include "crypto/Rijndael.h"
#include "base/Stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kavro {

namespace {

// Blocks deciphered in one go by the chained modes.
constexpr size_t kDecodeRun = 64;

// These modes write no output: only the feedback changes, and CalcMAC reads it.
bool isMacMode(TCipherMode m) { return m == cmCTSMAC || m == cmCBCMAC || m == cmCFBMAC; }

// Word-wise where it can: this runs for every block of the chained modes.
void xorInto(uint8_t* dst, const uint8_t* src, size_t n)
{
    // Copying through a 64-bit word reads unaligned bytes with defined behaviour. With n = 20 this
    // makes two word steps and then handles four single bytes.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i)
        dst[i] ^= src[i];
}

// Function-local statics build the registry on first use with Rijndael as the default. The comma
// expression registers it exactly once, because a static local is initialized only once, even
// across threads.
TClassRegistry<TCipherClass>& cipherRegistry()
{
    static TClassRegistry<TCipherClass> r(TCipher_Rijndael::StaticClass());
    static const bool registered =
        (r.Register(TCipher_Rijndael::StaticClass(), "", "Rijndael, the Advanced Encryption Standard"), true);
    (void)registered;
    return r;
}

} // namespace

// ---- class level ----

bool TCipherClassInfo::SelfTest() const
{
    // Enciphers the class's test pattern under a key made from the class name and compares the
    // result with the expected vector. Done then rewinds the chaining to the start vector, so
    // deciphering in place must give the pattern back. The buffer is wiped either way.
    const uint8_t* pattern = GetTestVector();
    TCipherPtr c = Create();
    c->Init(className, int(std::strlen(className)));
    uint8_t buf[32];
    c->EncodeBuffer(pattern, buf, 32);
    bool ok = LibraryTablesValid() && testVector && std::memcmp(buf, testVector, 32) == 0;
    c->Done();
    c->DecodeBuffer(buf, buf, 32);
    ok = ok && std::memcmp(buf, pattern, 32) == 0;
    SecureWipe(buf, sizeof buf);
    return ok;
}

// ---- construction and keys ----

TCipher::TCipher(TCipherClass cls, TProtectionPtr protection)
    : TProtection(std::move(protection)), context_(cls->context), hashClass_(DefaultHashClass())
{
    // The three state buffers are each one block long, and user_ is sized by the context. Protect
    // then puts all of them into a fixed state before any key is set.
    user_.resize(size_t(context_.userSize));
    vector_.resize(size_t(context_.blockSize));
    feedback_.resize(size_t(context_.blockSize));
    buffer_.resize(size_t(context_.blockSize));
    Protect();
}

void TCipher::Construct(std::string_view password)
{
    // An empty password sets no key, so any coding call throws until Init or InitKey is called.
    if (!password.empty())
        InitKey(password, nullptr);
}

TCipher::~TCipher()
{
    // Overwrites the key-dependent state before the memory is freed.
    Protect();
    hash_.reset();
}

const THashPtr& TCipher::Hash()
{
    // The hash object is made on first need, from the hash class chosen at construction.
    if (!hash_)
        hash_ = hashClass_->Create();
    return hash_;
}

void TCipher::SetFlag(uint8_t flag, bool on)
{
    if (on)
        flags_ |= flag;
    else
        flags_ &= uint8_t(~flag);
}

void TCipher::Protect()
{
    // Each buffer is overwritten with two patterns in turn, then left at fixed final values.
    for (auto* v : {&vector_, &feedback_, &buffer_, &user_}) {
        SecureFill(v->data(), v->size(), 0xAA);
        SecureFill(v->data(), v->size(), 0x55);
    }
    SecureFill(vector_.data(), vector_.size(), 0xFF);
    SecureFill(feedback_.data(), feedback_.size(), 0xFF);
    SecureFill(buffer_.data(), buffer_.size(), 0x00);
    SecureFill(user_.data(), user_.size(), 0x00);
}

void TCipher::InitKey(std::string_view password, const void* initVector)
{
    const THashPtr& h = Hash();
    h->Init();
    h->Calc(password.data(), int64_t(password.size()));
    h->Done();
    // The key is the digest, cut to the cipher's key size when the digest is longer.
    Init(h->DigestKey(), std::min(h->DigestKeySize(), KeySize()), initVector);
    // The hash keeps the key only in enciphered form.
    EncodeBuffer(h->DigestKey(), h->DigestKey(), h->DigestKeySize());
    // Enciphering the digest moved the feedback; Done rewinds it to the vector so the first
    // message starts fresh.
    Done();
    SetFlag(kInitKey, true);
}

void TCipher::InitEnd(const void* initVector)
{
    // Without an initVector, the vector becomes its current bytes enciphered once under the new
    // key.
    if (initVector)
        std::memcpy(vector_.data(), initVector, vector_.size());
    else
        Encode(vector_.data());
    // Chaining starts from the vector; Done compares against it to tell whether anything has been
    // coded.
    std::memcpy(feedback_.data(), vector_.data(), feedback_.size());
    SetFlag(kInitialized, true);
}

void TCipher::Done()
{
    // Acts only when something was coded. The last chaining state goes to buffer_ for CalcMAC, and
    // the feedback restarts at the vector, which ends the message.
    if (std::memcmp(feedback_.data(), vector_.data(), feedback_.size()) != 0) {
        std::memcpy(buffer_.data(), feedback_.data(), buffer_.size());
        std::memcpy(feedback_.data(), vector_.data(), feedback_.size());
    }
}

void TCipher::checkInitialized() const
{
    if (!Initialized())
        throw ECipherException(errCipherNotInitialized,
                               std::string(ClassName()) + " is not initialized call Init() or InitKey() before.");
}

void TCipher::DecodeBlocks(const uint8_t* source, uint8_t* destination, size_t blocks)
{
    const size_t bs = size_t(BlockSize());
    for (size_t i = 0; i < blocks; ++i) {
        // Each block is copied and then decoded in place, so source and destination may be the
        // same memory.
        if (destination != source)
            std::memcpy(destination + i * bs, source + i * bs, bs);
        Decode(destination + i * bs);
    }
}

// ---- modes ----

// Final part of fewer than a block in the block modes: a keystream block
// from the feedback, which then absorbs it.
void TCipher::encodeTail(const uint8_t* source, uint8_t* destination, size_t size)
{
    // The keystream is E(feedback) in both directions, so this also deciphers tails. For example,
    // with 16-byte blocks and a 37-byte buffer, the 5 tail bytes are XORed with the first 5
    // keystream bytes, and the whole feedback absorbs the keystream.
    std::memcpy(buffer_.data(), feedback_.data(), buffer_.size());
    Encode(buffer_.data());
    for (size_t i = 0; i < size; ++i)
        destination[i] = source[i] ^ buffer_[i];
    xorInto(feedback_.data(), buffer_.data(), feedback_.size());
}

// Final part in the block MAC modes: the bytes enter the feedback, which is
// enciphered once more.
void TCipher::macTail(const uint8_t* source, size_t size)
{
    // Only the first `size` bytes of the feedback take in the tail.
    xorInto(feedback_.data(), source, size);
    Encode(feedback_.data());
}

// Each byte costs one whole-block encipherment. The first keystream byte codes the byte, and the
// feedback shifts left by one to take in the cipher-text byte: the input when deciphering, the
// output when enciphering. Both directions therefore chain alike. With output false, nothing is
// written.
void TCipher::cfbByte(const uint8_t* source, uint8_t* destination, size_t size, bool decode, bool output)
{
    const size_t bs = feedback_.size();
    for (size_t i = 0; i < size; ++i) {
        std::memcpy(buffer_.data(), feedback_.data(), bs);
        Encode(buffer_.data());
        uint8_t in = source[i];
        uint8_t out = in ^ buffer_[0];
        std::memmove(feedback_.data(), feedback_.data() + 1, bs - 1);
        feedback_[bs - 1] = decode ? in : out;
        if (output)
            destination[i] = out;
    }
}

// The feedback takes in the keystream byte rather than data, so this same call also deciphers.
void TCipher::ofbBytes(const uint8_t* source, uint8_t* destination, size_t size)
{
    const size_t bs = feedback_.size();
    for (size_t i = 0; i < size; ++i) {
        std::memcpy(buffer_.data(), feedback_.data(), bs);
        Encode(buffer_.data());
        destination[i] = source[i] ^ buffer_[0];
        std::memmove(feedback_.data(), feedback_.data() + 1, bs - 1);
        feedback_[bs - 1] = buffer_[0];
    }
}

// Whole blocks of the chained modes through the generic path: C = E(P xor F),
// then F = C xor F (cmCTS, cmCTSMAC) or F = C (cmCBC, cmCBCMAC). The MAC modes
// pass no destination and keep only the feedback.
void TCipher::encodeChained(const uint8_t* source, uint8_t* destination, size_t blocks, bool cts)
{
    const size_t bs = buffer_.size();
    uint8_t* f = feedback_.data();
    uint8_t* b = buffer_.data();
    for (size_t i = 0; i < blocks; ++i) {
        for (size_t k = 0; k < bs; ++k)
            b[k] = source[i * bs + k] ^ f[k];
        Encode(b);
        if (destination)
            std::memcpy(destination + i * bs, b, bs);
        if (cts)
            xorInto(f, b, bs);
        else
            std::memcpy(f, b, bs);
    }
}

// P = D(C) xor F, then F as when enciphering. The feedback depends only on
// the cipher text, so a run of blocks is deciphered at once and the chaining
// applied afterwards.
void TCipher::decodeChained(const uint8_t* source, uint8_t* destination, size_t blocks, bool cts)
{
    const size_t bs = feedback_.size();
    uint8_t* f = feedback_.data();
    // The stack area holds kDecodeRun blocks of up to 16 bytes; wider blocks use a heap buffer
    // whose allocator wipes it.
    uint8_t stack[kDecodeRun * 16];
    std::vector<uint8_t, WipingAllocator<uint8_t>> heap;
    uint8_t* run = stack;
    if (bs > 16) {
        heap.resize(kDecodeRun * bs);
        run = heap.data();
    }
    for (size_t done = 0; done < blocks;) {
        size_t count = std::min(kDecodeRun, blocks - done);
        // The cipher text is copied aside first: when coding in place the plain text overwrites
        // the source, yet the feedback needs each cipher block afterwards. For example, 100 blocks
        // go as a run of 64 and then one of 36.
        std::memcpy(run, source + done * bs, count * bs);
        DecodeBlocks(run, destination + done * bs, count);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = destination + (done + i) * bs;
            const uint8_t* c = run + i * bs;
            xorInto(p, f, bs);
            if (cts)
                xorInto(f, c, bs);
            else
                std::memcpy(f, c, bs);
        }
        done += count;
    }
    SecureWipe(stack, sizeof stack);
}

void TCipher::codeBuffer(const void* source, void* destination, int64_t size, bool decode)
{
    // The check comes before the size test, so even an empty call on a cipher without a key
    // throws.
    checkInitialized();
    if (size <= 0)
        return;
    auto src = static_cast<const uint8_t*>(source);
    auto dst = static_cast<uint8_t*>(destination);
    const size_t bs = size_t(BlockSize());
    const size_t n = size_t(size);
    // For example, 37 bytes with 16-byte blocks give whole 2 and tail 5.
    const size_t whole = n / bs;
    const size_t tail = n % bs;

    // A MAC is computed the same way in both directions.
    switch (mode_) {
    // The byte-wise modes code every byte themselves and skip the tail step.
    case cmCFB:
        cfbByte(src, dst, n, decode, true);
        return;
    case cmCFBMAC:
        cfbByte(src, dst, n, false, false);
        return;
    case cmOFB:
        ofbBytes(src, dst, n);
        return;
    // Only the feedback advances; the destination is never written.
    case cmCTSMAC:
    case cmCBCMAC:
        encodeChained(src, nullptr, whole, mode_ == cmCTSMAC);
        if (tail)
            macTail(src + whole * bs, tail);
        return;
    case cmECB:
        // ECB deciphering needs no chaining. Enciphering goes through buffer_, so source and
        // destination may be the same.
        if (decode) {
            DecodeBlocks(src, dst, whole);
            break;
        }
        for (size_t i = 0; i < whole; ++i) {
            uint8_t* b = buffer_.data();
            std::memcpy(b, src + i * bs, bs);
            Encode(b);
            std::memcpy(dst + i * bs, b, bs);
        }
        break;
    case cmCTS:
    case cmCBC:
        if (decode) {
            // EncodeChain and DecodeChain may code the blocks by another route; when they return
            // false, the generic path here does it.
            if (!DecodeChain(mode_, src, dst, whole))
                decodeChained(src, dst, whole, mode_ == cmCTS);
        } else if (!EncodeChain(mode_, src, dst, whole)) {
            encodeChained(src, dst, whole, mode_ == cmCTS);
        }
        break;
    }
    // cmECB, cmCBC and cmCTS all end a partial block the same way, in both directions.
    if (tail)
        encodeTail(src + whole * bs, dst + whole * bs, tail);
}

void TCipher::EncodeBuffer(const void* source, void* destination, int64_t size) { codeBuffer(source, destination, size, false); }
void TCipher::DecodeBuffer(const void* source, void* destination, int64_t size) { codeBuffer(source, destination, size, true); }

std::string TCipher::codeString(std::string_view text, bool decode)
{
    std::string out(text);
    codeBuffer(out.data(), out.data(), int64_t(out.size()), decode);
    // In the MAC modes the copy comes back unchanged, so it is emptied; the MAC comes from
    // CalcMAC.
    if (isMacMode(mode_))
        out.clear();
    return out;
}

std::string TCipher::EncodeString(std::string_view text) { return codeString(text, false); }
std::string TCipher::DecodeString(std::string_view text) { return codeString(text, true); }

void TCipher::codeStream(TStream* source, TStream* destination, int64_t size, bool decode)
{
    // Pieces are coded in place one after another, and the chaining runs on between them, so the
    // stream is coded as one message.
    CodeStreamInPieces(this, source, destination, size, !isMacMode(mode_), [&](uint8_t* piece, int64_t n) {
        if (decode)
            DecodeBuffer(piece, piece, n);
        else
            EncodeBuffer(piece, piece, n);
    });
}

void TCipher::EncodeStream(TStream* source, TStream* destination, int64_t size) { codeStream(source, destination, size, false); }
void TCipher::DecodeStream(TStream* source, TStream* destination, int64_t size) { codeStream(source, destination, size, true); }

void TCipher::codeFile(const std::string& source, const std::string& destination, bool decode)
{
    CodeFileThrough(source, destination, [&](TStream* s, TStream* d) { codeStream(s, d, -1, decode); });
}

void TCipher::EncodeFile(const std::string& source, const std::string& destination) { codeFile(source, destination, false); }
void TCipher::DecodeFile(const std::string& source, const std::string& destination) { codeFile(source, destination, true); }

std::string TCipher::CalcMAC(int format)
{
    // In these modes the feedback never depends on the data, so there is nothing to derive a MAC
    // from.
    if (mode_ == cmOFB || mode_ == cmECB)
        throw ECipherException(errInvalidMACMode,
                               "Invalid Ciphermode selected to produce a MAC.\r\n"
                               "Please use Modes cmCBC, cmCTS, cmCFB, cmCBCMAC, cmCFBMAC or cmCTSMAC for CalcMAC.");
    // Done moves the final chaining state into buffer_ and rewinds the feedback. Enciphering a
    // copy of that state then leaves the MAC in the feedback.
    Done();
    std::vector<uint8_t, WipingAllocator<uint8_t>> copy(buffer_.begin(), buffer_.end());
    EncodeBuffer(copy.data(), copy.data(), int64_t(copy.size()));
    std::string mac(reinterpret_cast<const char*>(feedback_.data()), feedback_.size());
    // With a protection set, the MAC is scrambled and formatted by it; otherwise it is only
    // formatted.
    std::string result = Protection() ? Protection()->CodeString(mac, paScramble, format) : StrToFormat(mac, format);
    SecureWipe(mac.data(), mac.size());
    // Rewinds again, so the next message starts at the vector.
    Done();
    return result;
}

// ---- as a protection object ----

// Before and after a run: paCalc keeps the chaining state, paWipe scrambles
// the feedback, any other action ends the message.
void TCipher::codeBoundary(TPAction action)
{
    if (!HasAction(action))
        return;
    if (action == paWipe)
        RndXORBuffer(RndTimeSeed(), feedback_.data(), feedback_.size());
    else if (action != paCalc)
        Done();
}

void TCipher::CodeInit(TPAction action)
{
    codeBoundary(action);
    TProtection::CodeInit(action);
}

void TCipher::CodeDone(TPAction action)
{
    codeBoundary(action);
    TProtection::CodeDone(action);
}

void TCipher::CodeBuf(void* buffer, int64_t size, TPAction action)
{
    // Deciphering runs the base protection first and this cipher second, the reverse of the order
    // used when enciphering, so a decode undoes an encode.
    if (action == paDecode) {
        TProtection::CodeBuf(buffer, size, action);
        if (HasAction(action))
            DecodeBuffer(buffer, buffer, size);
        return;
    }
    if (HasAction(action))
        EncodeBuffer(buffer, buffer, size);
    TProtection::CodeBuf(buffer, size, action);
}

// ---- registry ----

void RegisterCipher(TCipherClass cls, std::string_view name, std::string_view description)
{
    // Goes through the same lazily built registry, so Rijndael is already registered before any
    // other class.
    cipherRegistry().Register(cls, name, description);
}

void UnregisterCipher(TCipherClass cls)
{
    cipherRegistry().Unregister(cls);
}

std::vector<TClassRegistry<TCipherClass>::Entry> CipherList()
{
    return cipherRegistry().List();
}

std::vector<std::string> CipherNames()
{
    return cipherRegistry().Names();
}

TCipherClass GetCipherClass(std::string_view name)
{
    return cipherRegistry().Find(name);
}

std::string GetCipherName(TCipherClass cls)
{
    return cipherRegistry().NameOf(cls);
}

TCipherClass DefaultCipherClass()
{
    return cipherRegistry().Default();
}

void SetDefaultCipherClass(TCipherClass cls)
{
    cipherRegistry().SetDefault(cls);
}

} // namespace kavro
