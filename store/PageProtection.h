// The seam between the page engine and the protection code: enciphering
// page data, making a password header, checking a password or a control
// answer against it and reading its control question. The engine calls these
// hooks only for containers, files and pages that carry a password; while a
// hook is not set, enciphered pages cannot be read or written, nothing can be
// created with a password, no password or answer is accepted and no question
// can be read.
#pragma once

#include "store/ContainerFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kavro {

struct TPageProtection {
    // Enciphers (encipher true) or deciphers `size` bytes in place under the
    // key text; false when the cipher fails.
    std::function<bool(uint8_t* data, size_t size, const std::string& key, bool encipher)> Cipher;
    // Makes the page cipher of one key text, which codes page after page as
    // Cipher does with the key's schedule worked out once. The engine keeps
    // it no longer than the key. Without it every page goes through Cipher.
    std::function<std::unique_ptr<TPageCipher>(const std::string& key)> PrepareKey;
    // Fills a password header from the password, control question and answer.
    std::function<void(TPasswordHeader& header, const std::string& password, const std::string& question,
                       const std::string& answer)>
        CreatePasswordHeader;
    // True when the password opens the header; `key` receives the data key text.
    std::function<bool(const TPasswordHeader& header, const std::string& password, std::string& key)>
        CheckPassword;
    // True when the control answer opens the header; `password` receives the
    // password kept under it.
    std::function<bool(const TPasswordHeader& header, const std::string& answer, std::string& password)>
        CheckAnswer;
    // The header's control question, deciphered.
    std::function<std::string(const TPasswordHeader& header)> DecryptQuestion;
};

// Process-wide hooks; setting them returns the ones they replace.
TPageProtection SetPageProtection(TPageProtection protection);
const TPageProtection& PageProtection();
// Changes whenever the hooks are set: a page cipher made by hooks that were
// replaced since is not used any more.
uint64_t PageProtectionGeneration();

} // namespace kavro
