/*
 * Gives TProtection its chain behaviour: each Code step forwards to the chained object when there
 * is one. The buffer, stream, file and string calls each wrap a single run in CodeInit and
 * CodeDone. CodeDone also runs when coding throws, before the exception is rethrown. Identity
 * derives a class number from the class name alone.
 */
#include "crypto/Protection.h"

#include "crypto/Crc16.h"
#include "crypto/CryptoUtil.h"
#include "crypto/SecureMemory.h"
#include "base/Stream.h"
#include "crypto/StringFormat.h"

#include <cstring>
#include <memory>

namespace kavro {

TProtection::TProtection(TProtectionPtr protection) : protection_(std::move(protection)) {}

void TProtection::SetProtection(TProtectionPtr protection)
{
    // Walks the new object's chain to its end; meeting this object, including when it is passed
    // itself, throws and keeps the old protection, and a null pointer clears the chain.
    for (TProtection* p = protection.get(); p; p = p->protection_.get())
        if (p == this)
            throw EProtection("Circular Protection detected, Protection Object is invalid.");
    protection_ = std::move(protection);
}

void TProtection::CodeInit(TPAction action)
{
    if (protection_)
        protection_->CodeInit(action);
}

void TProtection::CodeDone(TPAction action)
{
    if (protection_)
        protection_->CodeDone(action);
}

void TProtection::CodeBuf(void* buffer, int64_t size, TPAction action)
{
    if (protection_)
        protection_->CodeBuf(buffer, size, action);
}

int64_t TProtection::CodeBuffer(void* buffer, int64_t size, TPAction action)
{
    CodeInit(action);
    try {
        CodeBuf(buffer, size, action);
    } catch (...) {
        CodeDone(action);
        throw;
    }
    CodeDone(action);
    return size;
}

void TProtection::CodeStream(TStream* source, TStream* destination, int64_t size, TPAction action)
{
    if (!source)
        return;
    CodeInit(action);
    try {
        // The flag passed is false only for paCalc, the read-only action.
        CodeStreamInPieces(this, source, destination, size, action != paCalc,
                           [&](uint8_t* piece, int64_t n) { CodeBuf(piece, n, action); });
    } catch (...) {
        CodeDone(action);
        throw;
    }
    CodeDone(action);
}

void TProtection::CodeFile(const std::string& source, const std::string& destination, TPAction action)
{
    // paCalc opens the source read-only and codes it with no destination; any other action goes
    // through CodeFileThrough.
    if (action == paCalc) {
        TFileStream s(source, fmOpenRead | fmShareDenyNone);
        CodeStream(&s, nullptr, -1, action);
        return;
    }
    CodeFileThrough(source, destination, [&](TStream* s, TStream* d) { CodeStream(s, d, -1, action); });
}

std::string TProtection::CodeString(std::string_view text, TPAction action, int format)
{
    // Decode parses the formatted text into raw bytes and returns them decoded; other actions code
    // a raw copy, format the result and wipe the copy.
    if (action == paDecode) {
        std::string bytes = FormatToStr(text, format);
        CodeBuffer(bytes.data(), int64_t(bytes.size()), action);
        return bytes;
    }
    std::string bytes(text);
    CodeBuffer(bytes.data(), int64_t(bytes.size()), action);
    std::string out = StrToFormat(bytes, format);
    SecureWipe(bytes.data(), bytes.size());
    return out;
}

uint16_t TProtection::Identity() const
{
    const char* name = ClassName();
    // CRC-16 started at 0xFFFF over the name, then complemented, so classes that report the same
    // ClassName share one identity.
    return uint16_t(~CRC16(0xFFFF, name, std::strlen(name)));
}

} // namespace kavro
