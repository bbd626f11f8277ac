/*
 * Holds the process-wide page protection hooks, filled on first use with defaults that call the
 * crypto code's page cipher and password header functions. SetPageProtection swaps in new hooks
 * and returns the old ones, and each swap bumps a generation counter so that a page cipher made
 * under replaced hooks can be told apart.
 */
#include "store/PageProtection.h"

#include "crypto/PasswordHeader.h"
#include "crypto/SecureMemory.h"

#include <atomic>
#include <utility>

namespace kavro {

namespace {

// The protection classes behind the engine's hooks. Secrets cross the seam
// as the engine's strings; the copies made here are wiped when dropped.
TPageProtection DefaultProtection()
{
    TPageProtection p;
    p.Cipher = [](uint8_t* data, size_t size, const std::string& key, bool encipher) {
        return encipher ? EncipherPage(key, data, data, size) : DecipherPage(key, data, data, size);
    };
    p.PrepareKey = [](const std::string& key) { return std::make_unique<TPageCipher>(key); };
    p.CreatePasswordHeader = [](TPasswordHeader& header, const std::string& password, const std::string& question,
                                const std::string& answer) {
        CreatePasswordHeader(header, password, question, answer);
    };
    p.CheckPassword = [](const TPasswordHeader& header, const std::string& password, std::string& key) {
        SecretString secret;
        // The secret lands in a SecretString first; the caller's key gets a copy only when the
        // password is accepted, and is emptied otherwise.
        const bool ok = CheckPassword(header, password, secret);
        key.assign(ok ? secret.view() : std::string_view());
        return ok;
    };
    p.CheckAnswer = [](const TPasswordHeader& header, const std::string& answer, std::string& password) {
        SecretString secret;
        const bool ok = CheckAnswer(header, answer, secret);
        password.assign(ok ? secret.view() : std::string_view());
        return ok;
    };
    p.DecryptQuestion = [](const TPasswordHeader& header) {
        std::string q = DecryptQuestion(header);
        // The deciphered question may carry NUL padding; it is cut at the first NUL, or kept whole
        // when there is none.
        q.resize(q.find('\0') == std::string::npos ? q.size() : q.find('\0'));
        return q;
    };
    return p;
}

TPageProtection& hooks()
{
    // A function-local static, so the defaults are built on the first call rather than at load
    // time.
    static TPageProtection protection = DefaultProtection();
    return protection;
}

std::atomic<uint64_t> generation{1};

} // namespace

TPageProtection SetPageProtection(TPageProtection protection)
{
    // The counter moves before the swap, so a cipher stamped with the old generation no longer
    // matches.
    ++generation;
    return std::exchange(hooks(), std::move(protection));
}

const TPageProtection& PageProtection() { return hooks(); }

uint64_t PageProtectionGeneration() { return generation.load(std::memory_order_relaxed); }

} // namespace kavro
