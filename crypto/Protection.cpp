#include "crypto/Protection.h"

#include "crypto/Crc16.h"
#include "crypto/CryptoUtil.h"
#include "crypto/SecureMemory.h"
#include "crypto/Stream.h"
#include "crypto/StringFormat.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace kavro {

namespace {

constexpr int64_t kPieceSize = 4096;

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

TProtection::TProtection(TProtectionPtr protection) : protection_(std::move(protection)) {}

void TProtection::SetProtection(TProtectionPtr protection)
{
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
    if (!destination)
        destination = source;
    if (size < 0) {
        source->SetPosition(0);
        size = source->GetSize();
    }
    CodeInit(action);
    auto piece = std::make_unique<uint8_t[]>(kPieceSize);
    try {
        int64_t done = 0;
        DoProgress(this, 0, size);
        while (done < size) {
            int64_t n = std::min(kPieceSize, size - done);
            source->ReadBuffer(piece.get(), n);
            CodeBuf(piece.get(), n, action);
            if (action != paCalc) {
                if (destination == source)
                    source->Seek(-n, soFromCurrent);
                destination->WriteBuffer(piece.get(), n);
            }
            done += n;
            DoProgress(this, done, size);
        }
        DoProgress(this, 0, 0);
    } catch (...) {
        SecureWipe(piece.get(), kPieceSize);
        CodeDone(action);
        throw;
    }
    SecureWipe(piece.get(), kPieceSize);
    CodeDone(action);
}

void TProtection::CodeFile(const std::string& source, const std::string& destination, TPAction action)
{
    if (action == paCalc) {
        TFileStream s(source, fmOpenRead | fmShareDenyNone);
        CodeStream(&s, nullptr, -1, action);
        return;
    }
    if (destination.empty() || sameFile(source, destination)) {
        TFileStream s(source, fmOpenReadWrite);
        CodeStream(&s, &s, -1, action);
        return;
    }
    TFileStream s(source, fmOpenRead | fmShareDenyNone);
    TFileStream d(destination, fmCreate);
    CodeStream(&s, &d, -1, action);
    d.SetSize(d.GetPosition());
}

std::string TProtection::CodeString(std::string_view text, TPAction action, int format)
{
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
    return uint16_t(~CRC16(0xFFFF, name, std::strlen(name)));
}

} // namespace kavro
