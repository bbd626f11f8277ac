// Helpers of the file-system tests: a container in a private folder, byte
// patterns, and the real password code wired into the engine's hooks.
#pragma once

#include "crypto/PasswordHeader.h"
#include "store/PageProtection.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ZoneGuard.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace kavro::test {

// Each byte is i*31 + seed + i/256, cut to 8 bits. For seed 4, bytes 0 and 1 are 4 and 35, and
// byte 256 is 5 rather than 4, because the i>>8 term shifts every 256-byte block by one so that no
// block repeats the one before it.
inline std::vector<uint8_t> bytePattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(i * 31 + seed + (i >> 8));
    return out;
}

// A fresh container; reopen() closes it and opens it again.
struct Sfs {
    // Declared before path, since path is built from it and members are initialised in declaration
    // order.
    TempDir dir;
    std::string path = dir.file("site.qrz");
    std::unique_ptr<TSingleFileSystem> sfs;

    Sfs() { sfs = std::make_unique<TSingleFileSystem>(path, fmCreate, "", "", "", sfsNone); }
    void reopen(uint16_t mode = 0x12)
    {
        // The old engine is destroyed first, so the container file is closed before the new
        // instance opens it.
        sfs.reset();
        sfs = std::make_unique<TSingleFileSystem>(path, mode, "", "", "", sfsNone);
    }
};

// For its lifetime, installs the real password and page-cipher code as the engine's hooks, then
// puts back whatever hooks were set before.
class ScopedProtection {
public:
    ScopedProtection()
    {
        TPageProtection p;
        p.Cipher = [](uint8_t* data, size_t size, const std::string& key, bool encipher) {
            // The page is enciphered or deciphered in place, with the same buffer as source and
            // target.
            return encipher ? EncipherPage(key, data, data, size) : DecipherPage(key, data, data, size);
        };
        p.CreatePasswordHeader = [](TPasswordHeader& h, const std::string& pw, const std::string& q,
                                    const std::string& a) { CreatePasswordHeader(h, pw, q, a); };
        p.CheckPassword = [](const TPasswordHeader& h, const std::string& pw, std::string& key) {
            // The key comes back as a SecretString and is copied into the plain string the hook
            // hands in, whatever the check's result.
            SecretString k;
            const bool ok = kavro::CheckPassword(h, pw, k);
            key.assign(k.data(), k.size());
            return ok;
        };
        p.CheckAnswer = [](const TPasswordHeader& h, const std::string& answer, std::string& pw) {
            SecretString k;
            const bool ok = kavro::CheckAnswer(h, answer, k);
            pw.assign(k.data(), k.size());
            return ok;
        };
        p.DecryptQuestion = [](const TPasswordHeader& h) { return kavro::DecryptQuestion(h); };
        // SetPageProtection returns the hooks it replaces, and they are kept for the destructor.
        previous = SetPageProtection(std::move(p));
    }
    ~ScopedProtection() { SetPageProtection(std::move(previous)); }
    // Copying is deleted so that the previous hooks are restored once, by a single owner.
    ScopedProtection(const ScopedProtection&) = delete;
    ScopedProtection& operator=(const ScopedProtection&) = delete;

private:
    TPageProtection previous;
};

} // namespace kavro::test
