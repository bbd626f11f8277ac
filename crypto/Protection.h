// Base of the cipher, hash and random classes: a reference-counted object
// that can be chained behind another and applied to buffers, streams, files
// and strings. Each class decides what an action does to the data; the base
// only passes the calls on along the chain.
#pragma once

#include "base/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kavro {

class TStream;

enum TPAction : uint8_t { paEncode, paDecode, paScramble, paCalc, paWipe };

// A set of actions, one bit per TPAction.
using TPActions = uint8_t;
constexpr TPActions PAction(TPAction a) { return TPActions(1u << a); }
constexpr TPActions paAllActions = 0x1F;

class EProtection : public Exception {
public:
    using Exception::Exception;
};

class TProtection;
// Protection objects live as long as their last reference.
using TProtectionPtr = std::shared_ptr<TProtection>;

class TProtection {
public:
    explicit TProtection(TProtectionPtr protection = nullptr);
    virtual ~TProtection() = default;
    TProtection(const TProtection&) = delete;
    TProtection& operator=(const TProtection&) = delete;

    virtual const char* ClassName() const { return "TProtection"; }

    const TProtectionPtr& Protection() const { return protection_; }
    // Refuses an object whose chain leads back to this one.
    void SetProtection(TProtectionPtr protection);
    TPActions Actions() const { return actions_; }
    void SetActions(TPActions actions) { actions_ = actions; }
    bool HasAction(TPAction a) const { return actions_ & PAction(a); }

    // The steps of one coding run; the base passes them to the chained object.
    virtual void CodeInit(TPAction action);
    virtual void CodeDone(TPAction action);
    virtual void CodeBuf(void* buffer, int64_t size, TPAction action);

    // A negative size codes the whole source from its start; no destination
    // writes back into the source. paCalc reads only.
    virtual void CodeStream(TStream* source, TStream* destination, int64_t size, TPAction action);
    // An empty destination name, or the source file itself, codes in place.
    virtual void CodeFile(const std::string& source, const std::string& destination, TPAction action);
    // paDecode takes the text in `format` and returns the coded bytes;
    // any other action returns the coded bytes in `format`.
    virtual std::string CodeString(std::string_view text, TPAction action, int format);
    // CodeInit, CodeBuf, CodeDone (the last also when coding fails).
    virtual int64_t CodeBuffer(void* buffer, int64_t size, TPAction action);

    // A 16-bit number that tells the classes apart.
    uint16_t Identity() const;

private:
    TProtectionPtr protection_;
    TPActions actions_ = paAllActions;
};

} // namespace kavro
