// libFuzzer target: arbitrary bytes, their checksums made right, opened as a
// container through the file layer, listed and read whole. Built only by scripts/fuzz.sh (clang, with
// AddressSanitizer and UndefinedBehaviorSanitizer).
#include "tests/fuzz/ContainerWalk.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& ContainerPath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/kavro-fuzz-" + std::to_string(getpid()) + ".qrz";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kavro::test::WalkContainerBytes(std::vector<uint8_t>(Data, Data + Size), ContainerPath());
    return 0;
}
